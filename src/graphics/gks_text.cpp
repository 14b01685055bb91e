// Text: stroke fonts read from font files and drawn as line strokes on
// every device, X server fonts drawn by the server, the text attributes,
// the font table named by a font list, and the drop shadow that text and
// markers share.
//
// Stroke font geometry, in font units: y runs from 0 at the descender line
// up; the base line lies at 35, the cap line at 140 (the character height
// spans the 105 units between them), the top line at 160 and the half line
// at 85.  A glyph is a run of byte pairs (a, b) ending at a byte 255: a pair
// with a from 128 starts a stroke at (a - 128, b), a smaller a continues the
// stroke to (a, b).
#include "graphics/gks_text.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_ws.h"

namespace {

constexpr int MAX_FONTS = 40;       // entries of the font table
constexpr int MAX_LIST_FILE = 10;   // entries read from a "fi:" list file
constexpr int STORE_SIZE = 15000;   // bytes of the stroke store
constexpr int STROKE_BUF = 30;      // points drawn at a time
constexpr int BLANK_WIDTH = 40;     // advance of the blank in font units
constexpr long MAX_FONT_FILE = 4L << 20;  // bytes read of a font file at most
constexpr char DEFAULT_FONT[] = "modern.fnt";
constexpr char DEFAULT_LIST[] = "zev.fnl";

struct FontEntry {
    char abbr[10];
    char name[100];
    int type;
};

struct TextModule {
    std::array<FontEntry, MAX_FONTS> fonts{};
    int num_fonts = 0;
    std::array<unsigned char, STORE_SIZE> font_db{};
    std::array<int, 256> font_index{};
    std::array<unsigned char, 256> font_size{};
    // The loaded server font and the connection it was loaded on; the
    // kernel's copy in gks_ws().text.font_info mirrors it.
    XFontStruct *server_font = nullptr;
    Display *server_display = nullptr;

    TextModule() { font_index.fill(-1); }
};
TextModule mod;

GKS_text_state &ts() { return gks_ws().text; }

bool is_text_meta() { return gtype_is_META() && gmeta_get_type() == 0; }

// The X drawing target of text, or false when there is none to draw on.
bool x_target()
{
    const GKS_ws &ws = gks_ws();
    return gtype_is_WIN_PIX() && ws.display && ws.draw_window && ws.text.text_gc;
}


// Copies `src` into the fixed field `dst` of `size` bytes; false (and `dst`
// untouched) when it does not fit.
bool copy_field(char *dst, size_t size, const std::string &src)
{
    if (src.size() >= size) return false;
    std::memcpy(dst, src.c_str(), src.size() + 1);
    return true;
}

// Opens `name` along "file_path"; the full path goes into `path`.
struct OpenFile {
    FILE_ptr owner;
    FILE *f = nullptr;
    char path[FILE_NAME_LEN] = {};

    explicit OpenFile(const char *name)
    {
        if (!name || !*name) return;
        if (!FILE_add_path(RES_get("file_path"), name, path)) return;
        owner.reset(FILE_open(path, "r"));
        f = owner.get();
    }
};

// ---- Server fonts ----

// Forgets the server font without talking to its server: used when a new
// workstation opens, since the connection it was loaded on may be gone.
void drop_server_font()
{
    if (mod.server_font) XFreeFontInfo(nullptr, mod.server_font, 1);
    mod.server_font = nullptr;
    mod.server_display = nullptr;
    ts().font_info = nullptr;
}

// Frees the server font on the open connection it was loaded on.
void free_server_font()
{
    if (mod.server_font && mod.server_display && mod.server_display == gks_ws().display) {
        XFreeFont(mod.server_display, mod.server_font);
        mod.server_font = nullptr;
        mod.server_display = nullptr;
        ts().font_info = nullptr;
    }
    drop_server_font();
}

// ---- Stroke font files ----

// Whitespace-separated words of a font file.
class Words {
public:
    explicit Words(std::string text) : text_(std::move(text)) {}

