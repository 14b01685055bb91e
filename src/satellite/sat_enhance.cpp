// Colour enhancement of satellite images: colour entries from "color_fill"
// or enhancement files, the 256-entry pixel tables built once per frame,
// colouring an image through them (with ordered dithers and a fill
// pattern), the colour bar, and the infrared calibrations between pixel
// values and temperatures.
#include "satellite/sat_tool.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/colors.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_ps.h"
#include "graphics/gks_tool.h"
#include "maps/plt_tool.h"
#include "satellite/dither.h"
#include "satellite/sat_enhance_internal.h"
#include "satellite/sat_read.h"
#include "zevgks.h"
#include "zevimg.h"

namespace {
constexpr int max_entries = 256;
constexpr int shade = 1000;        // marker added to the colour of a shade entry
constexpr int ps_work_type = 4;    // PostScript work type of the plot driver
constexpr M_type level_error = 192;
constexpr M_type level_out1 = 0xF000;
constexpr M_type level_debug = 0x40000000;
constexpr int max_word = 79;       // longest word of an enhancement file
constexpr int name_len = 9;        // longest enhancement name
// An enhancement file is read up to this many bytes.  Its 256 words, each
// kept to 79 characters, with comments and blanks between them, fit many
// times over; what lies beyond is not read, as words past the 256th are not.
constexpr size_t max_file_bytes = 64 * 1024;
// Breaks are kept inside this range so that the interpolation of unset
// breaks cannot overflow; anything beyond 0 .. 256 acts the same anyway.
constexpr long max_break = 1000000;

struct Enhance {
    // Colour entries.
    std::array<int, max_entries + 1> sat_cut{};        // break of entry k, MISSING unset
    std::array<int, max_entries> color_fill_ind{};     // colour of entry k (+1000 shade)
    std::array<int, max_entries> dither_ind{};         // dither level of entry k
    std::array<int, max_entries> color_dith_ind{};     // second colour of entry k
    std::array<int, max_entries> color_ind{};          // device colour of entry k
    int color_max = 15;
    // Per pixel value.
    std::array<unsigned char, 256> sat_ind{};
    std::array<unsigned char, 256> sat_dither{};
    std::array<unsigned char, 256> sat_dith_ind{};
    std::array<int, 256> sat_color_ind{};
    int dither = 0;          // dither kind: 0 none, 3 or 5; kept for the run
    char enhance[name_len + 1] = "";
    int fill = 0;
    int color_ps = 0;        // PostScript output in colour
    bool built = false;        // a set-up has built the tables
    bool file_failed = false;  // the last set-up could not read its enhancement file
    bool stand_in = false;     // the tables are those without "color_fill", built in place of a file
    // Colour entries decoded since the entries were reset that give a
    // colour (or name none on purpose), and the first entry that gives none.
    int given = 0;
    std::string first_colourless;
    // The first entry decoded since then whose break is no number, and the
    // first that names a number the colour table does not hold: either
    // makes the enhancement one that cannot be read.
    std::string first_no_break;
    std::string first_outside_table;

