// The PostScript device: output stream, prologue and page end, and the
// operators for colours, greys, widths, dashes, moves, lines and raster
// images.  The settings last written are remembered so that repeated ones
// stay out of the file.
#include "graphics/gks_ps.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_fdev.h"
#include "zevgks.h"
#include "zevimg.h"

namespace {

// The state is part of the one workstation record, returned by reference, so a change made through
// it is seen by the next operator call.
GKS_ps_state &ps() { return gks_ws().ps; }

// A weight of 2 or 4 picks the line-width factor in gps_set_width; other weights fall to the
// general branch there.
bool bold_print_color(int c) { return gprint_weight(c) == 2; }
bool thick_print_color(int c) { return gprint_weight(c) == 4; }
bool print_color(int c) { return c >= GCOLR_PRINT_MIN && c <= GCOLR_PRINT_MAX; }

// Grey level of a print colour: black, white or light grey.
float print_gray(int c)
{
    // Only the red component is fetched and stands for the grey level, which relies on print
    // colours having equal components.
    float g;
    gget_color_rgb(c, &g, nullptr, nullptr);
    return g;
}

// Selects a print colour (500 to 508) by its grey level.
void set_print_color(int color)
{
    GKS_ps_state &s = ps();
    const float g = print_gray(color);
    // The level is remembered as looked up, not as written: a light grey goes out as .7 while
    // gray_level keeps the table's value, so the comparison holds on the next call with the same
    // colour.
    if (s.gray_level != g) {
        if (g == 0.0f) gps_printf("0 setgray\n");
        else if (g == 1.0f) gps_printf("1 setgray\n");
        else gps_printf(".7 setgray\n");
    }
    s.gray_level = g;
}

// Writes a table colour unless it is already the current one. A negative gray_level marks that the
// last colour operator was setrgbcolor; after a setgray the level is 0 or more, so the same index
// has to be written again although ps_col_ind still matches.
void set_rgb_color(int color)
{
    GKS_ps_state &s = ps();
    if (color == s.ps_col_ind && s.gray_level < 0.0f) return;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    gget_color_rgb(color, &r, &g, &b);
    gps_printf("%4.2f %4.2f %4.2f setrgbcolor\n", r, g, b);
    s.ps_col_ind = color;
    s.gray_level = -1.0f;
}

// Paper area the drawing may cover, in points: the page area of the paper
// (a quarter inch margin all round) times the overall scale.
void bounding_box(int *llx, int *lly, int *urx, int *ury)
{
    // With an 11 by 8.5 inch sheet in landscape and scale 1, W is 756 and H is 576; top is 612, so
    // the box runs from 36 to 612 across and from 0 to 756 up. Floor and ceil at the end round
    // outwards so that no fraction of a point is cut off.
    const GKS_ps_state &s = ps();
    const float W = static_cast<float>(static_cast<int>(72.0f * (s.sx - 0.5f)));
    const float H = static_cast<float>(static_cast<int>(72.0f * (s.sy - 0.5f)));
    const float k = s.pr_scale;
    float x0, y0, x1, y1;
    if (s.pr_port) {
        x0 = 0.0f, y0 = 0.0f, x1 = k * W, y1 = k * H;
    } else {
        // Turned by 90 degrees and moved up by the paper height: a page
        // point (x, y) lands at (72 sy - k y, k x).
        const float top = 72.0f * s.sy;
        x0 = top - k * H, x1 = top, y0 = 0.0f, y1 = k * W;
    }
    *llx = static_cast<int>(std::floor(std::min(x0, x1)));
    *lly = static_cast<int>(std::floor(std::min(y0, y1)));
    *urx = static_cast<int>(std::ceil(std::max(x0, x1)));
    *ury = static_cast<int>(std::ceil(std::max(y0, y1)));
}

// Both forms select black, which agrees with the gray_level of 0 set by gps_init.
void write_start_color()
{
    if (ps().pr_color) gps_printf("0 0 0 setrgbcolor\n");
    else gps_printf("0 setgray\n");
}

// Applies one option word of the environment or the connection text.
void ps_option(const char *item, float *width, float *height)
{
    // Whole words are tried first, then the prefixes that carry a value, and whatever is left is
    // taken as a paper name. Later options override earlier ones.
    const char *value = nullptr;
    if (stricmp(item, "port") == 0) {
        gps_set_orient(1);
    } else if (stricmp(item, "land") == 0) {
        gps_set_orient(0);
    } else if (stricmp(item, "eps") == 0) {
        gps_set_EPS(1);
    } else if (stricmp(item, "noeps") == 0) {
        gps_set_EPS(0);
    } else if (stricmp(item, "color") == 0) {
        // Colour output also switches the inverse setting on, and "gray" does not switch it back.
        gps_set_colorPS(1);
        gset_inverse(1);
    } else if (stricmp(item, "gray") == 0) {
        gps_set_colorPS(0);
    } else if (gfdev_prefix(item, "scale", &value)) {
        gps_set_scale(static_cast<float>(std::atof(value)));
    } else if (gfdev_prefix(item, "lwidth", &value)) {
        gps_set_base_width(static_cast<int>(std::atof(value)));
    } else if (gfdev_prefix(item, "sz", &value)) {
        // "sz11x8.5" gives width 11 and height 8.5; if only the first number can be read, the
        // height keeps its former value.
        std::sscanf(value, "%fx%f", width, height);
    } else {
        gfdev_paper(item, width, height);
    }
}

// One image sample as red, green and blue bytes (0 to 255); grey output uses
// the first.
struct Sample {
    int r, g, b;
};

// Byte size of one stored pixel.
int pixel_bytes(const IMG_report &img)
{
    // A missing depth counts as 8 bits. Depths are rounded up to whole bytes, so 15 bits take 2
    // and 24 bits take 3; the clamp keeps the value within an unsigned int.
    const int bits = img.bits_pixel > 0 ? img.bits_pixel : 8;
    return std::clamp((bits + 7) / 8, 1, 4);
}

// Assembles a pixel from its bytes: 12 34 (hex) gives 0x1234 with high_first set and 0x3412
// without it.
unsigned int pixel_value(const unsigned char *p, int bytes, int high_first)
{
    unsigned int v = 0;
    for (int i = 0; i < bytes; i++) {
        const unsigned int b = p[high_first ? i : bytes - 1 - i];
        v = (v << 8) | b;
    }
    return v;
}

// The clamp comes before the scaling, so components outside 0 to 1 end at 0 or 255.
int unit_byte(float v) { return static_cast<int>(255.0f * std::clamp(v, 0.0f, 1.0f)); }

// The 8-bit component of a true-colour pixel under `mask`.
int mask_byte(unsigned int v, unsigned int mask)
{
    // A zero mask must leave here, since the search for its lowest set bit would not end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u)) shift++;
    // The component is stretched from its own range to 0..255. With mask 0xF800 the shift is 11
    // and top is 31; pixel 0x8000 gives c = 16 and 16 * 255 / 31 = 131.
    const unsigned int top = mask >> shift;
    const unsigned int c = (v & mask) >> shift;
    return static_cast<int>(c * 255u / top);
}

// Grey level of a colour; a grey is its own level (the weighted sum would
// lose one to rounding).
int gray_byte(int r, int g, int b)
{
    if (r == g && g == b) return r;
    // The weights add up to 2.7, so the result stays within 0 to 255; pure red (255, 0, 0) gives
    // 229.5 / 2.7 = 85.
    return static_cast<int>((0.9f * r + g + 0.8f * b) / 2.7f);
}

// The sample of one pixel value: the image's own colours when it has them,
// else the program's colour table in colour output and the value itself as
// the grey level in grey output.
Sample image_sample(const IMG_report &img, unsigned int v, bool color)
{
    Sample s{0, 0, 0};
    if (img.color_type == 0 && (img.red || img.grn || img.blu)) {
        s = {mask_byte(v, img.red), mask_byte(v, img.grn), mask_byte(v, img.blu)};
        if (!color) s.r = gray_byte(s.r, s.g, s.b);
    } else if (img.colors && img.num_colors > 0) {
        // An index beyond the image's table keeps the zero sample and comes out black.
        if (v < static_cast<unsigned int>(img.num_colors)) {
            const IMG_color &c = img.colors[v];
            s = {unit_byte(c.r), unit_byte(c.g), unit_byte(c.b)};
        }
        if (!color) s.r = gray_byte(s.r, s.g, s.b);
    } else if (color) {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        CLR_get_rgb(static_cast<int>(v), &r, &g, &b);
        s = {static_cast<int>(255.0f * r), static_cast<int>(255.0f * g), static_cast<int>(255.0f * b)};
    } else {
        // Values above 255 are held at white instead of wrapping round.
        s.r = static_cast<int>(std::min(v, 255u));
    }
    return s;
}

}  // namespace