    bool next(std::string &word)
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ >= text_.size()) return false;
        size_t end = pos_;
        while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
        word.assign(text_, pos_, end - pos_);
        pos_ = end;
        return true;
    }

    bool next_int(long &value)
    {
        std::string word;
        if (!next(word)) return false;
        char *end = nullptr;
        errno = 0;
        value = std::strtol(word.c_str(), &end, 10);
        return end != word.c_str() && *end == '\0' && errno == 0;
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

bool read_all(FILE *f, std::string &text)
{
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (static_cast<long>(text.size()) > MAX_FONT_FILE) return false;
    }
    return true;
}

// Largest grid x of the glyph at `off`, or -1 when the pairs from `off` do
// not end at a byte 255 inside the first `used` bytes of the store.
int glyph_width(int off, int used)
{
    int width = 0;
    for (int i = off; i < used; i += 2) {
        const int a = mod.font_db[i];
        if (a == 255) return width;
        if (i + 1 >= used) return -1;
        width = std::max(width, a >= 128 ? a - 128 : a);
    }
    return -1;
}

// Reads a stroke font file into the store and the glyph tables; false for a
// file that is not a complete font or does not fit the tables.
bool parse_font(const std::string &text)
{
    Words words(text);
    long value;
    std::string word;
    if (!words.next_int(value)) return false;
    int used = 0;
    bool labelled = false;
    if (value == 255) {
        mod.font_db[used++] = 255;
    } else {
        labelled = true;
        if (!words.next(word)) return false;
    }
    for (;;) {
        if (!words.next_int(value) || value < 0 || value > 255) return false;
        if (used >= STORE_SIZE) return false;
        if (value == 254) {
            mod.font_db[used++] = 255;
            break;
        }
        mod.font_db[used++] = static_cast<unsigned char>(value);
        if (labelled && value == 255 && !words.next(word)) return false;
    }
    std::array<int, 256> index;
    std::array<unsigned char, 256> size{};
    for (int c = 0; c < 256; ++c) {
        if (!words.next_int(value) || value < -1 || value >= used) return false;
        index[c] = static_cast<int>(value);
        if (value >= 0) {
            const int width = glyph_width(index[c], used);
            if (width < 0) return false;
            size[c] = static_cast<unsigned char>(width);
        }
    }
    size[' '] = BLANK_WIDTH;
    mod.font_index = index;
    mod.font_size = size;
    return true;
}

void clear_glyphs()
{
    mod.font_index.fill(-1);
    mod.font_size.fill(0);
}

// ---- Font lists ----

void add_font(const std::string &abbr, const std::string &name)
{
    if (name.empty()) return;
    if (mod.num_fonts >= MAX_FONTS) {
        gerr_printf("gsetup_fonts", "more than %d fonts in the font list: %s ignored\n", MAX_FONTS,
                    name.c_str());
        return;
    }
    FontEntry &e = mod.fonts[mod.num_fonts];
    if (!copy_field(e.abbr, sizeof e.abbr, abbr) || !copy_field(e.name, sizeof e.name, name)) {
        gerr_printf("gsetup_fonts", "font list entry too long: %s\n", name.c_str());
        return;
    }
    e.type = 0;
    ++mod.num_fonts;
}

// Reads the lines of a font list file: an abbreviation and a font name,
// the name one word (`one_word`) or the rest of the line.
void read_list_file(FILE *f, int max_entries, bool one_word)
{
    std::string line;
    int entries = 0;
    char buf[512];
    while (entries < max_entries && std::fgets(buf, sizeof buf, f)) {
        line = buf;
        const bool whole = !line.empty() && line.back() == '\n';
        while (!whole && std::fgets(buf, sizeof buf, f)) {  // an over-long line
            line += buf;
            if (line.back() == '\n') break;
        }
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos) continue;
        size_t q = line.find_first_of(" \t", p);
        if (q == std::string::npos) continue;  // no font name
        std::string abbr = line.substr(p, q - p);
        size_t r = line.find_first_not_of(" \t", q);
        std::string name = line.substr(r);
        if (one_word) name = name.substr(0, name.find_first_of(" \t"));
        add_font(abbr, name);
        ++entries;
    }
}

