// Map lists and map passes: the plot's projection as drawing window, the
// default map list, "fi:" list files, region blocks, size guards and the
// item kinds (images, metafiles, point data, lat/lon lines, outline files).
#include "maps/map.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "display/raw_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_img.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_line.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/map_internal.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"
#include "zevgks.h"

namespace {

constexpr int kMapNameLen = 250;    // map list text, with its NUL
constexpr int kFormatLen = 40;      // default attribute text, with its NUL
constexpr size_t kWordMax = 79;     // longest word of a list file
constexpr size_t kBackMax = 9;      // longest background colour name
constexpr float kSizeDefault = 1000.0f;  // size bound of a region block without one

struct State {
    char map_name[kMapNameLen] = "";
    char format[kFormatLen] = "";
    float latln = 0.0f;
    float lonln = 0.0f;
    int dot = 0;
    int extra = 0;
    int over = 0;
    int reg_found = 0;
    int fill_cont = 0;
    int fill = 0;
    // Set while the places of the lat/lon labels are kept before the data
    // are drawn (MAP_reserve_labels): only "lalo" items are read, and
    // nothing is drawn.
    bool reserving = false;
};
State st;

bool is_map(int id) { return id >= 1 && id <= 9; }

const char *file_path() { return RES_get("file_path"); }

// Character height of lat/lon labels: a fraction of the map height.
float lalo_text_scale(int proj) { return is_map(proj) ? 0.018f * MAP_get_vert() : 0.015f; }

// A region block "[lat1,lat2,lon1,lon2(,size)]"; never draws.
void region_block(const char *p, const Domain &dom)
{
    if (st.reg_found == 2) {
        st.reg_found = -1;
        return;
    }
    float lat1 = 0, lat2 = 0, lon1 = 0, lon2 = 0, size = kSizeDefault;
    const int n = std::sscanf(p + 1, "%f,%f,%f,%f,%f", &lat1, &lat2, &lon1, &lon2, &size);
    if (n < 4) {
        st.reg_found = 2;
        return;
    }
    if (lat1 > lat2) std::swap(lat1, lat2);
    if (lon1 > lon2) std::swap(lon1, lon2);
    if (lat1 <= dom.clat && dom.clat <= lat2 && lon1 <= dom.clon && dom.clon <= lon2 && MAP_get_vert() <= size) {
        st.reg_found = 2;
    } else if (st.reg_found == 1) {
        st.reg_found = 0;
    }
}

// One size guard at *pp: `prefix`, numbers, ':'.  Moves *pp past the guard
// when present.  Returns 1 when the item passes, 0 when it is skipped (also
// for a guard without its number or its ':').
int size_guard(const char **pp, const char *prefix, int kind)
{
    const char *p = *pp;
    const size_t len = std::strlen(prefix);
    if (std::strncmp(p, prefix, len) != 0) return 1;
    const char *colon = std::strchr(p + len, ':');
    if (!colon) return 0;
    *pp = colon + 1;
    float n = 0, m = 0;
    const float size = MAP_get_vert();
    int got = 0;
    switch (kind) {
    case 0:  // "s+N:" / ">N:" one number: at least N
        if (std::sscanf(p + len, "%f", &n) != 1) return 0;
        return size < n ? 0 : 1;
    case 1:  // ">N<M:": at least N, at most M
        got = std::sscanf(p + len, "%f<%f", &n, &m);
        if (got < 1) return 0;
        return size < n || (got == 2 && size > m) ? 0 : 1;
    case 2:  // "s-N:": at most N
        if (std::sscanf(p + len, "%f", &n) != 1) return 0;
        return size > n ? 0 : 1;
    default:  // "<N>M:": at most N, at least M
        got = std::sscanf(p + len, "%f>%f", &n, &m);
        if (got < 1) return 0;
        return size > n || (got == 2 && size < m) ? 0 : 1;
    }
}

// "im:" and "if:" items: name, then optionally ":background:x:y".
int image_item(const char *p, bool page)
{
    std::string name(p);
    const char *rest = nullptr;
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        rest = p + colon;
        name.resize(colon);
    }
    std::string back;
    int x = 0, y = 0;
    if (rest) {
        const char *b = rest + 1;
        const char *e = std::strchr(b, ':');
        back.assign(b, e ? static_cast<size_t>(e - b) : std::strlen(b));
        if (back.size() > kBackMax) {
            MESS_print(192, "MAP_process: Background colour name too long: %s\n", back.c_str());
            return -1;
        }
        if (e && std::sscanf(e, ":%d:%d", &x, &y) < 1) x = 0;
    }
    char path[FILE_NAME_LEN];
    if (!FILE_add_path(RES_get("image_path"), name.c_str(), path)) return -1;
    PLT_mess("Map-image: %s", path);
    if (page) GPH_trans(1);
    goverlay_image_file(path, rest ? back.c_str() : nullptr, x, y);
    if (page) GPH_trans(2);
    return 0;
}