int gopen_ps(int num_items, char **items)
{
    GKS_ws &ws = gks_ws();
    gfdev_common_setup();
    ws.win_type = GWS_PS;

    // The file name comes from the first item, then "zevps_print", then "PSPRINT", and at last the
    // fixed "zev.ps". An empty first item counts as not given.
    const char *name = (num_items > 0 && items[0] && *items[0]) ? items[0] : nullptr;
    if (!name) name = std::getenv("zevps_print");
    if (!name) name = std::getenv("PSPRINT");
    if (!name) name = "zev.ps";
    char filename[80];
    std::snprintf(filename, sizeof filename, "%s", name);
    if (!gps_open_file(filename)) {
        gerr_printf("gopen_ws", "unable to open postscript file\n");
        return -1;
    }

    float width = 11.0f, height = 8.5f;
    // The remembered settings are reset before the options are read, and the options before
    // gps_init_file, because the prologue depends on orientation, EPS, colour, scale and paper
    // size.
    gps_init();
    if (const char *param = std::getenv("zevps_param"); param && *param) {
        int argc = 0;
        char **argv = nullptr;
        // The array is freed only after a successful parse; ps_option must therefore not be given
        // pointers that are needed later.
        if (parse_string(param, ',', &argc, &argv) == 0) {
            for (int i = 0; i < argc; i++) ps_option(argv[i], &width, &height);
            free_parsed_array(argc, argv);
        }
    }
    // The connection items come after the environment's options and so win over them. Item 0 is
    // the file name and is skipped.
    for (int i = 1; i < num_items; i++) {
        if (items[i]) ps_option(items[i], &width, &height);
    }

    // Half an inch is taken off each side length for the two quarter-inch margins: 11 by 8.5
    // inches gives 756 by 576 points.
    ws.win_width = static_cast<int>(72.0f * (width - 0.5f));
    ws.win_height = static_cast<int>(72.0f * (height - 0.5f));
    ws.win_x = 0;
    ws.win_y = 0;
    gps_set_size(width, height);
    gps_init_file();

    const char *geom = RES_get("geometry");
    if (!geom) geom = std::getenv("zevps_geometry");
    if (!geom) geom = std::getenv("PSGEOMETRY");
    // The geometry is applied last because it works on the window size set above.
    gfdev_geometry(geom, Gfdev_geom::ps);
    return 0;
}