void read_font_list(const char *list)
{
    if (list && *list) {
        if (strnicmp(list, "fi:", 3) == 0) {
            OpenFile file(list + 3);
            if (!file.f) {
                MESS_print(192, "gsetup_fonts: unable to load font list file: %s\n", file.path);
                return;
            }
            read_list_file(file.f, MAX_LIST_FILE, true);
            return;
        }
        std::string names(list);
        size_t start = 0;
        for (;;) {
            size_t comma = names.find(',', start);
            std::string name =
                names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const size_t first = name.find_first_not_of(" \t");
            const size_t last = name.find_last_not_of(" \t");
            add_font("", first == std::string::npos ? "" : name.substr(first, last - first + 1));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return;
    }
    OpenFile file(DEFAULT_LIST);
    if (file.f) read_list_file(file.f, MAX_FONTS, false);
}

// ---- Stroke drawing ----

enum class Dev { none, x11, ps, hpgl, cgm };

Dev stroke_device()
{
    if (gtype_is_WIN_PIX()) return x_target() ? Dev::x11 : Dev::none;
    if (gtype_is_PS()) return Dev::ps;
    if (gtype_is_HPGL()) return Dev::hpgl;
    if (gtype_is_META() && gmeta_get_type() != 0) return Dev::cgm;
    return Dev::none;
}

// Draws the strokes of one glyph at a time on the current device, in runs
// of at most 30 points.
class StrokeWriter {
public:
    explicit StrokeWriter(Dev dev) : dev_(dev) {}

    void begin_glyph()
    {
        n_ = 0;
        if (dev_ == Dev::ps) gps_printf("np\n");
    }

    void start(float x, float y)
    {
        if (dev_ == Dev::ps && n_ >= 2) {
            gps_printf("stroke\n");
            gps_printf("np\n");
        } else {
            flush_stroke();
        }
        switch (dev_) {
        case Dev::ps: gps_move(x, y); break;
        case Dev::hpgl: ghpgl_move(x, y); break;
        default: break;
        }
        n_ = 0;
        put(x, y);
    }

    void next(float x, float y)
    {
        if (n_ == 0) {  // a glyph that continues before it starts a stroke
            start(x, y);
            return;
        }
        switch (dev_) {
        case Dev::ps:
            gps_line(x, y);
            if (++n_ == STROKE_BUF) {
                gps_printf("stroke\n");
                gps_printf("np\n");
                gps_move(x, y);
                n_ = 1;
            }
            return;
        case Dev::hpgl:
            ghpgl_line(x, y);
            if (++n_ % STROKE_BUF == 0) ghpgl_printf("\n");
            return;
        default:
            if (n_ == STROKE_BUF) {
                draw_run();
                xbuf_[0] = xbuf_[STROKE_BUF - 1];
                wbuf_[0] = wbuf_[STROKE_BUF - 1];
                n_ = 1;
            }
            put(x, y);
        }
    }

    void end_glyph()
    {
        flush_stroke();
        n_ = 0;
    }

private:
    void put(float x, float y)
    {
        if (dev_ == Dev::x11) xbuf_[n_] = {gdev_pixel(xW_p(x)), gdev_pixel(yW_p(y))};
        else wbuf_[n_] = {x, y};
        if (dev_ == Dev::x11 || dev_ == Dev::cgm) ++n_;
        else n_ = 1;
    }

    void flush_stroke()
    {
        if (n_ < 2) return;
        switch (dev_) {
        case Dev::ps: gps_printf("stroke\n"); break;
        case Dev::hpgl: ghpgl_printf("\n"); break;
        default: draw_run(); break;
        }
    }

    void draw_run()
    {
        if (n_ < 2) return;
        if (dev_ == Dev::x11) {
            const GKS_ws &ws = gks_ws();
            XDrawLines(ws.display, ws.draw_window, ws.text.text_gc, xbuf_, n_, CoordModeOrigin);
        } else if (dev_ == Dev::cgm) {
            gcgm_control(4, 1, 31, 4 * n_);
            for (int i = 0; i < n_; ++i) gcgm_point(wbuf_[i].x, wbuf_[i].y);
        }
    }

    Dev dev_;
    int n_ = 0;
    XPoint xbuf_[STROKE_BUF] = {};
    Gpt wbuf_[STROKE_BUF] = {};
};

bool fixed_pitch() { return ts().text_char_space > 0.0f; }

// A pen position or width in font units as the int it is held in.  A huge
// expansion or spacing gives values beyond int: they are held at +-1e9, far
// enough from int's ends that the sums, halves and negations of the
// alignment stay defined (the stroke is off the page either way).
int font_units(float v)
{
    constexpr float kLimit = 1.0e9f;
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Pen advance of a character cell in fixed pitch, in font units.
float cell_width() { return ts().text_char_space * (100.0f * ts().text_space + 100.0f); }

// Width of `s` in font units, held as an integer as it is summed.
int string_width(const unsigned char *s, size_t len)
{
    const GKS_text_state &t = ts();
    int width = 0;
    for (size_t i = 0; i < len; ++i) {
        const bool last = i + 1 == len;
        float add;
        if (fixed_pitch()) add = last ? 100.0f * t.text_char_space : cell_width();
        else add = mod.font_size[s[i]] + (last ? 0.0f : 100.0f * t.text_space);
        width = font_units(static_cast<float>(width) + add);
    }
    return width;
}

int vertical_offset(int vert)
{
    switch (vert) {
    case GTOP_VERT: return -160;
    case GCAP_VERT: return -140;
    case GHALF_VERT: return -85;
    case GBOTTOM_VERT: return 0;
    default: return -35;
    }
}

// ---- Server font drawing ----

void server_text(float x, float y, const char *s)
{
    const GKS_ws &ws = gks_ws();
    if (!x_target() || !mod.server_font) return;
    const XFontStruct *font = mod.server_font;
    const int len = static_cast<int>(std::min<size_t>(std::strlen(s), INT_MAX / 2));
    const int w = XTextWidth(mod.server_font, s, len);
    int hoff = 0;
    if (ws.text.horiz_align == GCENTER_HOR) hoff = -(w / 2);
    else if (ws.text.horiz_align == GRIGHT_HOR) hoff = -w;
    int voff = 0;
    switch (ws.text.vert_align) {
    case GTOP_VERT:
    case GCAP_VERT: voff = font->ascent; break;
    case GHALF_VERT: voff = font->ascent / 2; break;
    case GBOTTOM_VERT: voff = -font->descent; break;
    default: break;
    }
    const int px = gdev_pixel(xW_p(x)) + hoff;
    const int py = gdev_pixel(yW_p(y)) + voff;
    GC gc = ws.text.text_gc;
    if (ws.text.drop_shadow > 0) {
        XSetForeground(ws.display, gc, BlackPixel(ws.display, ws.screen));
        for (int i = 1; i <= ws.text.drop_shadow; ++i)
            XDrawString(ws.display, ws.draw_window, gc, px + i, py + i, s, len);
        XSetForeground(ws.display, gc, static_cast<unsigned long>(gget_color_ind(ws.text.text_color)));
    }
    XDrawString(ws.display, ws.draw_window, gc, px, py, s, len);
}

// World size of one pixel at (x, y): +x right, +y down on the screen.
void pixel_step(float x, float y, float *dx, float *dy)
{
    const float px = xW_p(x + 1.0f) - xW_p(x);
    const float py = yW_p(y + 1.0f) - yW_p(y);
    *dx = px != 0.0f ? 1.0f / px : 0.0f;
    *dy = py != 0.0f ? 1.0f / py : 0.0f;
}

// Records a float-valued setter call.
void record_float(int kind, float value) { gnew_obj(kind, 1, sizeof value, &value); }

}  // namespace

// ---- Drawing ----

Gint gtext(const Gpt *text_pos, const Gchar *char_string)
{
    if (!gchk_graphics()) {
        gerr_printf("gtext", "GKS not opened\n");
        return -1;
    }
    if (!text_pos) {
        gerr_printf("gtext", "no text position\n");
        return -1;
    }
    if (!char_string || !*char_string) return 0;
    GKS_text_state &t = ts();
    gks_trace("gtext", 1, text_pos, char_string, static_cast<int>(t.text_color));
    if (is_text_meta()) {
        gmeta_printf("TE %f,%f %s\n", text_pos->x, text_pos->y, char_string);
        return 0;
    }
    const size_t len = std::strlen(char_string);
    std::vector<char> data(sizeof(Gpt) + len + 1);
    std::memcpy(data.data(), text_pos, sizeof(Gpt));
    std::memcpy(data.data() + sizeof(Gpt), char_string, len + 1);
    gnew_obj(50, 1, static_cast<Gint>(data.size()), data.data());

    const auto *ustr = reinterpret_cast<const unsigned char *>(char_string);
    if (t.font_type == 1) {
        if (x_target() && t.drop_shadow > 0) {
            const GKS_ws &ws = gks_ws();
            float dx, dy;
            pixel_step(text_pos->x, text_pos->y, &dx, &dy);
            XSetForeground(ws.display, t.text_gc, BlackPixel(ws.display, ws.screen));
            for (int i = 1; i <= t.drop_shadow; ++i)
                text(text_pos->x + i * dx, text_pos->y + i * dy, ustr);
            XSetForeground(ws.display, t.text_gc, static_cast<unsigned long>(gget_color_ind(t.text_color)));
        }
        text(text_pos->x, text_pos->y, ustr);
    } else if (t.font_type == 2) {
        server_text(text_pos->x, text_pos->y, char_string);
    }
    return 0;
}

int text(float ox, float oy, const unsigned char *string)
{
    if (!string || !*string) return 0;
    const GKS_text_state &t = ts();
    const size_t len = std::strlen(reinterpret_cast<const char *>(string));
    const int width = font_units(t.text_expan * static_cast<float>(string_width(string, len)));
    int h = 0;
    if (t.horiz_align == GCENTER_HOR) h = -(width / 2);
    else if (t.horiz_align == GRIGHT_HOR) h = -width;
    const int v = vertical_offset(t.vert_align);

    const Dev dev = stroke_device();
    switch (dev) {
    case Dev::ps:
        gps_printf("%%%%TE:%f %f %s\n", ox, oy, reinterpret_cast<const char *>(string));
        gps_set_width(static_cast<int>(t.text_color), t.text_width);
        gps_set_color(static_cast<int>(t.text_color));
        gps_set_type(1);
        break;
    case Dev::hpgl:
        ghpgl_set_width(static_cast<int>(t.text_color), t.text_width);
        ghpgl_set_color(static_cast<int>(t.text_color));
        ghpgl_set_type(1);
        break;
    case Dev::cgm:
        gcgm_set_width(static_cast<int>(t.text_color), t.text_width);
        gcgm_set_color(static_cast<int>(t.text_color));
        gcgm_set_type(1);
        break;
    default: break;
    }

    const float k = t.text_height / 105.0f;
    const float blank = fixed_pitch() ? t.text_expan * cell_width()
                                      : t.text_expan * (100.0f * t.text_space + BLANK_WIDTH);
    StrokeWriter out(dev);
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = string[i];
        const int off = mod.font_index[c];
        if (off < 0) {
            if (c == ' ') h = font_units(static_cast<float>(h) + blank);
            continue;
        }
        if (dev != Dev::none) {
            out.begin_glyph();
            for (int j = off; mod.font_db[j] != 255; j += 2) {
                const int a = mod.font_db[j];
                const int gx = a >= 128 ? a - 128 : a;
                const int gy = mod.font_db[j + 1];
                const float u = k * (static_cast<float>(gx) * t.text_expan + static_cast<float>(h));
                const float w = k * static_cast<float>(gy + v);
                const float x = ox + t.upy * u + t.upx * w;
                const float y = oy - t.upx * u + t.upy * w;
                if (a >= 128) out.start(x, y);
                else out.next(x, y);
            }
            out.end_glyph();
        }
        const float advance = fixed_pitch() ? t.text_expan * cell_width()
                                            : t.text_expan * (mod.font_size[c] + 100.0f * t.text_space);
        h = font_units(static_cast<float>(h) + advance);
    }
    return 0;
}

