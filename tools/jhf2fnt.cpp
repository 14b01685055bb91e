// jhf2fnt: converts a Hershey font in the .jhf text form into the
// package's stroke font file.
//
//   jhf2fnt input.jhf output.fnt
//
// A .jhf record holds a 5-character glyph number, a 3-character vertex
// count and that many coordinate pairs, each coordinate a character offset
// from 'R'; the first pair gives the glyph's left and right extents and
// " R" lifts the pen.  Long records may continue on the next line.  The
// records stand for the characters from the blank (32) on.
//
// The stroke font grid has y up from 0 at the descender line, the base line
// at 35 and the cap line at 140.  Hershey glyphs have y down with the base
// line at 9 and the cap line at -12, so one Hershey unit becomes 5 grid
// units.  A glyph starts at grid x 0; one wider than 125 grid units is
// narrowed to fit the byte coding of the font file.
//
// The output is the plain form: 255, the stroke bytes (a pair with a from
// 128 starts a stroke at (a - 128, b), a smaller a continues it, 255 ends a
// glyph), 254, then the glyph offset of each of the 256 character codes or
// -1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int STORE_SIZE = 15000;
constexpr int FIRST_CHAR = 32;
constexpr int SCALE = 5;
constexpr int BASE_GRID = 35;
constexpr int BASE_HERSHEY = 9;
constexpr int MAX_X = 125;  // 126 as a start byte would be 254, the end mark
constexpr int MAX_Y = 253;  // 254 would end the data, 255 a glyph

struct Vertex {
    int x, y;
    bool pen_up;  // a stroke starts here
};

// Parses the vertex pairs of one record (after the extents).
bool parse_record(const std::string &rec, std::vector<Vertex> &verts)
{
    if (rec.size() < 8) return false;
    int count = 0;
    try {
        count = std::stoi(rec.substr(5, 3));
    } catch (...) {
        return false;
    }
    if (count < 1 || rec.size() < 8 + 2 * static_cast<size_t>(count)) return false;
    bool pen_up = true;
    for (int i = 1; i < count; ++i) {
        const char cx = rec[8 + 2 * i];
        const char cy = rec[9 + 2 * i];
        if (cx == ' ' && cy == 'R') {
            pen_up = true;
            continue;
        }
        verts.push_back({cx - 'R', cy - 'R', pen_up});
        pen_up = false;
    }
    return true;
}

// Reads the records of a .jhf file, joining continued lines.
bool read_records(const char *name, std::vector<std::string> &records)
{
    std::ifstream in(name);
    if (!in) return false;
    std::string line, rec;
    size_t need = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (rec.empty()) {
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            if (line.size() < 8) return false;
            int count = 0;
            try {
                count = std::stoi(line.substr(5, 3));
            } catch (...) {
                return false;
            }
            need = 8 + 2 * static_cast<size_t>(std::max(count, 0));
        }
        rec += line;
        if (rec.size() >= need) {
            records.push_back(rec);
            rec.clear();
        }
    }
    return rec.empty();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: jhf2fnt input.jhf output.fnt\n");
        return 2;
    }
    std::vector<std::string> records;
    if (!read_records(argv[1], records)) {
        std::fprintf(stderr, "jhf2fnt: unable to read font: %s\n", argv[1]);
        return 1;
    }
    std::vector<int> store{255};
    std::vector<int> offsets(256, -1);
    for (size_t r = 0; r < records.size() && FIRST_CHAR + r < 256; ++r) {
        std::vector<Vertex> verts;
        if (!parse_record(records[r], verts)) {
            std::fprintf(stderr, "jhf2fnt: bad glyph record %zu in %s\n", r + 1, argv[1]);
            return 1;
        }
        if (verts.empty()) continue;
        int min_x = verts[0].x, max_x = verts[0].x;
        for (const Vertex &v : verts) {
            min_x = std::min(min_x, v.x);
            max_x = std::max(max_x, v.x);
        }
        const double xscale = (max_x - min_x) * SCALE > MAX_X ? double(MAX_X) / (max_x - min_x) : SCALE;
        offsets[FIRST_CHAR + r] = static_cast<int>(store.size());
        int last_x = -1, last_y = -1;
        for (const Vertex &v : verts) {
            const int gx = std::clamp(static_cast<int>(std::lround((v.x - min_x) * xscale)), 0, MAX_X);
            const int gy = std::clamp(BASE_GRID + (BASE_HERSHEY - v.y) * SCALE, 0, MAX_Y);
            if (!v.pen_up && gx == last_x && gy == last_y) continue;
            store.push_back(v.pen_up ? 128 + gx : gx);
            store.push_back(gy);
            last_x = gx;
            last_y = gy;
        }
        store.push_back(255);
    }
    if (store.size() >= STORE_SIZE) {
        std::fprintf(stderr, "jhf2fnt: %s needs %zu bytes of strokes, more than %d\n", argv[1],
                     store.size() + 1, STORE_SIZE);
        return 1;
    }
    std::ofstream out(argv[2]);
    if (!out) {
        std::fprintf(stderr, "jhf2fnt: unable to write: %s\n", argv[2]);
        return 1;
    }
    for (size_t i = 0; i < store.size(); ++i) out << store[i] << ((i + 1) % 20 == 0 ? '\n' : ' ');
    out << "\n254\n";
    for (int c = 0; c < 256; ++c) out << offsets[c] << ((c + 1) % 16 == 0 ? '\n' : ' ');
    out.close();
    if (!out) {
        std::fprintf(stderr, "jhf2fnt: unable to write: %s\n", argv[2]);
        return 1;
    }
    return 0;
}