// "lalo" items: one separator, dlat, optionally ':' dlon, optionally ':'
// attributes.
int lalo_item(const char *p, const Domain &dom)
{
    float dlat = 5.0f, dlon = 0.0f;
    const char *rest = p + std::strlen(p);
    if (std::strlen(p) >= 5) {
        int n1 = -1, n2 = -1;
        const int got = std::sscanf(p + 5, "%f%n:%f%n", &dlat, &n1, &dlon, &n2);
        if (got <= 0) {
            dlat = 5.0f;
            rest = p + 5;
        } else {
            rest = p + 5 + (got == 2 ? n2 : n1);
        }
        if (got < 2) dlon = dlat;
    } else {
        dlon = dlat;
    }
    if (!st.reserving) PLT_mess("Map-lalo: %.1f,%.1f", dlat, dlon);
    Gattribs attr;
    ATTRIB_init(&attr);
    attr.style = 4;
    if (*rest == ':')
        ATTRIB_parse(rest + 1, &attr);
    else
        ATTRIB_get("color_line", "magenta:s4", &attr);
    GPH_line_attr(&attr);
    GPH_text_attr(&attr, lalo_text_scale(dom.proj));
    if (attr.color != -1) MAP_lines(dlat, dlon);
    return 0;
}

// A map outline file, optionally followed by ':' and attributes.
int map_file_item(const char *p)
{
    GPH_line_attr(nullptr);
    GPH_fill_attr(nullptr);
    PLT_mess("Map: %s", p);
    Gattribs attr;
    ATTRIB_init(&attr);
    attr.fill_pat = -9999;
    std::string name(p);
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        ATTRIB_parse(p + colon + 1, &attr);
        name.resize(colon);
    } else if (st.format[0]) {
        ATTRIB_parse(st.format, &attr);
    } else if (st.fill_cont) {
        ATTRIB_get("color_cmap", "black", &attr);
    } else {
        ATTRIB_get("color_map", "red", &attr);
    }
    GPH_line_attr(&attr);
    st.fill = attr.fill_pat != -9999;
    if (st.fill) GPH_fill_attr(&attr);

    char path[FILE_NAME_LEN];
    // An empty name would read standard input, a '|' name run a command:
    // neither is a map file.
    FILE *f = nullptr;
    if (!name.empty() && name[0] != '|' && FILE_add_path(file_path(), name.c_str(), path) && !FILE_is_stdio(path))
        f = FILE_open(path, "r");
    if (!f) {
        MESS_print(192, "MAP_process: Map file not found: %s\n", name.empty() || name[0] == '|' ? name.c_str() : path);
        return -1;
    }
    if (attr.color != -1) MAP_map(f);
    std::fclose(f);
    return 0;
}

// Reads the next blank-separated word of a list file into word; false at
// the end.  Words longer than kWordMax characters are reported and skipped.
bool next_word(FILE *f, const char *name, std::string &word)
{
    for (;;) {
        word.clear();
        int c;
        while ((c = std::getc(f)) != EOF && std::isspace(c)) {
        }
        if (c == EOF) return false;
        bool too_long = false;
        for (; c != EOF && !std::isspace(c); c = std::getc(f)) {
            if (word.size() < kWordMax)
                word.push_back(static_cast<char>(c));
            else
                too_long = true;
        }
        if (!too_long) return true;
        if (!st.reserving) MESS_print(192, "MAP_draw: Word too long in map list file %s: %s...\n", name, word.c_str());
    }
}