// ---- Attributes ----

Gint gset_text_colr_ind(Gint text_colr_ind)
{
    text_colr_ind = gcolr_setter_index("gset_text_colr_ind", text_colr_ind);
    if (text_colr_ind == -2) return -1;
    GKS_text_state &t = ts();
    if (static_cast<Gint>(t.text_color) == text_colr_ind) return 0;
    t.text_color = static_cast<unsigned int>(text_colr_ind);
    if (is_text_meta()) {
        gmeta_printf("TE_CLR %d\n", text_colr_ind);
        return 0;
    }
    gnew_obj(56, text_colr_ind, 0, nullptr);
    if (x_target())
        XSetForeground(gks_ws().display, t.text_gc, static_cast<unsigned long>(gget_color_ind(text_colr_ind)));
    return 0;
}

Gint gset_text_width(Gfloat textwidth)
{
    if (textwidth < 0.0f) {
        gerr_printf("gset_text_width", "invalid text width: %f\n", textwidth);
        return -1;
    }
    GKS_text_state &t = ts();
    if (textwidth == t.text_width) return 0;
    if (gtype_is_PS() && textwidth == 0.0f) textwidth = 1.0f;
    t.text_width = textwidth;
    if (is_text_meta()) {
        gmeta_printf("TE_WDTH %f\n", textwidth);
        return 0;
    }
    record_float(61, textwidth);
    if (x_target()) {
        XGCValues values;
        values.line_width = static_cast<int>(textwidth);
        XChangeGC(gks_ws().display, t.text_gc, GCLineWidth, &values);
    }
    return 0;
}