// The values match what the prologue writes: black, and a line width of one dot. Index -1 means
// that no table colour has been written yet.
int gps_init()
{
    GKS_ps_state &s = ps();
    s.gray_level = 0.0f;
    s.ps_col_ind = -1;
    s.line_width = 1.0f;
    return 0;
}

int gps_set_size(float x, float y)
{
    ps().sx = x;
    ps().sy = y;
    return 0;
}

FILE *gps_open_file(const char *filename)
{
    FILE *f = gfdev_open(ps().out, filename, Gfdev_msgs::print);
    // PSCOLOR only has to exist, whatever its value. It is looked at before gopen_ps reads the
    // options, so "gray" can still turn colour off.
    if (std::getenv("PSCOLOR")) ps().pr_color = 1;
    return f;
}

int gps_init_file()
{
    GKS_ps_state &s = ps();
    const char *title = gget_win_title();
    // When appending, only colour, width and dash are put back to their defaults. The short
    // operators such as mv and lw are not defined again, so the file must already hold them.
    if (s.out.append) {
        write_start_color();
        gps_printf("1 dot lw\n");
        gps_printf("[] 0 setdash\n");
        gps_printf("%%%%ZEV Plot: %s\n", title);
        return 0;
    }
    if (s.pr_eps) {
        int llx, lly, urx, ury;
        bounding_box(&llx, &lly, &urx, &ury);
        gps_printf("%%!PS-Adobe-3.0 EPSF-3.0\n");
        gps_printf("%%%%BoundingBox: %d %d %d %d\n", llx, lly, urx, ury);
    } else {
        gps_printf("%%!PS-Adobe-1.0\n");
    }
    gps_printf("%%%%Title: ZEV Graphics Display: %s\n", title);
    gps_printf("%%%%Creator: ZEV Postscript Processor-2.0\n");
    const std::time_t now = std::time(nullptr);
    char date[32] = "";
    ctime_r(&now, date);
    // The text from ctime_r ends with its own newline, so the format has none.
    gps_printf("%%%%CreationDate: %s", date);
    gps_printf("%%%%EndComments\n");
    gps_printf("%%%%Postscript initialization\n");
    // The dictionary and the save object are left out of EPS output; gps_close_file tests the same
    // flag to write the matching restore and end, so pr_eps must not change while the file is
    // open.
    if (!s.pr_eps) {
        gps_printf("30 dict begin\n");
        gps_printf("/saveobj save def\n");
    }
    gps_printf("/inch {72 mul} def\n");
    gps_printf("/dot {.33 mul} def\n");
    gps_printf("/mv {moveto} def\n");
    gps_printf("/ln {lineto} def\n");
    gps_printf("/lw {setlinewidth} def\n");
    gps_printf("/np {newpath} def\n");
    gps_printf("/cp {closepath} def\n");
    if (!s.pr_port) {
        // The quarter turn puts the drawing left of the page, and the translate by the paper
        // height brings it back. EPS output adds no margin, which is what bounding_box counts on.
        gps_printf("90 rotate\n");
        if (s.pr_eps) gps_printf("0. inch -%.2f inch translate\n", s.sy);
        else gps_printf(".25 inch -%.2f inch translate\n", s.sy - 0.25f);
    } else if (!s.pr_eps) {
        gps_printf(".25 inch .25 inch translate\n");
    }
    write_start_color();
    gps_printf("2 setlinejoin\n");
    gps_printf("1 dot lw\n");
    gps_printf("[] 0 setdash\n");
    // The scale follows the translate, so the margins keep their size and only the drawing is
    // scaled.
    if (s.pr_scale != 1.0f) gps_printf("%.2f %.2f scale\n", s.pr_scale, s.pr_scale);
    gps_printf("%%%%Begin plot\n");
    gps_printf("%%%%ZEV Plot: %s\n", title);
    return 0;
}