void list_file(const char *item)
{
    char path[FILE_NAME_LEN];
    FILE *f = nullptr;
    if (FILE_add_path(file_path(), item + 3, path) && !FILE_is_stdio(path) && path[0] != '|')
        f = FILE_open(path, "r");
    if (!f) {
        // Said once, when the map is drawn.
        if (!st.reserving) MESS_print(192, "MAP_draw: Unable to open map list file: %s\n", item + 3);
        return;
    }
    std::string word;
    while (next_word(f, path, word)) MAP_process(word.c_str());
    std::fclose(f);
}

}  // namespace

int map_get_fill() { return st.fill; }
bool map_reserving() { return st.reserving; }
int map_get_dot() { return st.dot; }
int map_get_extra() { return st.extra; }

void MAP_reset_lists() { st = State{}; }

int MAP_setup(Domain *domain)
{
    if (MAP_domain(domain) != 0) return -1;
    MAP_limits lim{};
    MAP_get_limits(&lim);
    const Glim win{lim.x_min, lim.x_max, lim.y_min, lim.y_max};
    gset_win(2, &win);
    gsel_norm_tran(2);
    return 0;
}

int MAP_get_window(Glim *wind)
{
    GPH_get_win(2, wind);
    return 0;
}

float MAP_get_vert()
{
    Glim w{};
    GPH_get_win(2, &w);
    return w.y_max - w.y_min;
}

float MAP_get_hor()
{
    Glim w{};
    GPH_get_win(2, &w);
    return w.x_max - w.x_min;
}

namespace {
// The items of the map list of pass `flag`, then the plot parameter's
// lat/lon lines.
void draw_lists(int flag)
{
    st.over = flag;
    GPH_trans(2);
    GPH_line_attr(nullptr);
    GPH_text_font(nullptr);
    const Domain dom = *MAP_get_domain(nullptr);

    const char *res = RES_get("map_file");
    if (res && *res) {
        std::snprintf(st.map_name, sizeof st.map_name, "%s", res);
    } else if (!st.map_name[0]) {
        const bool america = dom.clat > 25.0f && dom.clat < 80.0f && dom.clon > -160.0f && dom.clon < -65.0f &&
                             MAP_get_vert() < 75.0f;
        std::snprintf(st.map_name, sizeof st.map_name, "%s", america ? "zev.map" : "cont.map,country.map");
    }

    int argc = 0;
    char **argv = nullptr;
    if (parse_string(st.map_name, ',', &argc, &argv) == 0) {
        st.reg_found = 1;
        for (int i = 0; i < argc; ++i) {
            if (strnicmp(argv[i], "fi:", 3) == 0)
                list_file(argv[i]);
            else
                MAP_process(argv[i]);
        }
        free_parsed_array(argc, argv);
    }

    if (st.latln > 0.0f) {
        Gattribs attr;
        ATTRIB_init(&attr);
        const char *def = "red";
        if (is_map(dom.proj)) {
            attr.style = 4;
            def = "magenta:s4";
        }
        ATTRIB_get("color_line", def, &attr);
        GPH_line_attr(nullptr);
        GPH_line_attr(&attr);
        GPH_text_attr(&attr, lalo_text_scale(dom.proj));
        if (attr.color != -1) MAP_lines(st.latln, st.lonln);
    }
}

// The kernel's transformation and its text and line attributes, put back
// as they were when it goes.
class KeepAttributes {
public:
    KeepAttributes() : text_(gks_ws().text), line_(gks_ws().line)
    {
        Gint err = 0;
        ginq_cur_norm_tran_num(&err, &tran_);
    }
    ~KeepAttributes()
    {
        gsel_norm_tran(tran_);
        gset_text_colr_ind(static_cast<Gint>(text_.text_color));
        gset_text_width(text_.text_width);
        gset_char_ht(text_.text_height);
        gset_expan(text_.text_expan);
        gset_space(text_.text_space);
        const Gtext_align al{static_cast<Gtext_hor>(text_.horiz_align), static_cast<Gtext_ver>(text_.vert_align)};
        gset_text_align(&al);
        const Gpt up{text_.upx, text_.upy};
        gset_char_up_vec(&up);
        const Gfontprec fp{text_.font_ind, GSTROKE_PREC};
        gset_fontprec(&fp);
        gset_line_colr_ind(static_cast<Gint>(line_.line_color));
        gset_linetype(line_.line_type);
        gset_linewidth(line_.line_width);
    }
    KeepAttributes(const KeepAttributes &) = delete;
    KeepAttributes &operator=(const KeepAttributes &) = delete;

private:
    GKS_text_state text_;
    GKS_line_state line_;
    Gint tran_ = 2;
};
}  // namespace