    Enhance()
    {
        sat_cut.fill(MISSING);
        for (int k = 0; k < max_entries; ++k) color_fill_ind[k] = k + shade;
    }
};
Enhance st;

// Step 1 of the set-up: 16 default shades, no breaks, no levels.  The
// second colours and the dither kind stay as they are.
void reset_entries()
{
    st.color_max = 15;
    st.color_ps = gps_get_colorPS();
    st.enhance[0] = '\0';
    st.sat_cut.fill(MISSING);
    for (int k = 0; k < max_entries; ++k) {
        st.color_fill_ind[k] = k + shade;
        st.dither_ind[k] = 0;
    }
    st.given = 0;
    st.first_colourless.clear();
    st.first_no_break.clear();
    st.first_outside_table.clear();
}

// Step 3: without "color_fill" the colour table's fill colours, when it has
// any, else the 16 default shades of step 1.
void default_entries()
{
    int n = std::min(CLR_get_num_fill(), max_entries - 1);
    if (n > 0) {
        // The entry after the fill colours stays the shade of colour n.
        st.color_max = n;
        for (int k = 0; k < n; ++k) st.color_fill_ind[k] = k;
    }
}

void set_name(const char *text)
{
    std::snprintf(st.enhance, sizeof st.enhance, "%s", text);
}

// True for a plain decimal number filling the whole text: an optional
// sign, digits with at most one '.', an optional exponent.  No blanks, no
// hexadecimal ("0x10"), no "inf" or "nan", which strtof would take.
bool decimal_number(const char *text)
{
    const char *p = text;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    return *p == '\0';
}

// The coldest temperature a break may name, in degrees C: absolute zero.
constexpr double absolute_zero_c = -273.15;

// The break of an entry, the whole text before its ':': a pixel value (an
// integer, kept in range), or after a 'c' a temperature in degrees C.
// False when the text is no number or a number followed by other
// characters ("garbage", "x100", "c-30x", "", "10 ", "c 10", "c0x10"), or
// a temperature below absolute zero ("c-300"): no break, never 0.
bool read_break(const char *text, int *value)
{
    char *end = nullptr;
    if (text[0] == 'c') {
        if (!decimal_number(text + 1)) return false;
        const double t = std::strtod(text + 1, &end);
        if (!std::isfinite(t) || t < absolute_zero_c || t > FLT_MAX) return false;
        *value = SAT_ir_ind(static_cast<float>(t));
        return true;
    }
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    if (v > max_break) v = max_break;
    if (v < -max_break) v = -max_break;
    *value = static_cast<int>(v);
    return true;
}

int clamp_pixel(long v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

// Pixel index of a colour: the byte the image stores (the background, -1,
// becomes 255).
unsigned char pixel(int color) { return static_cast<unsigned char>(color); }

// True for a text CLR_get_ind takes as a colour, the words for no colour
// among them.
bool names_colour(const std::string &text)
{
    const char *t = text.c_str();
    return CLR_get_ind(t) != -1 || !stricmp(t, "none") || !stricmp(t, "off") || !stricmp(t, "back");
}

// True when the one item of "color_fill", which holds a '-', names an
// enhancement file all the same: it is no colour entry (no ':', no '%')
// and neither side of its first '-' names a colour, so it is no run.  A
// path with a '-' in a folder's or the file's name is what the user means
// by it; a run such as "1-15" stays a run.
bool names_file_with_dash(const char *item)
{
    const char *dash = std::strchr(item, '-');
    if (!dash || std::strpbrk(item, ":%")) return false;
    return !names_colour(std::string(item, dash)) && !names_colour(dash + 1);
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Next white-space separated word of `text` from `*pos` on, cut to
// max_word characters; false at the end of the text.
bool next_word(const std::string &text, size_t *pos, std::string &word)
{
    word.clear();
    size_t i = *pos;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size()) return false;
    const size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    word.assign(text, start, std::min(i - start, static_cast<size_t>(max_word)));
    *pos = i;
    return true;
}

// Decodes the colour entries of an enhancement file's text; returns their
// count.
int read_enhancement(const std::string &text)
{
    int num = 0;
    size_t pos = 0;
    std::string word;
    std::vector<char> buf;
    for (int w = 0; w < max_entries && next_word(text, &pos, word); ++w) {
        if (w == 0) {
            set_name(word.c_str() + (word[0] == '@' ? 1 : 0));
        } else if (word.compare(0, 6, "@label") == 0) {
            set_name(word.size() > 7 ? word.c_str() + 7 : "");
        } else if (word[0] != '@' && word[0] != '#') {
            buf.assign(word.begin(), word.end());
            buf.push_back('\0');
            SAT_decode_colors(buf.data(), &num);
        }
    }
    return num;
}

// Says that none of the `count` colour entries names a colour, and which
// was the first.
std::string none_names_a_colour(int count)
{
    const std::string first = string_printable(st.first_colourless);
    if (count == 1) return "its one colour entry names no colour: " + first;
    return "none of its " + std::to_string(count) + " colour entries names a colour (the first: " + first + ")";
}

// Why the decoded entries cannot be read, "" when they can: an entry
// whose break is no number (said first: it leaves the entries after it
// without their place), else an entry naming a number the colour table
// does not hold.
std::string unreadable_entry()
{
    if (!st.first_no_break.empty()) return "its entry names no break: " + string_printable(st.first_no_break);
    if (!st.first_outside_table.empty())
        return "its entry names no colour of the table: " + string_printable(st.first_outside_table);
    return "";
}

// The entries of the enhancement file `item` along "file_path" into the
// reset entries, their count in *num.  "" when it gives colours, else the
// message that says why it is no enhancement.
std::string entries_from_file(const char *item, int *num)
{
    const std::string head = "SAT_color_setup: Unable to read enhancement file: ";
    char path[FILE_NAME_LEN] = "";
    if (!FILE_add_path(RES_get("file_path"), item, path)) return head + string_printable(item) + "\n";
    const std::string shown = string_printable(path);
    std::string text, why;
    if (FILE_read_regular(path, max_file_bytes, &text, &why) != 0)
        return head + shown + (why.empty() ? "" : ": " + why) + "\n";
    // Enhancement files are text: a NUL byte is found in an image or
    // another binary file, never in a list of colours.
    if (text.find('\0') != std::string::npos) return head + shown + ": it is no text file\n";
    *num = read_enhancement(text);
    if (*num == 0) return head + shown + ": it holds no colour entry\n";
    if (const std::string why_not = unreadable_entry(); !why_not.empty()) return head + shown + ": " + why_not + "\n";
    if (st.given == 0) return head + shown + ": " + none_names_a_colour(*num) + "\n";
    return "";
}

// The colour entries of the items of "color_fill" into the reset entries,
// their count in *num.  "" when they give colours, else the message that
// says they give none.
std::string entries_from_list(char **items, int num_items, int *num)
{
    for (int i = 0; i < num_items && *num < max_entries; ++i) SAT_decode_colors(items[i], num);
    if (const std::string why_not = unreadable_entry(); !why_not.empty())
        return "SAT_color_setup: The enhancement of color_fill cannot be read: " + why_not + "\n";
    if (st.given > 0) return "";
    return "SAT_color_setup: The enhancement of color_fill gives no colour: " +
           none_names_a_colour(num_items) + "\n";
}

// Step 5: device colour of every entry by the plot's work type.
void device_colors()
{
    int work = PLT_get_work_type();
    for (int k = 0; k <= st.color_max; ++k) {
        int c = st.color_fill_ind[k];
        int base = c >= shade ? c % shade : c;
        int dev = base;
        if (work == ps_work_type && !st.color_ps && base >= 0) {
            float r, g, b;
            CLR_get_rgb(base, &r, &g, &b);
            dev = static_cast<int>(255.0 * (0.9 * r + g + 0.8 * b) / 2.7);
        }
        st.color_ind[k] = c >= shade ? dev + shade : dev;
    }
}

// Step 6: the first break defaults to 0, the end to 256, and every run of
// unset breaks is spread linearly between its neighbours.
void fill_breaks()
{
    auto &cut = st.sat_cut;
    if (cut[0] == MISSING) cut[0] = 0;
    cut[st.color_max + 1] = 256;
    for (int a = 1; a <= st.color_max;) {
        if (cut[a] != MISSING) {
            ++a;
            continue;
        }
        int b = a;
        while (cut[b] == MISSING) ++b;
        int lo = cut[a - 1], hi = cut[b];
        for (int k = a; k < b; ++k) cut[k] = lo + (hi - lo) * (k - a + 1) / (b - a + 1);
        a = b;
    }
}

// Step 7: the entry, colour, dither level and second colour of every pixel
// value.  The entry index moves forward over every entry whose break the
// value has reached, so breaks that repeat or go down skip the entries they
// empty instead of stalling the walk.
void pixel_tables()
{
    const auto &cut = st.sat_cut;
    int work = PLT_get_work_type();
    int j = 0;
    for (int v = 0; v < 256; ++v) {
        while (j < st.color_max && cut[j + 1] <= v) ++j;
        st.sat_dither[v] = 0;
        st.sat_dith_ind[v] = 0;
        if (v < cut[0]) {
            st.sat_ind[v] = pixel(st.color_ind[0] % shade);
            st.sat_color_ind[v] = 0;
            continue;
        }
        st.sat_color_ind[v] = j;
        int dev = st.color_ind[j] % shade;
        if (work != ps_work_type) {
            st.sat_ind[v] = pixel(dev);
            st.sat_dither[v] = static_cast<unsigned char>(st.dither_ind[j]);
            st.sat_dith_ind[v] = pixel(st.color_dith_ind[j]);
        } else if (st.color_ps) {
            st.sat_ind[v] = pixel(dev);
        } else if (j < st.color_max && st.color_ind[j] >= shade && st.color_ind[j + 1] >= shade &&
                   cut[j + 1] > cut[j]) {
            // Grey shades: interpolate across the bin.
            int g0 = st.color_ind[j] % shade, g1 = st.color_ind[j + 1] % shade;
            st.sat_ind[v] = pixel((g0 * (cut[j + 1] - v) + g1 * (v - cut[j])) / (cut[j + 1] - cut[j]));
        } else {
            st.sat_ind[v] = pixel(dev);
        }
    }
}

void trace_tables()
{
    if (!MESS_check(level_debug)) return;
    MESS_print(level_debug, "Table of color breakoff values\n");
    for (int k = 0; k <= st.color_max; ++k)
        MESS_print(level_debug, "BREAK: %d COLOR: %d\n", st.sat_cut[k], st.color_ind[k]);
    MESS_print(level_debug, "Table of color bin indicies for each sat pix value\n");
    std::string line;
    char item[32];
    for (int v = 0; v < 256; ++v) {
        if (v % 10 == 0) {
            std::snprintf(item, sizeof item, "%3d: ", v);
            line = item;
        }
        std::snprintf(item, sizeof item, "%3d:%3d ", st.sat_color_ind[v], st.sat_ind[v]);
        line += item;
        if (v % 10 == 9 || v == 255) MESS_print(level_debug, "%s\n", line.c_str());
    }
}
}  // namespace

namespace sat_enhance {
int ir_ind(int source, float temp)
{
    if (temp == MISSING_F || std::isnan(temp)) return MISSING;
    // Far outside any scene temperature the values are clamped anyway.
    double t = std::clamp(static_cast<double>(temp), -1e6, 1e6);
    long v;
    switch (source) {
    case 51:
    case 53:
        v = t < -30 ? static_cast<long>(145 - t) : static_cast<long>(-2 * t) + 114;
        break;
    case 55: {
        double k = t + 273.15;
        // At or below absolute zero the radiance vanishes: the coldest value.
        if (k <= 0) return 252;
        double c = (15.68 + 50789.3 / (std::exp(1344.3 / k) - 1)) / 4;
        v = c > 1e6 ? -1 : 255 - static_cast<long>(c);
        break;
    }
    default:
        return 0;
    }
    return clamp_pixel(v);
}

float ind_ir(int source, int val)
{
    if (val == MISSING) return MISSING_F;
    switch (source) {
    case 51:
    case 53:
        return val > 175 ? static_cast<float>(145 - val) : (114.0f - val) / 2;
    case 55: {
        double r = 4.0 * (255 - val);
        // Values of 252 and up lie below the radiance offset: no temperature.
        if (r <= 15.68) return MISSING_F;
        double k = 1344.3 / std::log(50789.3 / (r - 15.68) + 1);
        return static_cast<float>(k - 273.15);
    }
    default:
        return 0;
    }
}

void reset() { st = Enhance(); }
}  // namespace sat_enhance

int SAT_ir_ind(float temp) { return sat_enhance::ir_ind(SAT_get_imager_source(), temp); }

float SAT_ind_ir(int val) { return sat_enhance::ind_ir(SAT_get_imager_source(), val); }

int SAT_set_fill(int pat)
{
    st.fill = pat;
    return 0;
}

int SAT_decode_colors(char *str, int *ind)
{
    if (!str || !ind || *ind < 0 || *ind >= max_entries) return 0;
    while (*str == ' ' || *str == '\t') ++str;
    const std::string entry = str;
    // Counts the entry for the set-up's test that the enhancement gives a
    // colour at all.
    auto tally = [&entry](bool gives) {
        if (gives) ++st.given;
        else if (st.first_colourless.empty()) st.first_colourless = entry;
    };
    // A colour word read as a number the colour table does not hold ("60"
    // left by a cut, "29" that the table skips) or a '#' word of the wrong
    // length would be drawn in no colour the device has (black).
    auto outside_table = [&entry](const char *word) {
        if (!CLR_word_outside_table(word)) return false;
        if (st.first_outside_table.empty()) st.first_outside_table = entry;
        return true;
    };

    // A run of shades; a text beginning with 'c' is a temperature break.
    char *dash = std::strchr(str, '-');
    if (str[0] != 'c' && dash) {
        *dash = '\0';
        if (outside_table(str) || outside_table(dash + 1)) {
            tally(false);
            return 0;
        }
        int i = CLR_get_ind(str), j = CLR_get_ind(dash + 1);
        if (i < 0 || j < 0 || i > 255 || j > 255) {
            MESS_print(level_error, "SAT_decode_colors: Invalid colour range: %s-%s\n",
                       string_printable(str).c_str(), string_printable(dash + 1).c_str());
            tally(false);
            return 0;
        }
        int step = j > i ? 1 : -1;
        for (int c = i; *ind < max_entries; c += step) {
            st.color_fill_ind[*ind] = c + shade;
            ++*ind;
            if (c == j) break;
        }
        tally(true);
        return 0;
    }

    int k = *ind;
    char *color = str;
    if (char *colon = std::strchr(str, ':')) {
        *colon = '\0';
        int cut = MISSING;
        if (read_break(str, &cut)) st.sat_cut[k] = cut;
        else if (st.first_no_break.empty()) st.first_no_break = entry;
        color = colon + 1;
    }

    if (char *pct = std::strchr(color, '%')) {
        *pct = '\0';
        st.color_fill_ind[k] = CLR_get_ind(color);
        tally(names_colour(color));
        outside_table(color);
        char level = pct[1];
        if (st.dither == 0) {
            if (std::isdigit(static_cast<unsigned char>(level)))
                st.dither = 3;
            else if (std::islower(static_cast<unsigned char>(level)))
                st.dither = 5;
        }
        if (st.dither == 3)
            st.dither_ind[k] = std::clamp(level - '0', 0, 9);
        else if (st.dither == 5)
            st.dither_ind[k] = std::clamp(level - 'a', 0, 25);
        // Without a level character the second colour is empty.
        const char *second = level ? pct + 2 : pct + 1;
        st.color_dith_ind[k] = CLR_get_ind(second);
        outside_table(second);
    } else {
        st.color_fill_ind[k] = CLR_get_ind(color);
        tally(names_colour(color));
        outside_table(color);
    }
    ++*ind;
    return 0;
}

int SAT_color_setup()
{
    ParsedList items;
    RES_getvals("color_fill", &items.argc, &items.argv);
    int num_items = items.argv ? items.argc : 0;
    if (num_items == 1 && !items.argv[0][0]) num_items = 0;

    // A single item without '-' (or one that is neither a colour entry nor
    // a run) names an enhancement file.  A file that cannot be read, or
    // that is no enhancement (a folder, a FIFO, a device, an image, a file
    // of which no entry names a colour), and a list none of whose entries
    // names a colour, give no picture of their own: the image keeps the
    // enhancement of the picture before, or, before any (when every table
    // holds nothing to draw with), it is drawn as without "color_fill", and
    // so are the pictures after it while nothing better is given.  Either
    // way the set-up is marked as failed, for the run's exit status.
    const bool from_file =
        num_items == 1 && (!std::strchr(items.argv[0], '-') || names_file_with_dash(items.argv[0]));
    const Enhance before = st;
    st.file_failed = false;
    reset_entries();
    int num = 0;
    std::string refused;
    if (from_file)
        refused = entries_from_file(items.argv[0], &num);
    else if (num_items > 0)
        refused = entries_from_list(items.argv, num_items, &num);
    else
        default_entries();

    if (!refused.empty()) {
        MESS_print(level_error, "%s", refused.c_str());
        // What the refused entries set, the dither kind among them, is
        // undone.
        st = before;
        st.file_failed = true;
        if (before.built && !before.stand_in) {
            MESS_print(level_error, "SAT_color_setup: The image keeps the enhancement of the picture before\n");
            return 0;
        }
        MESS_print(level_error, "SAT_color_setup: The image is drawn without an enhancement\n");
        reset_entries();
        num = 0;
        default_entries();
    } else if (from_file) {
        MESS_print(level_out1, "Enhancement: %s\n", string_printable(st.enhance).c_str());
    }
    st.stand_in = st.file_failed;
    if (num > 0) st.color_max = num - 1;

    device_colors();
    fill_breaks();
    pixel_tables();
    trace_tables();
    st.built = true;
    return 0;
}

int SAT_color_file_failed() { return st.file_failed ? 1 : 0; }

int SAT_color_image(IMG_report *image)
{
    if (!image) return 0;

    // In grey PostScript the enhancement gives each pixel its grey level (0
    // black to 255 white), not a colour index: the image's colours are then
    // the grey ramp, so that the device, which writes an image's own
    // colours, shows each level as itself (the colour table would have
    // turned most levels into indices beyond it, drawn black).
    const bool grey_levels = PLT_get_work_type() == ps_work_type && !st.color_ps;
    int n = grey_levels ? 256 : std::clamp(CLR_get_num(), 0, 256);
    IMG_color *colors = nullptr;
    if (n > 0) {
        colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(n), sizeof(IMG_color)));
        if (!colors) {
            MESS_print(level_error, "SAT_color_image: Unable to allocate the colour table\n");
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            if (grey_levels) colors[i].r = colors[i].g = colors[i].b = (static_cast<float>(i) + 0.5f) / 255.0f;
            else CLR_get_rgb(i, &colors[i].r, &colors[i].g, &colors[i].b);
        }
    }
    std::free(image->colors);
    image->colors = colors;
    image->num_colors = n;
    unsigned char black = pixel(CLR_get_ind("black"));

    if (image->depth != 8 || !image->data || image->bytes_line <= 0 || image->height <= 0) return 0;

    // One 256-entry table per cell of the dither pattern (a single table
    // without dithered values), built once for the image.
    bool dithered = false;
    for (int v = 0; v < 256; ++v) dithered = dithered || st.sat_dither[v] != 0;
    int p = dithered && (st.dither == 3 || st.dither == 5) ? st.dither : 1;
    std::vector<std::array<unsigned char, 256>> lut(static_cast<size_t>(p * p));
    for (int x = 0; x < p; ++x)
        for (int y = 0; y < p; ++y)
            for (int v = 0; v < 256; ++v)
                lut[x * p + y][v] = DITHER_val(st.dither, st.sat_dither[v], x, y) ? st.sat_dith_ind[v] : st.sat_ind[v];

    // The fill pattern repeats every 8 pixels in both directions.
    bool mask[8][8];
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) mask[x][y] = st.fill == 0 || gfill_test(st.fill, x, y) != 0;

    const size_t stride = static_cast<size_t>(image->bytes_line);
    for (int y = 0; y < image->height; ++y) {
        unsigned char *row = image->data + static_cast<size_t>(y) * stride;
        int yp = y % p;
        int xp = 0;
        for (int x = 0; x < image->bytes_line; ++x) {
            unsigned char c = lut[xp * p + yp][row[x]];
            row[x] = mask[x & 7][y & 7] ? c : black;
            if (++xp == p) xp = 0;
        }
    }
    return 0;
}