int gps_close_file()
{
    GKS_ps_state &s = ps();
    // Returns -1 when no file is open, so a second close writes nothing.
    if (!s.out.out_file) return -1;
    gps_printf("%%%%End of plot\n");
    // An appended plot writes no page end, leaving the page and the dictionary as they were.
    if (!s.out.append) {
        if (!s.pr_eps) gps_printf("saveobj restore\n");
        gps_printf("showpage\n");
        if (!s.pr_eps) gps_printf("end\n");
        gps_printf("%%%%EOF\n");
    }
    // The closing lines have to be written before this call, since gps_printf needs the open
    // stream.
    gfdev_close(s.out);
    MESS_print(0xF00, "Created Postscript file\n");
    return 0;
}

int gps_set_color_rep(int ind, float red, float green, float blue)
{
    // Index -1 stands for the last table entry, here and in gps_get_gray. Other indices outside
    // the table are ignored and still return 0.
    if (ind == -1) ind = GKS_NUM_COLR - 1;
    if (ind < 0 || ind >= GKS_NUM_COLR) return 0;
    float g = (0.9f * red + green + 0.8f * blue) / 2.7f;
    // The reversal is applied when the entry is stored, so a later gps_set_reverse leaves entries
    // already in the table unchanged.
    if (ps().pr_rev) g = 1.0f - g;
    ps().gray[ind] = g;
    return 0;
}

