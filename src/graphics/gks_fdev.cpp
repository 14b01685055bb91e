// Shared parts of the file devices: their output streams, paper names,
// option words and the geometry that places the drawing area on the page.
#include "graphics/gks_fdev.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/mess.h"
#include "core/string.h"
#include "graphics/gks_obj.h"

namespace {

// Looks paper sizes up in a fixed table, opens and closes output streams, and rewrites the win_
// fields of the shared workstation from a geometry text. gfdev_open picks pipe, append or create
// from the first character of the name and leaves the flag by which gfdev_close chooses how to end
// the stream. gfdev_geometry passes the panel form to panel_geometry, which scales the area
// already stored, so the page size has to be set before it; the other forms overwrite the area
// with absolute numbers.
struct Paper {
    const char *name;
    float width;
    float height;
};

constexpr Paper PAPERS[] = {
    {"letter", 11.0f, 8.5f},   {"legal", 14.0f, 8.5f},    {"11x17", 17.0f, 11.0f},
    {"a4", 11.69f, 8.26f},     {"a3", 16.54f, 11.69f},    {"a2", 23.39f, 16.54f},
    {"a1", 33.11f, 23.39f},    {"b4", 14.33f, 10.12f},    {"b3", 20.27f, 14.33f},
    {"b2", 28.66f, 20.27f},    {"b1", 40.55f, 28.66f},    {"ansid", 34.0f, 22.0f},
};

// Panel or fraction placement of the drawing area ("P" form).
void panel_geometry(const char *text)
{
    GKS_ws &ws = gks_ws();
    float nx = 1.0f, ny = 1.0f, ox = 0.0f, oy = 0.0f;
    // Numbers the text leaves out keep their defaults, so an empty text gives the whole area.
    std::sscanf(text, "%fx%f+%f+%f", &nx, &ny, &ox, &oy);
    const float W = static_cast<float>(ws.win_width), H = static_cast<float>(ws.win_height);
    if (nx > 1.0f) {
        nx = std::clamp(nx, 1.0f, 8.0f);
        ny = std::clamp(ny, 1.0f, 8.0f);
        ws.win_x = static_cast<int>(ox / nx * W);
        // Rows are counted from the far end of win_y: with ny 2 and H 800, oy 0 gives 400 and oy 1
        // gives 0.
        ws.win_y = static_cast<int>((1.0f - (1.0f + oy) / ny) * H);
        ws.win_width = static_cast<int>(W / nx);
        ws.win_height = static_cast<int>(H / ny);
    } else {
        ws.win_x = static_cast<int>(ox * W);
        ws.win_y = static_cast<int>(oy * H);
        ws.win_width = static_cast<int>(nx * W);
        ws.win_height = static_cast<int>(ny * H);
    }
}

}  // namespace

FILE *gfdev_open(GKS_file_out &out, const char *filename, Gfdev_msgs msgs)
{
    if (out.out_file) gfdev_close(out);
    out.append = 0;
    out.pipe = 0;
    if (!filename) return nullptr;
    if (msgs == Gfdev_msgs::meta) MESS_print(0xF00, "Creating metafile: %s\n", filename);
    FILE *f = nullptr;
    if (filename[0] == '|') {
        if (msgs == Gfdev_msgs::print) MESS_print(0xF00, "Spooling to: %s\n", filename + 1);
        // Whatever sits in our own buffers must not be written twice by the
        // command's copy of them.
        std::fflush(nullptr);
        f = FILE_open(filename, "w");
        out.pipe = f ? 1 : 0;
    } else if (filename[0] == '+') {
        if (msgs == Gfdev_msgs::print) MESS_print(0xF00, "Appending to: %s\n", filename + 1);
        f = FILE_open(filename + 1, "a");
        out.append = f ? 1 : 0;
    } else {
        if (msgs == Gfdev_msgs::print) MESS_print(0xF00, "Creating: %s\n", filename);
        f = FILE_open(filename, "w");
    }
    out.out_file = f;
    return f;
}

int gfdev_close(GKS_file_out &out)
{
    if (!out.out_file) return -1;
    if (out.pipe) {
        pclose(out.out_file);
    } else if (out.out_file == stdout || out.out_file == stderr) {
        // Closing a standard stream would cut off later output of the whole program, so it is only
        // flushed.
        std::fflush(out.out_file);
    } else {
        std::fclose(out.out_file);
    }
    // With the stream cleared, a second close returns -1 instead of closing it twice.
    out.out_file = nullptr;
    out.pipe = 0;
    return 0;
}

int gfdev_paper(const char *word, float *width, float *height)
{
    if (!word) return 0;
    for (const Paper &p : PAPERS) {
        if (stricmp(word, p.name) == 0) {
            *width = p.width;
            *height = p.height;
            return 1;
        }
    }
    return 0;
}

int gfdev_prefix(const char *item, const char *word, const char **value)
{
    // For item "paper=a4" and word "paper", n is 5 and the value starts at index 6, "a4". Without
    // a match *value is left alone.
    const size_t n = std::strlen(word);
    if (!item || strnicmp(item, word, static_cast<int>(n)) != 0) return 0;
    *value = item[n] ? item + n + 1 : item + n;
    return 1;
}

void gfdev_geometry(const char *geom, Gfdev_geom kind)
{
    if (!geom || !*geom) return;
    if (geom[0] == 'P' || geom[0] == 'p') {
        panel_geometry(geom + 1);
        return;
    }
    GKS_ws &ws = gks_ws();
    int w = 0, h = 0, x = 0, y = 0;
    double mult = 100.0;
    int shift = 0;  // added to the offsets of the plotter's forms
    int n = 0, m = 0;
    if (kind == Gfdev_geom::hpgl) {
        mult = 10.15;
        shift = 10;
        n = std::sscanf(geom, "%dx%d+%d+%d", &w, &h, &x, &y);
        if (n < 2) m = std::sscanf(geom, "+%d+%d", &x, &y);
    } else {
        if (kind == Gfdev_geom::ps) mult = 0.72;
        n = std::sscanf(geom, "%dx%d%d%d", &w, &h, &x, &y);
        // An offsets-only text such as "+10+20" stops the first scan at the missing 'x' with n 1,
        // so it is read again here.
        if (n < 2) m = std::sscanf(geom, "%d%d", &x, &y);
    }
    // Fractions are cut off: for hpgl an offset of 5 gives 50.75, then 50, and 60 with the shift.
    auto scaled = [mult](int v) { return static_cast<int>(v * mult); };
    // A size followed by a single offset gives n 3, which neither block accepts, so the area stays
    // as it was.
    if (n == 4 || n == 2) {
        ws.win_width = scaled(w);
        ws.win_height = scaled(h);
    }
    if (n == 4 || (n < 2 && m == 2)) {
        ws.win_x = scaled(x) + shift;
        ws.win_y = scaled(y) + shift;
    }
}

void gfdev_common_setup()
{
    GKS_ws &ws = gks_ws();
    gset_cache(0);
    gset_redraw(0);
    ws.depth = 10;
}