int SAT_color_bar(int flag)
{
    Glim w, v;
    PLT_get_view(&w);
    GPH_get_view_size(&v);
    float h = std::min(w.y_min - v.y_min, 0.035f);
    if (h < 0.01f) return -1;

    Gattribs attr;
    ATTRIB_init(&attr);
    ATTRIB_get("color_text", "white", &attr);
    GPH_line_attr(&attr);
    GPH_trans(1);

    float xmin = w.x_min + 0.03f * (w.x_max - w.x_min);
    float xmax = (w.x_min + w.x_max) / 2;
    float ymax = w.y_min - 0.15f * h;
    float ymin = w.y_min - h;
    float step = (xmax - xmin) / 256;

    for (int i = 0; i < 256; ++i) {
        int c = st.color_fill_ind[st.sat_color_ind[i]];
        gset_fill_colr_ind(c >= shade ? c % shade : c);
        float x0 = xmin + i * step, x1 = xmin + (i + 1) * step;
        Gpt box[4] = {{x0, ymin}, {x1, ymin}, {x1, ymax}, {x0, ymax}};
        gfill_area(4, box);
    }

    if (flag == 1) {
        for (int t = 50; t >= -110; t -= 10) {
            int val = SAT_ir_ind(static_cast<float>(t));
            float x = xmin + val * step;
            float len = t % 50 == 0 ? 0.015f : 0.01f;
            GPH_line(x, ymax, x, ymax - len);
        }
    }
    for (int i = 0; i < 256; i += 16) {
        float x = xmin + i * step;
        GPH_line(x, ymin, x, ymin + 0.01f);
    }

    Glim outline = {xmin, xmax, ymin, ymax};
    GPH_border(&outline);
    GPH_trans(2);
    return 0;
}