Gint gset_char_ht(Gfloat char_ht)
{
    if (char_ht < 0.0f) {
        gerr_printf("gset_char_ht", "invalid character height: %f\n", char_ht);
        return -1;
    }
    GKS_text_state &t = ts();
    if (char_ht == t.text_height) return 0;
    t.text_height = char_ht;
    if (is_text_meta()) gmeta_printf("TE_HGHT %f\n", char_ht);
    else record_float(57, char_ht);
    return 0;
}

Gint gset_expan(Gfloat expansion)
{
    if (expansion < 0.0f) {
        gerr_printf("gset_expan", "invalid expansion factor: %f\n", expansion);
        return -1;
    }
    GKS_text_state &t = ts();
    if (expansion == t.text_expan) return 0;
    t.text_expan = expansion;
    if (is_text_meta()) gmeta_printf("TE_EXP %f\n", expansion);
    else record_float(55, expansion);
    return 0;
}

Gint gset_space(Gfloat space)
{
    GKS_text_state &t = ts();
    if (space == t.text_space) return 0;
    t.text_space = space;
    if (is_text_meta()) gmeta_printf("TE_SPC %f\n", space);
    else record_float(53, space);
    return 0;
}

Gint gset_char_space(Gfloat space)
{
    GKS_text_state &t = ts();
    if (space == t.text_char_space) return 0;
    t.text_char_space = space;
    if (is_text_meta()) gmeta_printf("TE_CSPC %f\n", space);
    else record_float(54, space);
    return 0;
}