float gps_get_gray(int ind)
{
    // Print colours lie outside this table's handling and must be tested first. An index that is
    // neither a print colour nor in the table reads as 0, black.
    if (print_color(ind)) return print_gray(ind);
    if (ind == -1) ind = GKS_NUM_COLR - 1;
    if (ind < 0 || ind >= GKS_NUM_COLR) return 0.0f;
    return ps().gray[ind];
}

int gps_set_color(int color)
{
    GKS_ps_state &s = ps();
    // Print colours go by grey level even in colour output.
    if (print_color(color)) {
        set_print_color(color);
    } else if (s.pr_color) {
        set_rgb_color(color);
    } else {
        // Grey output draws lines and text in black.
        if (s.gray_level != 0.0f) gps_printf("0 setgray\n");
        s.gray_level = 0.0f;
    }
    return 0;
}

int gps_set_fill_color(int color)
{
    GKS_ps_state &s = ps();
    if (s.pr_color) {
        if (print_color(color)) set_print_color(color);
        else set_rgb_color(color);
    } else if (gget_fill_print_solid()) {
        gps_printf("0 setgray\n");
        s.gray_level = 0.0f;
    } else if (print_color(color)) {
        set_print_color(color);
    } else if (color == -1) {
        // In grey output a fill with -1 is white, and the table entry that gps_get_gray would give
        // for -1 is not consulted.
        if (s.gray_level != 1.0f) gps_printf("1 setgray\n");
        s.gray_level = 1.0f;
    } else {
        const float g = gps_get_gray(color);
        if (g != s.gray_level) {
            gps_printf("%3.3f setgray\n", g);
            s.gray_level = g;
        }
    }
    return 0;
}

int gps_set_base_width(int width)
{
    ps().base_width = static_cast<float>(width);
    return 0;
}

// Writes the width as width times base width times a factor: 2 for bold print colours, 4 for thick
// ones, else the general bold setting. What is remembered leaves the base width out: bold at width
// 1 and base 2 writes "4 dot lw" and keeps 2.
int gps_set_width(int color, float width)
{
    GKS_ps_state &s = ps();
    const float b = s.base_width;
    if (bold_print_color(color)) {
        if (s.line_width != 2.0f * width) {
            gps_printf("%d dot lw\n", static_cast<int>(width * b * 2.0f));
            s.line_width = 2.0f * width;
        }
    } else if (thick_print_color(color)) {
        if (s.line_width != 4.0f * width) {
            gps_printf("%d dot lw\n", static_cast<int>(width * b * 4.0f));
            s.line_width = 4.0f * width;
        }
    } else {
        const float k = static_cast<float>(gget_line_print_bold());
        if (s.line_width != k * width) {
            gps_printf("%2.1f dot lw\n", b * width * k);
            s.line_width = k * width;
        }
    }
    return 0;
}

int gps_set_type(int type)
{
    GKS_ps_state &s = ps();
    if (static_cast<float>(type) == s.line_type) return 0;
    switch (type) {
    case 1: gps_printf("[] 0 setdash\n"); break;
    case 2: gps_printf("[6] 0 setdash\n"); break;
    case 3: gps_printf("[3 6] 0 setdash\n"); break;
    case 4: gps_printf("[6 6 3 6] 0 setdash\n"); break;
    case 5: gps_printf("[2] 0 setdash\n"); break;
    // An unknown type writes nothing, so the dash pattern in force goes on, but the type is still
    // remembered.
    default: break;
    }
    s.line_type = static_cast<float>(type);
    return 0;
}

int gps_printf(const char *format, ...)
{
    FILE *f = ps().out.out_file;
    // Without an open file the text is dropped and 0 returned, so the operators can be called at
    // that time; their remembered settings change all the same.
    if (!f) return 0;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    return 0;
}

// The coordinates are converted here; the _abs forms write theirs as given.
int gps_move(float x, float y) { return gps_move_abs(xW_ps(x), yW_ps(y)); }
int gps_line(float x, float y) { return gps_line_abs(xW_ps(x), yW_ps(y)); }

