// Weather symbols from the stroke file "wx.smb" and sky cover symbols.
//
// The symbol file is read as white-space separated items.  Its index (the
// entry names and the file positions just after them) is built on the
// first draw after an open, and a symbol is drawn by seeking to its entry
// and reading strokes up to the '$' that ends it.  Every item is read into
// a bounded buffer: a name or stroke word longer than the format allows is
// cut, and a stroke keeps at most 20 points.
#include "maps/wx_symb.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "gks.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "graphics/gks_tool.h"
#include "maps/proj.h"
#include "maps/windbarb.h"

namespace {

constexpr int kMaxEntries = 100;
constexpr int kNameLen = 15;   // entry names and stroke words: 14 characters
constexpr int kMaxPoints = 20;
// Room for one item read while looking for a point; longer items are no
// point and are cut.
constexpr int kItemLen = 64;
constexpr const char *kDefaultFile = "wx.smb";

struct State {
    char filename[FILE_NAME_LEN] = "";  // name of the open file as requested
    FILE_ptr ifile;
    int init = 0;                       // 1 once the index is built
    char wx[kMaxEntries][kNameLen] = {};
    long loc[kMaxEntries] = {};         // file position after each name
    int ind = 0;                        // entries in the index
};

State st;

void copy_bounded(char *dst, size_t cap, const char *src)
{
    const size_t n = strnlen(src, cap - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Reads the next white-space delimited item into buf (cap bytes): at most
// cap - 1 characters are kept and the rest of a longer item is skipped.
// false at end of file.
bool read_item(FILE *f, char *buf, size_t cap)
{
    int c;
    do c = std::getc(f);
    while (c != EOF && std::isspace(c));
    if (c == EOF) {
        buf[0] = '\0';
        return false;
    }
    size_t n = 0;
    for (; c != EOF && !std::isspace(c); c = std::getc(f))
        if (n + 1 < cap) buf[n++] = static_cast<char>(c);
    buf[n] = '\0';
    return true;
}

// A point item "x,y": two finite numbers with the comma right after x.
bool parse_point(const char *item, float *x, float *y)
{
    char *end = nullptr;
    const float px = std::strtof(item, &end);
    if (end == item || *end != ',') return false;
    const char *ys = end + 1;
    const float py = std::strtof(ys, &end);
    if (end == ys || *end != '\0' || !std::isfinite(px) || !std::isfinite(py)) return false;
    *x = px;
    *y = py;
    return true;
}

// Names of the first entries and the positions after them, from the start
// of the file.
void build_index(FILE *f)
{
    st.init = 1;
    st.ind = 0;
    std::rewind(f);
    char name[kNameLen];
    while (st.ind < kMaxEntries && read_item(f, name, sizeof name)) {
        copy_bounded(st.wx[st.ind], kNameLen, name);
        st.loc[st.ind] = std::ftell(f);
        ++st.ind;
        int c;
        do c = std::getc(f);
        while (c != EOF && c != '$');
        if (c == EOF) break;
    }
}

int find_entry(const char *str)
{
    for (int i = 0; i < st.ind; ++i) {
        const size_t n = std::strlen(st.wx[i]);
        if (n > 0 && strnicmp(str, st.wx[i], static_cast<int>(n)) == 0) return i;
    }
    return -1;
}

// Draws the strokes from the current file position up to the first item
// where a stroke should start but no point is; `sx` is the symbol's size
// across (the window's x units of the device length of `sz`).
void draw_strokes(FILE *f, float x, float y, float sz, float sx)
{
    char item[kItemLen];
    bool have_item = read_item(f, item, sizeof item);
    while (have_item) {
        Gpt pts[kMaxPoints];
        int n = 0;
        float px, py;
        while (have_item && n < kMaxPoints && parse_point(item, &px, &py)) {
            pts[n++] = {x + px * sx, y + py * sz};
            have_item = read_item(f, item, sizeof item);
        }
        if (n == 0) return;
        // The item after the points is the stroke word (after 20 points,
        // whatever comes next).
        char word[kNameLen] = "";
        if (have_item) copy_bounded(word, sizeof word, item);
        if (word[0] == 'F')
            gfill_area(n, pts);
        else
            gpolyline(n, pts);
        have_item = have_item && read_item(f, item, sizeof item);
    }
}

}  // namespace

void WX_reset_state()
{
    st.ifile.reset();
    st.filename[0] = '\0';
    st.init = 0;
    st.ind = 0;
}

int WX_symb_file(const char *file)
{
    const char *name = file ? file : kDefaultFile;
    if (st.ifile && stricmp(name, st.filename) == 0) return -1;

    char full[FILE_NAME_LEN];
    // Symbols are read by seeking back into the file: a standard stream or
    // a command cannot serve, and a name too long has no full path.
    const bool usable = !FILE_is_stdio(name) && name[0] != '|' && FILE_add_path(RES_get("file_path"), name, full);
    if (!usable) copy_bounded(full, sizeof full, name);
    copy_bounded(st.filename, sizeof st.filename, full);
    st.ifile.reset();
    st.init = 0;
    st.ind = 0;
    if (usable) st.ifile.reset(FILE_open(full, "r"));
    if (!st.ifile) {
        MESS_print(64, "WX_symb_file: Unable to open file: %s\n", usable ? full : name);
        return -1;
    }
    copy_bounded(st.filename, sizeof st.filename, name);
    return 0;
}

int WX_symb(float x, float y, const char *str, float sz)
{
    if (!st.ifile) WX_symb_file(nullptr);
    if (!st.ifile || !str || !str[0] || str[0] == ' ' || str[0] == '\t') return 0;
    FILE *f = st.ifile.get();
    if (!st.init) build_index(f);
    const int entry = find_entry(str);
    if (entry < 0) return 0;

    // Square on the device also where the window's axes differ in scale.
    const float sx = sz * WIND_square_ratio();
    int hor = 0, vert = 0;
    GPH_get_text_align(&hor, &vert);
    if (hor == GRIGHT_HOR)
        x -= sx;
    else if (hor == GCENTER_HOR)
        x -= sx / 2.0f;
    if (vert == GTOP_VERT || vert == GCAP_VERT)
        y -= sz;
    else if (vert == GHALF_VERT)
        y -= sz / 2.0f;

    std::clearerr(f);
    if (std::fseek(f, st.loc[entry], SEEK_SET) != 0) return 0;
    draw_strokes(f, x, y, sz, sx);
    return 1;
}

namespace {

constexpr float kCos75 = 0.25881904510251796f;
constexpr float kSin75 = 0.9659258262890691f;
constexpr float kDiag = 0.7071f;  // offsets of the diagonals, cos 45 degrees
constexpr float kM = 0.7f;        // half-size of the M of an unknown cover

// The station circle: points every 30 degrees counter-clockwise from +x,
// the first repeated at the end; radius `rad` up and down, `rx` across.
struct Circle {
    float xc, yc;
    Gpt pt[13];
    Circle(float x, float y, float rad, float rx) : xc(x), yc(y)
    {
        for (int i = 0; i <= 12; ++i)
            pt[i] = {static_cast<float>(x + rx * std::cos(30 * i * proj::D2R)),
                     static_cast<float>(y + rad * std::sin(30 * i * proj::D2R))};
    }
    // The circle point at `deg` degrees, a multiple of 30 from -180 to 360.
    Gpt at(int deg) const { return pt[((deg + 360) % 360) / 30]; }
    Gpt centre() const { return {xc, yc}; }
    void outline() { gpolyline(13, pt); }
};

void fill(int n, Gpt *pts)
{
    gset_fill_int_style(GSOLID);
    gfill_area(n, pts);
}

void line(Gpt a, Gpt b)
{
    Gpt pts[2] = {a, b};
    gpolyline(2, pts);
}

// Circle points from `from` to `to` degrees in steps of 30 into pts; the
// count written.
int arc(const Circle &c, int from, int to, Gpt *pts)
{
    int n = 0;
    for (int deg = from; deg <= to; deg += 30) pts[n++] = c.at(deg);
    return n;
}

}  // namespace

int WX_cloud(float x_center, float y_center, float rad, char cover)
{
    // Round on the device also where the window's axes differ in scale:
    // the radius is in y units, `rx` its length across.
    const float rx = rad * WIND_square_ratio();
    Circle c(x_center, y_center, rad, rx);
    Gpt pts[16];
    int n = 0;
    switch (cover) {
    case '0':
    case 'C':
    case 'b':
    case 'o':
    case 's':
    case 'x':
        c.outline();
        break;
    case '1':
    case 'F':
        c.outline();
        line({x_center, y_center + rad}, {x_center, y_center - rad});
        break;
    case '2':
    case 'S':
    case '3':
        c.outline();
        n = arc(c, 0, 90, pts);  // the upper-right quadrant
        pts[n++] = c.centre();
        pts[n++] = c.at(0);
        fill(n, pts);
        if (cover == '3') line(c.centre(), {x_center, y_center - rad});
        break;
    case '4':
    case '5':
        c.outline();
        n = arc(c, -90, 90, pts);  // the right half
        pts[n] = pts[0];
        fill(n + 1, pts);
        if (cover == '5') line(c.centre(), {x_center - rx, y_center});
        break;
    case '6':
    case 'B':
        c.outline();
        n = arc(c, -180, 90, pts);  // all but the upper-left quadrant
        pts[n++] = c.centre();
        pts[n++] = c.at(180);
        fill(n, pts);
        break;
    case '7': {
        // Two segments leaving a vertical band of half-width cos 75 open.
        c.outline();
        const float dx = rx * kCos75, dy = rad * kSin75;
        Gpt right[8] = {{x_center + dx, y_center - dy}, c.at(-60), c.at(-30), c.at(0),
                        c.at(30), c.at(60), {x_center + dx, y_center + dy}, {x_center + dx, y_center - dy}};
        fill(8, right);
        Gpt left[8] = {{x_center - dx, y_center + dy}, c.at(120), c.at(150), c.at(180),
                       c.at(210), c.at(240), {x_center - dx, y_center - dy}, {x_center - dx, y_center + dy}};
        fill(8, left);
        break;
    }
    case '8':
    case 'O':
        fill(13, c.pt);
        break;
    case '9':
    case 'X': {
        c.outline();
        const float dx = kDiag * rx, dy = kDiag * rad;
        line({x_center + dx, y_center + dy}, {x_center - dx, y_center - dy});
        line({x_center - dx, y_center + dy}, {x_center + dx, y_center - dy});
        break;
    }
    default: {
        c.outline();
        const float ax = kM * rx, ay = kM * rad;
        Gpt m[5] = {{x_center - ax, y_center - ay}, {x_center - ax, y_center + ay}, {x_center, y_center},
                    {x_center + ax, y_center + ay}, {x_center + ax, y_center - ay}};
        gpolyline(5, m);
        break;
    }
    }
    return 0;
}