Gint gset_char_up_vec(const Gpt *char_up_vec)
{
    if (!char_up_vec) return -1;
    GKS_text_state &t = ts();
    if (char_up_vec->x == t.upx && char_up_vec->y == t.upy) return 0;
    const float len = std::hypot(char_up_vec->x, char_up_vec->y);
    if (!(len > 0.0f) || !std::isfinite(len)) {
        gerr_printf("gset_char_up_vec", "invalid up vector: %f,%f\n", char_up_vec->x, char_up_vec->y);
        return -1;
    }
    t.upx = char_up_vec->x / len;
    t.upy = char_up_vec->y / len;
    if (is_text_meta()) gmeta_printf("TE_UP %f,%f\n", char_up_vec->x, char_up_vec->y);
    else gnew_obj(58, 1, sizeof(Gpt), char_up_vec);
    return 0;
}

Gint gset_text_align(const Gtext_align *text_align)
{
    if (!text_align) return -1;
    GKS_text_state &t = ts();
    if (text_align->hor == t.horiz_align && text_align->vert == t.vert_align) return 0;
    t.horiz_align = text_align->hor;
    t.vert_align = text_align->vert;
    if (is_text_meta()) gmeta_printf("TE_ALGN %d %d\n", t.horiz_align, t.vert_align);
    else gnew_obj(60, 1, sizeof(Gtext_align), text_align);
    return 0;
}