int gps_move_abs(float x, float y)
{
    gps_printf("%3.2f %3.2f mv\n", x, y);
    return 0;
}

int gps_line_abs(float x, float y)
{
    gps_printf("%3.2f %3.2f ln\n", x, y);
    return 0;
}

int gps_set_EPS(int val)
{
    ps().pr_eps = val;
    return 1;
}

int gps_set_orient(int val)
{
    ps().pr_port = val;
    return 1;
}

int gps_set_scale(float val)
{
    ps().pr_scale = val;
    return 1;
}

int gps_set_colorPS(int val)
{
    ps().pr_color = val;
    return 1;
}

int gps_set_reverse(int val)
{
    ps().pr_rev = val;
    return 1;
}

int gps_get_colorPS() { return ps().pr_color; }

// Draws the part of the image that starts at pixel (x, y) into the current viewport, one image
// pixel per viewport unit. Viewport pixels that the image does not cover are written white, so the
// data always has the w by h samples promised to the operator.
int gps_image(IMG_report *image, int x, int y)
{
    FILE *f = ps().out.out_file;
    if (!f || !image) return 0;
    Grectangle vp{0, 0, 0, 0};
    gget_gviewport(&vp);
    const int w = std::max(vp.width, 0), h = std::max(vp.height, 0);
    const bool color = ps().pr_color != 0;

    // The translate and scale below are undone by the closing grestore, so they do not reach later
    // drawing.
    gps_printf("gsave\n");
    gps_printf("%d %d translate\n", vp.x, vp.y);
    gps_printf("%d %d scale\n", w, h);
    gps_printf("/picstr %d string def\n", w);
    // The negative height in the matrix makes the first row the top one, as the rows are stored
    // downwards.
    gps_printf("%d %d 8 [ %d 0 0 %d 0 %d ]\n", w, h, w, -h, h);
    // The procedure is run again until the operator has all its samples, so a string of w bytes
    // also serves colour, where a row takes three times as many.
    gps_printf("{ currentfile picstr readhexstring pop }\n");
    gps_printf(color ? "false 3 colorimage\n" : "image\n");

    const IMG_report &img = *image;
    const int bytes = pixel_bytes(img);
    // Pixels a stored row really holds.
    const int row_pixels = img.data && img.bytes_line > 0 ? std::min(img.width, img.bytes_line / bytes) : 0;
    // For single bytes the order has no effect.
    const int high_first = img.byte_order != 0 || bytes == 1;
    std::string row;
    char hex[8];
    for (int r = 0; r < h; r++) {
        row.clear();
        const long iy = static_cast<long>(r) + y;
        const unsigned char *src = nullptr;
        // Rows above or below the image, or an image without data, leave src null and the whole
        // row becomes white.
        if (iy >= 0 && iy < img.height && row_pixels > 0)
            src = img.data + static_cast<size_t>(iy) * static_cast<size_t>(img.bytes_line);
        for (int c = 0; c < w; c++) {
            const long ix = static_cast<long>(c) + x;
            // With x = -10 the first ten columns have a negative ix and are written white. The
            // test against row_pixels keeps reads inside the stored row even if the image claims a
            // greater width.
            if (src && ix >= 0 && ix < row_pixels) {
                const unsigned int v = pixel_value(src + ix * bytes, bytes, high_first);
                const Sample s = image_sample(img, v, color);
                if (color) std::snprintf(hex, sizeof hex, "%02X%02X%02X", s.r & 255, s.g & 255, s.b & 255);
                else std::snprintf(hex, sizeof hex, "%02X", s.r & 255);
                row += hex;
            } else {
                row += color ? "FFFFFF" : "FF";
            }
            // Long rows are broken after each 80 pixels; readhexstring skips the newlines. The
            // row's end is left out because it gets its own newline below.
            if ((c + 1) % 80 == 0 && c + 1 < w) row += '\n';
        }
        row += '\n';
        std::fputs(row.c_str(), f);
    }
    gps_printf("grestore\n");
    return 0;
}