int MAP_draw(int flag)
{
    if (!FLAG_getplot(8)) return 0;
    draw_lists(flag);
    return 0;
}

int MAP_reserve_labels()
{
    if (!FLAG_getplot(8)) return 0;
    const KeepAttributes keep;
    const int over = st.over;
    st.reserving = true;
    draw_lists(MAP_PASS_PLUS | MAP_PASS_PLAIN);
    st.reserving = false;
    st.over = over;
    return 0;
}

int MAP_process(const char *str)
{
    if (!str || !*str) return -1;
    const Domain dom = *MAP_get_domain(nullptr);

    const char *p = str;
    int bit = MAP_PASS_PLAIN;
    if (*p == '-') {
        bit = MAP_PASS_MINUS;
        ++p;
    } else if (*p == '+') {
        bit = MAP_PASS_PLUS;
        ++p;
    }
    if (!(st.over & bit)) return -1;

    if (*p == '[') {
        region_block(p, dom);
        return -1;
    }
    if (st.reg_found <= 0) return -1;

    if (!size_guard(&p, "s+", 0) || !size_guard(&p, ">", 1) || !size_guard(&p, "s-", 2) ||
        !size_guard(&p, "<", 3) || !size_guard(&p, "s+", 0) || !size_guard(&p, ">", 0))
        return -1;
    if (!*p) return -1;

    if (st.reserving) return strnicmp(p, "lalo", 4) == 0 ? lalo_item(p, dom) : -1;
    if (strnicmp(p, "im:", 3) == 0) return image_item(p + 3, false);
    if (strnicmp(p, "if:", 3) == 0) return image_item(p + 3, true);
    if (strnicmp(p, "mf:", 3) == 0) {
        PLT_mess("Map-metafile: %s", p + 3);
        gread_metafile(p + 3);
        return 0;
    }
    if (strnicmp(p, "rf:", 3) == 0) {
        char path[FILE_NAME_LEN];
        if (!FILE_add_path(file_path(), p + 3, path)) return -1;
        PLT_mess("Map-rawfile: %s", path);
        RAW_plot_file(path, 0);
        return 0;
    }
    if (strnicmp(p, "lalo", 4) == 0) return lalo_item(p, dom);
    return map_file_item(p);
}

int MAP_fill_cont(int value)
{
    st.fill_cont = value;
    return 0;
}

int MAP_latlon(float lat, float lon, int dt, int ex)
{
    st.latln = lat;
    st.lonln = lon;
    st.dot = dt > 0 ? dt : 0;
    st.extra = ex > 0 ? ex : 0;
    return 0;
}

int MAP_get_latlon(float *lat, float *lon)
{
    *lat = st.latln;
    *lon = st.lonln;
    return 0;
}

int MAP_get_latlon_marks(int *dt, int *ex)
{
    *dt = st.dot;
    *ex = st.extra;
    return 0;
}

int MAP_file(const char *file)
{
    std::snprintf(st.map_name, sizeof st.map_name, "%s", file ? file : "");
    return 0;
}

int MAP_set_format(const char *str)
{
    std::snprintf(st.format, sizeof st.format, "%s", str ? str : "");
    return 0;
}