Gint gset_fontprec(const Gfontprec *fontprec)
{
    if (!fontprec) return -1;
    GKS_text_state &t = ts();
    const int id = fontprec->font;
    if (id == t.font_ind) return 0;
    if (is_text_meta()) {
        t.font_ind = id;
        gmeta_printf("TE_FNT %d %d\n", id, static_cast<int>(fontprec->prec));
        return 0;
    }
    // The id is checked before it is stored: a refused id leaves the current
    // font and its id as they were.
    if (mod.num_fonts > 0 && (id < 1 || id > mod.num_fonts)) {
        gerr_printf("gset_fontprec", "invalid font id: %d\n", id);
        return -1;
    }
    t.font_ind = id;
    gnew_obj(59, 1, sizeof(Gfontprec), fontprec);
    if (mod.num_fonts > 0) read_font(mod.fonts[id - 1].name);
    return 0;
}

Gint gset_text_path(Gtext_path) { return 0; }

Gint ginq_text_align(Gint *err, Gtext_align *text_align)
{
    if (err) *err = 0;
    if (text_align) {
        text_align->hor = static_cast<Gtext_hor>(ts().horiz_align);
        text_align->vert = static_cast<Gtext_ver>(ts().vert_align);
    }
    return 0;
}

// ---- Fonts ----

int gsetup_fonts()
{
    drop_server_font();
    mod.num_fonts = 0;
    GKS_text_state &t = ts();
    const char *list = t.font_list[0] ? t.font_list : nullptr;
    if (!list) {
        const char *res = RES_get("font_list");
        if (res && *res) list = res;
    }
    if (!list && gks_ws().display && gtype_is_WIN_PIX()) {
        const char *def = XGetDefault(gks_ws().display, gget_prog_name(), "font_list");
        if (def && *def) list = def;
    }
    read_font_list(list);
    if (mod.num_fonts == 0) return read_font(DEFAULT_FONT);
    if (t.font_ind < 1 || t.font_ind > mod.num_fonts) t.font_ind = 1;
    return read_font(mod.fonts[t.font_ind - 1].name);
}

int read_font(const char *name)
{
    if (!gchk_graphics()) return -1;
    clear_glyphs();
    GKS_ws &ws = gks_ws();
    if (!name) name = "";
    if (name[0] == '#') {
        XFontStruct *font = nullptr;
        if (gtype_is_WIN_PIX() && ws.display) font = XLoadQueryFont(ws.display, name + 1);
        if (!font) {
            ws.text.font_type = 0;
            MESS_print(192, "read_font: unable to load font: %s\n", name + 1);
            return -1;
        }
        free_server_font();
        mod.server_font = font;
        mod.server_display = ws.display;
        ws.text.font_info = font;
        if (ws.text.text_gc) XSetFont(ws.display, ws.text.text_gc, font->fid);
        ws.text.font_type = 2;
        return 0;
    }
    ws.text.font_type = 0;
    OpenFile file(name);
    std::string content;
    if (!file.f || !read_all(file.f, content) || !parse_font(content)) {
        clear_glyphs();
        MESS_print(192, "read_font: unable to load font file: %s\n", file.path[0] ? file.path : name);
        return -1;
    }
    ws.text.font_type = 1;
    return 0;
}

Gfont_id gget_font_index(const char *str)
{
    if (!str || !*str) return 1;
    if (std::isdigit(static_cast<unsigned char>(str[0]))) {
        const long n = std::strtol(str, nullptr, 10);
        return static_cast<Gfont_id>(std::min<long>(n, INT_MAX));
    }
    for (int i = 0; i < mod.num_fonts; ++i)
        if (stricmp(mod.fonts[i].abbr, str) == 0) return i + 1;
    return 1;
}

int gset_font_list(const char *list)
{
    GKS_text_state &t = ts();
    std::snprintf(t.font_list, sizeof t.font_list, "%s", list ? list : "");
    return 1;
}

int gset_font_drop(int ind)
{
    ts().drop_shadow = ind;
    return 0;
}

int gget_font_drop() { return ts().drop_shadow; }

int gset_font_drop_color(int ind)
{
    ts().drop_color = ind;
    return 0;
}

Gcolr_ind gget_text_colr() { return static_cast<Gcolr_ind>(ts().text_color); }

Gfloat gget_char_ht() { return ts().text_height; }

Gfloat gget_text_width(const Gchar *str)
{
    const GKS_text_state &t = ts();
    if (!str || t.font_type != 1) return 0.0f;
    const auto *s = reinterpret_cast<const unsigned char *>(str);
    const float units = t.text_expan * static_cast<float>(string_width(s, std::strlen(str)));
    return t.text_height / 105.0f * units;
}

