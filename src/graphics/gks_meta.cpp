// The metafile device: the text metafile writer and the binary CGM
// (big-endian 16-bit words: class, id and parameter length, then the
// parameters).
#include "graphics/gks_meta.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_fdev.h"

namespace {

GKS_meta_state &meta() { return gks_ws().meta; }

// Most points one POLYLINE element holds: 4 bytes a point within the 15-bit
// long-form length.
constexpr int CGM_MAX_POINTS = 8191;

void put_word(int v)
{
    FILE *f = meta().out.out_file;
    if (!f) return;
    unsigned char *b = meta().buf;
    b[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
    b[1] = static_cast<unsigned char>(v & 0xFF);
    std::fwrite(b, 1, 2, f);
}

void put_bytes(const unsigned char *bytes, size_t n)
{
    FILE *f = meta().out.out_file;
    if (f) std::fwrite(bytes, 1, n, f);
}

void cgm_header()
{
    gcgm_control(0, 1, 0, 0);  // BEGIN METAFILE
    gcgm_control(1, 1, 2, 1);  // METAFILE VERSION 1
    gcgm_control(1, 2, 11, 0); // METAFILE DESCRIPTION
    const unsigned char desc[12] = {10, 'Z', 'E', 'V', 'C', 'G', 'M', '-', '1', '.', '0', 0};
    put_bytes(desc, sizeof desc);
    gcgm_control(1, 11, 6, 1); // METAFILE ELEMENT LIST: one entry,
    put_word(0xFFFF);          // the drawing-plus-control set
    put_word(0x0001);
    gcgm_control(1, 9, 1, 0);  // MAXIMUM COLOUR INDEX 255
    const unsigned char max_color[2] = {0xFF, 0x00};
    put_bytes(max_color, sizeof max_color);
    gcgm_control(2, 6, 8, 0);  // VDC EXTENT
    put_word(0);
    put_word(0);
    put_word(10000);
    put_word(8000);
    gcgm_control(0, 3, 0, 0);  // BEGIN PICTURE
    gcgm_control(0, 4, 0, 0);  // BEGIN PICTURE BODY
}

}  // namespace

int gopen_meta(int num_items, char **items)
{
    GKS_ws &ws = gks_ws();
    gfdev_common_setup();
    for (int i = 1; i < num_items; i++) {
        if (!items[i]) continue;
        if (stricmp(items[i], "cgm") == 0) gmeta_set_type(1);
        else if (stricmp(items[i], "zev") == 0) gmeta_set_type(0);
    }
    ws.win_width = 1000;
    ws.win_height = 800;
    ws.win_x = 0;
    ws.win_y = 0;
    ws.win_type = GWS_META;
    gfdev_geometry(RES_get("geometry"), Gfdev_geom::meta);

    const char *name = (num_items > 0 && items[0] && *items[0]) ? items[0] : nullptr;
    if (!name) name = std::getenv("zevmeta_out");
    if (!name) name = gmeta_get_type() == 1 ? "zev.cgm" : "zev.meta";
    char filename[80];
    std::snprintf(filename, sizeof filename, "%s", name);
    if (!gmeta_open_file(filename)) {
        gerr_printf("gopen_ws", "unable to open metafile\n");
        return -1;
    }
    gmeta_init_file();
    return 0;
}

int gmeta_set_type(int type)
{
    meta().meta_type = type;
    return 0;
}

int gmeta_get_type() { return meta().meta_type; }

FILE *gmeta_open_file(const char *filename)
{
    return gfdev_open(meta().out, filename, Gfdev_msgs::meta);
}

int gmeta_init_file()
{
    if (meta().meta_type == 1) {
        cgm_header();
        return 0;
    }
    gmeta_printf("ZEVMETA\n");
    gmeta_printf("#Title: ZEV Graphics Display: %s\n", gget_win_title());
    gmeta_printf("#Creator: ZEV Metafile Processor-1.0\n");
    const std::time_t now = std::time(nullptr);
    char date[32] = "";
    ctime_r(&now, date);
    gmeta_printf("#CreationDate: %s", date);
    return 0;
}

int gmeta_printf(const char *format, ...)
{
    FILE *f = meta().out.out_file;
    if (!f || meta().meta_type != 0) return 0;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    return 0;
}

int gmeta_close_file()
{
    GKS_meta_state &m = meta();
    if (!m.out.out_file) return -1;
    if (m.meta_type == 1 && !m.out.append) gcgm_control(0, 5, 0, 0);  // END PICTURE
    gfdev_close(m.out);
    MESS_print(0xF00, "Created metafile\n");
    return 0;
}

int gmeta_points(const char *keyword, int num, const Gpt *pts)
{
    if (!keyword || num < 1 || !pts) return -1;
    const bool line = std::strcmp(keyword, "PL") == 0;
    if (!line && std::strcmp(keyword, "FA") != 0 && std::strcmp(keyword, "PM") != 0) return -1;
    gmeta_printf("%s %d ", keyword, num);
    for (int i = 0; i < num; i++) {
        gmeta_printf("%f,%f ", pts[i].x, pts[i].y);
        const bool fourth = (i + 1) % 4 == 0;
        // A polyline breaks between points only; fills and markers also
        // after a last fourth point, and then need no final newline.
        if (fourth && (!line || i + 1 < num)) gmeta_printf("\n   ");
    }
    if (line || num % 4 != 0) gmeta_printf("\n");
    return 0;
}

int gcgm_control(int maj, int min, int len, int param)
{
    if (!meta().out.out_file) return -1;
    const int short_len = std::clamp(len, 0, 31);
    put_word(((maj & 0xF) << 12) | ((min & 0x7F) << 5) | short_len);
    if (param > 0 || short_len == 31) put_word(param);
    return 0;
}

namespace {

// A printer coordinate as a 16-bit word, clamped before the conversion
// (NaN gives 0).
int cgm_coord(float v)
{
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

int gcgm_ps_point(float x, float y)
{
    // Points are signed 16-bit integers.
    put_word(cgm_coord(x));
    put_word(cgm_coord(y));
    return 0;
}

int gcgm_point(float x, float y) { return gcgm_ps_point(xW_ps(x), yW_ps(y)); }

int gcgm_polyline(int num, const Gpt *pts)
{
    if (!meta().out.out_file || num < 1 || !pts) return -1;
    int start = 0;
    for (;;) {
        const int count = std::min(num - start, CGM_MAX_POINTS);
        gcgm_control(4, 1, 31, 4 * count);
        for (int i = start; i < start + count; i++) gcgm_point(pts[i].x, pts[i].y);
        if (start + count >= num) break;
        // The next element starts at this one's last point.
        start += count - 1;
    }
    return 0;
}

int gcgm_set_color(int) { return 0; }
int gcgm_set_fill_color(int) { return 0; }
int gcgm_set_width(int, float) { return 0; }

int gcgm_set_type(int type)
{
    if (type == meta().line_type) return -1;
    meta().line_type = type;
    return 0;
}
