// The HP-GL/2 device: output stream, the start and end of the plot, and the
// commands for screening, fill shading, pen widths and line types.  The
// settings last written are remembered so that repeated ones stay out of
// the file.
#include "graphics/gks_hpgl.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_fdev.h"

namespace {

// The state sits inside the workstation record, so it belongs to whichever workstation gks_ws()
// returns at the time of the call.
GKS_hpgl_state &hp() { return gks_ws().hpgl; }

// Applies one option word; `roll` allows the roll-paper width.
void hpgl_option(const char *item, bool roll, float *width, float *height)
{
    const char *value = nullptr;
    if (stricmp(item, "pcl") == 0) {
        ghpgl_set_pcl(1);
    } else if (stricmp(item, "nopcl") == 0) {
        ghpgl_set_pcl(0);
    } else if (stricmp(item, "lj") == 0) {
        ghpgl_set_pcl(2);
    } else if (stricmp(item, "port") == 0) {
        ghpgl_set_rotate(90);
    } else if (stricmp(item, "land") == 0) {
        ghpgl_set_rotate(0);
    } else if (gfdev_prefix(item, "scale", &value)) {
        ghpgl_set_scale(static_cast<float>(std::atof(value)));
    } else if (gfdev_prefix(item, "lwidth", &value)) {
        ghpgl_set_base_width(static_cast<float>(std::atof(value)));
    } else if (gfdev_prefix(item, "rot", &value)) {
        ghpgl_set_rotate(std::atoi(value));
    } else if (gfdev_prefix(item, "sz", &value)) {
        // A text such as 8.5x11 sets both sizes. If the second number is missing, the height keeps
        // the value it had before.
        std::sscanf(value, "%fx%f", width, height);
    } else if (gfdev_paper(item, width, height)) {
    } else if (roll && gfdev_prefix(item, "roll", &value)) {
        *width = static_cast<float>(std::atof(value));
        *height = 23.5f;
    }
}

}  // namespace

// The order of steps matters here. The file is opened first so that a failure leaves before any
// option is read. ghpgl_init then sets the defaults, and the options must follow it because it
// would reset a pcl choice. ghpgl_init_file comes last, since it writes the wrapper, rotation and
// pen width that the options have settled.
int gopen_hpgl(int num_items, char **items)
{
    GKS_ws &ws = gks_ws();
    gfdev_common_setup();
    ws.win_type = GWS_HPGL;

    const char *name = (num_items > 0 && items[0] && *items[0]) ? items[0] : nullptr;
    if (!name) name = std::getenv("zevhp_out");
    if (!name) name = "zev.hpgl";
    char filename[80];
    std::snprintf(filename, sizeof filename, "%s", name);
    if (!ghpgl_open_file(filename)) {
        gerr_printf("gopen_ws", "unable to open HPGL file\n");
        return -1;
    }

    float width = 10.5f, height = 8.0f;
    ghpgl_init();
    if (const char *param = std::getenv("zevhp_param"); param && *param) {
        int argc = 0;
        char **argv = nullptr;
        if (parse_string(param, ',', &argc, &argv) == 0) {
            for (int i = 0; i < argc; i++) hpgl_option(argv[i], true, &width, &height);
            free_parsed_array(argc, argv);
        }
    }
    // The connection items are applied after those of the environment, so on a conflict the
    // caller's words win. Item 0 is the output name and is skipped.
    for (int i = 1; i < num_items; i++) {
        if (items[i]) hpgl_option(items[i], false, &width, &height);
    }

    // Half an inch is taken off each side length for the margins. The default 10.5 by 8.0 gives
    // 1015 * 10 = 10150 by 1015 * 7.5 = 7612 units, the fraction being dropped.
    ws.win_width = static_cast<int>(1015.0f * (width - 0.5f));
    ws.win_height = static_cast<int>(1015.0f * (height - 0.5f));
    ws.win_x = 10;
    ws.win_y = 10;

    const char *geom = RES_get("geometry");
    if (!geom) geom = std::getenv("zevhp_geometry");
    gfdev_geometry(geom, Gfdev_geom::hpgl);
    ghpgl_init_file();
    return 0;
}

// The remembered line settings must match what ghpgl_init_file writes (SV, LT and the plain base
// width), because the setters stay silent when asked for a value they believe is already in force.
int ghpgl_init()
{
    GKS_hpgl_state &s = hp();
    s.pcl = 1;
    s.gray_level = 0.0f;
    s.col_ind = -1;
    s.line_width = 1.0f;
    s.line_type = 1.0f;
    return 0;
}

FILE *ghpgl_open_file(const char *filename)
{
    FILE *f = gfdev_open(hp().out, filename, Gfdev_msgs::print);
    if (std::getenv("PSCOLOR")) hp().pr_color = 1;
    return f;
}

int ghpgl_init_file()
{
    GKS_hpgl_state &s = hp();
    // When appending, the reset and page set-up are left out so that the plot already in the file
    // is kept. The pen, screening and line type below are written in both cases, as the earlier
    // plot may have left others.
    if (!s.out.append) {
        if (s.pcl == 1 || s.pcl == 2) ghpgl_printf("\33E\33%%1B\33&l1O\n");
        ghpgl_printf("IN;SP1;PA;\n");
        if (s.pcl == 2) ghpgl_printf("RO90;\n");
        if (s.pr_rot == 90) ghpgl_printf("RO90;\n");
        else if (s.pr_rot == 180) ghpgl_printf("RO180;\n");
        else if (s.pr_rot == 270) ghpgl_printf("RO270;\n");
    }
    ghpgl_printf("PW%.1f;SV;LT;\n", s.base_width);
    return 0;
}