Gfloat gget_text_middle()
{
    // Characters stand on the base line 35 font units above the bottom
    // and reach up to the cap line at 140.
    const GKS_text_state &t = ts();
    return t.text_height / 105.0f * (87.5f + static_cast<float>(vertical_offset(t.vert_align)));
}

Gint gget_text_box(const Gpt *pos, const Gchar *str, Glim *box)
{
    if (!pos || !str || !box) return -1;
    const GKS_text_state &t = ts();
    const float k = t.text_height / 105.0f;
    const size_t len = std::strlen(str);
    // Along the text (u) and up its characters (w), from the text point.
    float width = static_cast<float>(len) * t.text_height;
    float lo = 0.0f, hi = t.text_height;
    if (t.font_type == 1) {
        width = gget_text_width(str);
        // Characters stand on the base line 35 font units above the
        // bottom and reach up to the cap line at 140.
        const int v = vertical_offset(t.vert_align);
        lo = k * static_cast<float>(35 + v);
        hi = k * static_cast<float>(140 + v);
    } else {
        if (t.font_type == 2 && mod.server_font && x_target()) {
            // Server fonts are drawn in pixels: the pixel extent in world
            // units at the text point.
            float dx, dy;
            pixel_step(pos->x, pos->y, &dx, &dy);
            const int n = static_cast<int>(std::min<size_t>(len, INT_MAX / 2));
            width = std::fabs(dx) * static_cast<float>(XTextWidth(mod.server_font, str, n));
            const float asc = std::fabs(dy) * static_cast<float>(mod.server_font->ascent);
            hi = asc;
        }
        switch (t.vert_align) {
        case GTOP_VERT:
        case GCAP_VERT: lo = -hi, hi = 0.0f; break;
        case GHALF_VERT: lo = -hi / 2, hi /= 2; break;
        default: break;
        }
    }
    float u0 = 0.0f;
    if (t.horiz_align == GCENTER_HOR) u0 = -width / 2;
    else if (t.horiz_align == GRIGHT_HOR) u0 = -width;
    const float us[2] = {u0, u0 + width}, ws[2] = {lo, hi};
    box->x_min = box->y_min = HUGE_VALF;
    box->x_max = box->y_max = -HUGE_VALF;
    for (float u : us)
        for (float w : ws) {
            const float x = pos->x + t.upy * u + t.upx * w, y = pos->y - t.upx * u + t.upy * w;
            box->x_min = std::min(box->x_min, x);
            box->x_max = std::max(box->x_max, x);
            box->y_min = std::min(box->y_min, y);
            box->y_max = std::max(box->y_max, y);
        }
    return 0;
}

GC gget_text_gc() { return ts().text_gc; }

int ginit_text(Gint type)
{
    GKS_ws &ws = gks_ws();
    if ((type != 0 && type != 1) || !ws.display) return 0;
    if (type == 0) {
        if (!ws.base_window) return 0;
        ws.text.text_gc = XCreateGC(ws.display, ws.base_window, 0, nullptr);
        if (mod.server_font && mod.server_display == ws.display)
            XSetFont(ws.display, ws.text.text_gc, mod.server_font->fid);
    }
    GC gc = ws.text.text_gc;
    if (!gc) return 0;
    XRectangle rect;
    gget_xviewport(&rect);
    XSetClipRectangles(ws.display, gc, 0, 0, &rect, 1, Unsorted);
    XSetForeground(ws.display, gc, WhitePixel(ws.display, ws.screen));
    XSetBackground(ws.display, gc, BlackPixel(ws.display, ws.screen));
    XSetLineAttributes(ws.display, gc, 1, LineSolid, CapProjecting, JoinBevel);
    return 0;
}

int greset_text()
{
    GKS_text_state &t = ts();
    t.text_color = 1;
    t.text_width = 1.0f;
    t.text_height = 0.01f;
    t.text_expan = 1.0f;
    t.text_space = 0.25f;
    t.text_char_space = 0.0f;
    t.horiz_align = GNORMAL_HOR;
    t.vert_align = GNORMAL_VERT;
    t.upx = 0.0f;
    t.upy = 1.0f;
    t.font_ind = 1;
    return 0;
}