int ghpgl_close_file()
{
    GKS_hpgl_state &s = hp();
    if (!s.out.out_file) return -1;
    // This mirrors ghpgl_init_file: an appended plot wrote no wrapper, so it closes none. The
    // trailer has to go out before gfdev_close, while the stream is still open.
    if (!s.out.append) {
        ghpgl_printf("SP;PG;\n");
        if (s.pcl == 1 || s.pcl == 2) ghpgl_printf("\33%%0A\33E");
    }
    gfdev_close(s.out);
    MESS_print(0xF00, "Created HPGL file\n");
    return 0;
}

int ghpgl_set_pcl(int value)
{
    hp().pcl = value;
    return 0;
}

int ghpgl_set_rotate(int value)
{
    hp().pr_rot = value;
    return 0;
}

int ghpgl_set_scale(float value)
{
    hp().pr_scale = value;
    return 0;
}

// Index -1 addresses the last table entry, and other indices outside the table are ignored. The
// divisor is the sum of the weights, so white gives 1 and pure red 0.9 / 2.7 = 0.33. Reversal is
// applied as the entry is stored, so changing it later leaves existing entries alone.
int ghpgl_set_color_rep(int ind, float red, float green, float blue)
{
    if (ind == -1) ind = GKS_NUM_COLR - 1;
    if (ind < 0 || ind >= GKS_NUM_COLR) return 0;
    float g = (0.9f * red + green + 0.8f * blue) / 2.7f;
    if (hp().pr_rev) g = 1.0f - g;
    hp().gray[ind] = g;
    return 0;
}

int ghpgl_set_color(int color)
{
    GKS_hpgl_state &s = hp();
    if (color >= 503 && color <= 505) {
        if (s.gray_level != 1.0f) ghpgl_printf("SV1,0;\n");
        s.gray_level = 1.0f;
    } else if (color >= 506 && color <= 508) {
        // The remembered level is lightness while the command takes ink coverage, hence 0.7
        // against 30 percent.
        if (s.gray_level != 0.7f) ghpgl_printf("SV1,30;\n");
        s.gray_level = 0.7f;
    } else {
        if (s.gray_level != 0.0f) ghpgl_printf("SV;\n");
        s.gray_level = 0.0f;
    }
    return 0;
}

int ghpgl_set_fill_color(int color)
{
    GKS_hpgl_state &s = hp();
    // Solid printing writes its command on each call and remembers level 0, which is black.
    if (gget_fill_print_solid()) {
        ghpgl_printf("FT1;\n");
        s.fill_level = 0.0f;
    } else if (color == -1) {
        if (s.fill_level != 1.0f) ghpgl_printf("FT10,0;\n");
        s.fill_level = 1.0f;
    } else {
        // The print colours 500-508 give black, white or grey here too.
        const float g = gps_get_gray(color);
        if (g != s.fill_level) {
            // Lightness turns into ink coverage: a grey of 0.33 is written as 67 percent.
            ghpgl_printf("FT10,%.0f;\n", 100.0f - 100.0f * g);
            s.fill_level = g;
        }
    }
    return 0;
}

int ghpgl_set_base_width(float width)
{
    hp().base_width = width;
    return 0;
}

// The remembered value is the factor times the width, without the base width. With base 0.2,
// weight 2 and width 3 it writes PW1.2 and remembers 6. A colour whose weight is 0 takes the
// general bold setting instead, and width 0 counts as 1.
int ghpgl_set_width(int color, float width)
{
    GKS_hpgl_state &s = hp();
    if (width == 0.0f) width = 1.0f;
    const float b = s.base_width;
    const int weight = gprint_weight(color);
    const float factor = static_cast<float>(weight ? weight : gget_line_print_bold());
    if (s.line_width != factor * width) {
        ghpgl_printf("PW%.1f;\n", b * factor * width);
        s.line_width = factor * width;
    }
    return 0;
}

int ghpgl_set_type(int type)
{
    GKS_hpgl_state &s = hp();
    if (static_cast<float>(type) == s.line_type) return 0;
    // In the LT commands the second number is the pattern length, and the final 1 makes it
    // millimetres. A type not listed writes nothing but is still remembered.
    switch (type) {
    case 1: ghpgl_printf("LT;\n"); break;
    case 2: ghpgl_printf("LT2,5,1;\n"); break;
    case 3: ghpgl_printf("LT5,8,1;\n"); break;
    case 4: ghpgl_printf("LT6,10,1;\n"); break;
    case 5: ghpgl_printf("LT2,1,1;\n"); break;
    default: break;
    }
    s.line_type = static_cast<float>(type);
    return 0;
}

int ghpgl_printf(const char *format, ...)
{
    // Text is silently dropped while no output is open, so the setters may be called at such
    // times, though they still update what they remember.
    FILE *f = hp().out.out_file;
    if (!f) return 0;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    return 0;
}

int ghpgl_move(float x, float y) { return ghpgl_move_abs(xW_ps(x), yW_ps(y)); }
int ghpgl_line(float x, float y) { return ghpgl_line_abs(xW_ps(x), yW_ps(y)); }

int ghpgl_move_abs(float x, float y)
{
    ghpgl_printf("PU%.0f,%.0f;", x, y);
    return 0;
}

int ghpgl_line_abs(float x, float y)
{
    ghpgl_printf("PD%.0f,%.0f;", x, y);
    return 0;
}

int ghpgl_set_colorPS(int val)
{
    hp().pr_color = val;
    return 1;
}

int ghpgl_set_reverse(int val)
{
    hp().pr_rev = val;
    return 1;
}

int ghpgl_get_colorPS() { return hp().pr_color; }
