// Colour bands: the band table built from a band list, a level file, the
// colour table's fill colours or 15 default colours, and the lookup of the
// band that holds a value.
#include "display/cont.h"
#include "display/cont_intern.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"

namespace {
constexpr int max_bands = CONT_MAX_BANDS;
constexpr int label_len = CONT_LABEL_LEN;
constexpr int line_len = 80;
// A level file is read up to this many bytes: its 256 entries of at most 80
// characters fit many times over, and what lies beyond is not read.
constexpr size_t max_file_bytes = 64 * 1024;
constexpr M_type level_error = 192;

constexpr const char *default_colors[] = {"Magenta", "LMagenta", "Blue",  "LBlue", "Cyan",
                                          "LCyan",   "Green",    "LGreen", "Brown", "Yellow",
                                          "Red",     "LRed",     "DGray", "LGray", "White"};

// A level file being read: its entries that give no band are counted and
// said in one message when the file is done, not one by one.  An image
// enhancement read as a band list has a dozen entries of its own kind
// ("c-30:#00b4ff", a temperature break), each of which would say a line.
struct LevelFileRead {
    bool active = false;
    int entries = 0;    // entries decoded
    int refused = 0;    // of them, entries that gave no band
    std::string first;  // the first refused entry
};
LevelFileRead lf;

// Counts an entry of the level file being read that gives no band; false
// outside a level file, where the caller says it.
bool counted_in_file(const std::string &item)
{
    if (!lf.active) return false;
    if (lf.refused++ == 0) lf.first = item;
    return true;
}

// True for the words that name no colour on purpose.
bool no_colour_word(const char *name)
{
    return !stricmp(name, "none") || !stricmp(name, "off") || !stricmp(name, "back") ||
           (name[0] == '-' && name[1] >= '0' && name[1] <= '9');
}

// Calls fn on each colour name of attribute text, in order, as
// ATTRIB_parse finds them: a first item without '=', and "co=" items (the
// name of a bare "co=" empty).
template <typename Fn>
void each_colour_name(const char *text, Fn fn)
{
    ParsedList items(text, ':');
    for (int i = 0; i < items.argc; ++i) {
        const char *it = items.argv[i];
        const char *name = nullptr;
        if (i == 0 && it[0] && !std::strchr(it, '=')) name = it;
        else if (strnicmp(it, "co=", 3) == 0) name = it + 3;
        if (name) fn(name);
    }
}

// The colour index that attribute text gives, found as ATTRIB_parse finds
// it (the last name counting; a name the table lacks leaves the colour
// before it) but without a word: -1 when the text gives none.
int quiet_colour(const char *text)
{
    int colour = -1;
    each_colour_name(text, [&](const char *name) {
        if (!*name) return;
        const int ind = CLR_get_ind(name);
        if (ind != -1 || no_colour_word(name)) colour = ind;
    });
    return colour;
}

// A band level at the start of `text`; false when it does not begin with a
// number (colour names such as "nan..." or "inf..." are not numbers here).
bool read_level(const char *text, float *level)
{
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (!std::isdigit(c) && c != '-' && c != '+' && c != '.') return false;
    char *end = nullptr;
    float v = std::strtof(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    *level = v;
    return true;
}

// True for an item that begins with a number that does not end at its
// first ':' or at its end ("5000x:red", "1.5.2"): a level that is no
// number is no level, and the item gives no band.
bool unreadable_level(const char *item)
{
    while (*item == ' ') ++item;
    const unsigned char c = static_cast<unsigned char>(item[0]);
    if (!std::isdigit(c) && c != '-' && c != '+' && c != '.') return false;
    char *end = nullptr;
    const float v = std::strtof(item, &end);
    if (end == item) return false;
    return !std::isfinite(v) || (*end != '\0' && *end != ':');
}

// The two ends of a colour run ("c1-c2") and whether each names a colour.
struct RunEnds {
    bool run = false;  // the item is a run: it holds a '-' after its first character
    std::string first, second;
    bool first_colour = false, second_colour = false;

    explicit RunEnds(const char *item)
    {
        while (*item == ' ') ++item;
        const char *dash = std::strchr(item, '-');
        if (!*item || item[0] == '-' || !dash) return;
        run = true;
        first.assign(item, dash);
        second = dash + 1;
        first_colour = quiet_colour(first.c_str()) >= 0;
        second_colour = quiet_colour(second.c_str()) >= 0;
    }
    // A run with an end that names no colour: it gives no band.
    bool refused() const { return run && !(first_colour && second_colour); }
    // Which ends name no colour, said in words.
    std::string colourless() const
    {
        if (!first_colour && !second_colour) return first + " and " + second + " name no colour";
        return (first_colour ? second : first) + " names no colour";
    }
};

// True for a list item that is a colour run ("c1-c2") with an end that
// names no colour: it gives no band.
bool refused_run(const char *item) { return RunEnds(item).refused(); }

// The first colour name of a list item that is no run and names colours
// of which none is in the table ("nosuch", "5000:nosuch", a '#' word of
// the wrong length) nor a word for no colour; "" for any other item.  Such
// an item gives no band: it names no colour of the table, and no colour it
// did not name is put in its place.
std::string unknown_colour(const char *item)
{
    // Without a colour table no name can be judged.
    if (CLR_get_num() == 0) return "";
    while (*item == ' ') ++item;
    if (RunEnds(item).run) return "";
    const char *text = item;
    float level = 0;
    if (const char *colon = std::strchr(item, ':'); colon && read_level(item, &level)) text = colon + 1;
    bool known = false;
    std::string first;
    each_colour_name(text, [&](const char *name) {
        if (!*name) return;
        if (CLR_get_ind(name) != -1 || no_colour_word(name)) known = true;
        else if (first.empty()) first = name;
    });
    return known ? "" : first;
}

bool names_unknown_colour(const char *item) { return !unknown_colour(item).empty(); }

// True for a list item that gives no band of its own colour.
bool gives_no_band(const char *item)
{
    return refused_run(item) || (!RunEnds(item).run && unreadable_level(item)) || names_unknown_colour(item);
}

// True when the one item of a list that holds a '-' names a level file: it
// is no colour run that gives bands, and it names a plain file along
// "file_path".  A path with a '-' in a folder's or the file's name is what
// the user means by it; a run such as "1-15" stays a run.
bool names_level_file(const char *item)
{
    if (!refused_run(item)) return false;
    char path[FILE_NAME_LEN] = "";
    if (!FILE_add_path(RES_get("file_path"), item, path)) return false;
    struct stat sb {};
    return ::stat(path, &sb) == 0 && S_ISREG(sb.st_mode);
}

// True when attribute text names a colour: a first item without '=' or a
// "co=" item.
bool names_colour(const char *text)
{
    bool named = false;
    each_colour_name(text, [&](const char *) { named = true; });
    return named;
}

// The colour of contour lines: "color_cont", else white (black on an
// inverse display).  A band whose colour name could not be judged (no
// colour table) takes it, so that its values stay visible over the map's
// background.
int line_colour()
{
    const char *plain = gget_inverse() ? "black" : "white";
    Gattribs ln;
    ATTRIB_init(&ln);
    ATTRIB_get("color_cont", plain, &ln);
    if (ln.color >= 0) return ln.color;
    const int ind = CLR_get_ind(plain);
    return ind >= 0 ? ind : 1;
}

void set_label(int band, const char *text, size_t len)
{
    CONT_state &st = CONT_st();
    len = std::min(len, static_cast<size_t>(label_len));
    std::memcpy(st.cont_label[band].data(), text, len);
    st.cont_label[band][len] = '\0';
}

// Next line of `text` from `*pos` on, without CR, LF and trailing blanks,
// cut to line_len characters; false at the end of the text.
bool next_line(const std::string &text, size_t *pos, std::string &line)
{
    line.clear();
    if (*pos >= text.size()) return false;
    size_t end = text.find('\n', *pos);
    if (end == std::string::npos) end = text.size();
    line.assign(text, *pos, std::min(end - *pos, static_cast<size_t>(line_len)));
    *pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return true;
}

// Decodes the entries of level file `name`.  The entries that give no band
// are left out and said in one message naming the file, its count of them
// and the first, whether or not the plot then uses the file's bands.  A
// file none of whose entries gives a band of a colour the table holds
// (words that name no colour, runs with such an end) is not decoded: its
// one message is kept for the plot, which says it where it draws as
// without the file.
void read_level_file(const std::string &text, const char *name)
{
    CONT_state &st = CONT_st();
    lf = LevelFileRead();
    size_t pos = 0;
    std::string line;
    bool usable = false;
    while (lf.entries < max_bands && next_line(text, &pos, line)) {
        if (line.empty() || line[0] == '@' || line[0] == '#') continue;
        ++lf.entries;
        if (!gives_no_band(line.c_str())) usable = true;
        else if (lf.refused++ == 0) lf.first = line;
    }
    if (!usable) {
        if (lf.entries > 0)
            st.list_note = "CONT_set_fill_colors: " + string_printable(name) + " is not a colour list the plot can use: " +
                           std::to_string(lf.refused) + " of its " + std::to_string(lf.entries) +
                           " entries give no band (the first: " + string_printable(lf.first) + ")\n";
        return;
    }
    lf = LevelFileRead();
    lf.active = true;
    pos = 0;
    while (st.items < max_bands && next_line(text, &pos, line)) {
        if (line.empty() || line[0] == '@' || line[0] == '#') continue;
        ++lf.entries;
        CONT_decode_fill_color(line.c_str());
    }
    lf.active = false;
    if (lf.refused > 0)
        MESS_print(level_error,
                   "CONT_set_fill_colors: %s: %d of its %d entries give no band and are left out (the first: %s)\n",
                   string_printable(name).c_str(), lf.refused, lf.entries, string_printable(lf.first).c_str());
}

// Levels of bands without one: spread linearly between the given levels;
// after the last given level they go on with the last gap (1 when only one
// level is given).
void fill_levels(int count)
{
    CONT_state &st = CONT_st();
    auto &lv = st.cont_value;
    int prev = 0;
    for (int i = 1; i < count; ++i) {
        if (lv[i] == MISSING_F) continue;
        for (int k = prev + 1; k < i; ++k) lv[k] = (k - prev) * (lv[i] - lv[prev]) / (i - prev) + lv[prev];
        prev = i;
    }
    float gap = 1;
    if (prev > 0) gap = lv[prev] - lv[prev - 1];
    for (int k = prev + 1; k < count; ++k) lv[k] = lv[k - 1] + gap;
}
}  // namespace

int CONT_fill_attrib_init(Gattribs *attrib)
{
    if (!attrib) return 0;
    attrib->width = attrib->height = attrib->expan = MISSING_F;
    attrib->style = attrib->fill_pat = attrib->font = MISSING;
    return 0;
}

int CONT_reset_fill_set()
{
    CONT_state &st = CONT_st();
    st.color_fill_set = 0;
    return 0;
}

int CONT_decode_fill_color(const char *str)
{
    CONT_state &st = CONT_st();
    if (!str) return 0;
    while (*str == ' ') ++str;
    std::string item(str);

    size_t dash = item.find('-');
    if (!item.empty() && item[0] != '-' && dash != std::string::npos) {
        // A run with an end that names no colour gives no band.  It is
        // found before the ends are parsed, so that the lookup does not say
        // that a default colour is used for an item that is left out.
        const RunEnds ends(item.c_str());
        if (ends.refused()) {
            if (!counted_in_file(item))
                MESS_print(level_error,
                           "CONT_decode_fill_color: Invalid colour range: %s: %s, the entry is left out\n",
                           string_printable(str).c_str(), string_printable(ends.colourless()).c_str());
            return 0;
        }
        Gattribs first, second;
        ATTRIB_init(&first);
        CONT_fill_attrib_init(&first);
        ATTRIB_parse(item.substr(0, dash).c_str(), &first);
        ATTRIB_init(&second);
        ATTRIB_parse(item.substr(dash + 1).c_str(), &second);
        int c1 = first.color, c2 = second.color;
        if (c1 < 0 || c2 < 0) {
            MESS_print(level_error, "CONT_decode_fill_color: Invalid colour range: %s: the entry is left out\n",
                       string_printable(str).c_str());
            return 0;
        }
        int step = c2 >= c1 ? 1 : -1;
        for (int c = c1; st.items < max_bands; c += step) {
            Gattribs band = first;
            band.color = c;
            st.fill_attrib[st.items] = band;
            st.cont_value[st.items] = MISSING_F;
            ++st.items;
            if (c == c2) break;
        }
        return 0;
    }

    if (st.items >= max_bands) return 0;
    if (unreadable_level(item.c_str())) {
        if (!counted_in_file(item))
            MESS_print(level_error, "CONT_decode_fill_color: Invalid level: %s: the entry is left out\n",
                       string_printable(str).c_str());
        return 0;
    }
    // An entry that names no colour of the table gives no band: drawn in a
    // colour it did not name (the line colour, the slot's old colour), its
    // values would look like data of another band.  It is found before the
    // attributes are parsed, so that the lookup does not say that a default
    // colour is used for an entry that is left out.
    if (const std::string name = unknown_colour(item.c_str()); !name.empty()) {
        if (!counted_in_file(item))
            MESS_print(level_error,
                       "CONT_decode_fill_color: Invalid colour: %s: %s names no colour, the entry is left out\n",
                       string_printable(str).c_str(), string_printable(name).c_str());
        return 0;
    }
    int band = st.items;
    float level = MISSING_F;
    bool has_level = read_level(item.c_str(), &level);
    Gattribs &attr = st.fill_attrib[band];
    CONT_fill_attrib_init(&attr);
    size_t colon = item.find(':');
    const bool labelled = has_level && colon != std::string::npos;
    if (labelled) set_label(band, item.c_str(), colon);
    const char *attr_text = labelled ? item.c_str() + colon + 1 : item.c_str();
    // A colour name the lookup does not take where no table could judge
    // it (none was read; said by the lookup) gets the line colour rather
    // than the colour the slot held before, which is the map's background
    // in a table never used.
    constexpr int unknown = -3;
    const int held = attr.color;
    attr.color = unknown;
    ATTRIB_parse(attr_text, &attr);
    if (attr.color == unknown) attr.color = names_colour(attr_text) ? line_colour() : held;
    size_t la = item.find(":la=");
    if (la != std::string::npos) {
        size_t start = la + 4;
        size_t end = item.find(':', start);
        set_label(band, item.c_str() + start, (end == std::string::npos ? item.size() : end) - start);
    }
    st.cont_value[band] = has_level ? level : MISSING_F;
    ++st.items;
    return 0;
}

int CONT_set_fill_colors(const char *string, int flag)
{
    CONT_state &st = CONT_st();
    if (st.color_fill_set) return -1;
    // Colour names are looked up in the colour table: read it now when no
    // plot has read it yet (a plot set up before its window opens).
    if (CLR_get_num() == 0) CLR_read_table(nullptr);

    std::string text = string ? string : "";
    if (flag == 0) {
        const char *res = RES_get("color_fill");
        if (res && *res && stricmp(res, "miss") != 0 && strnicmp(res, "def", 3) != 0) text = res;
    }

    ParsedList items;
    if (text.empty()) {
        int n = std::min(CLR_get_num_fill(), max_bands);
        if (n > 0) {
            for (int i = 0; i < n; ++i) {
                ATTRIB_init(&st.fill_attrib[i]);
                st.fill_attrib[i].color = i;
            }
            st.fill_attrib[n].color = -2;
            st.color_num = st.num_cont = n;
            st.cont_value[0] = MISSING_F;
            st.color_fill_set = 1;
            return -1;
        }
    } else if (parse_string(text.c_str(), ',', &items.argc, &items.argv) != 0) {
        items.argc = 0;
    }

    st.items = 0;
    st.color_fill_set = 1;
    st.list_note.clear();

    if (items.argc == 1 && (!std::strchr(items.argv[0], '-') || names_level_file(items.argv[0]))) {
        char path[FILE_NAME_LEN] = "";
        // Only a regular file is read, and only its first bytes: a FIFO or
        // a device would never end, a folder holds no lines.
        std::string content, why;
        bool readable = FILE_add_path(RES_get("file_path"), items.argv[0], path) &&
                        FILE_read_regular(path, max_file_bytes, &content, &why) == 0;
        // Level files are text: a NUL byte is found in an image or another
        // binary file, never in a list of levels.
        if (readable && content.find('\0') != std::string::npos) {
            readable = false;
            why = "it is no text file";
        }
        if (!readable) {
            // The plot is drawn as without the file, not with the bands of
            // the plot before (or none).
            MESS_print(level_error, "CONT_set_fill_colors: Unable to read contour level file: %s%s%s\n",
                       string_printable(path[0] ? path : items.argv[0]).c_str(), why.empty() ? "" : ": ",
                       why.c_str());
            st.color_fill_set = 0;
            CONT_set_fill_colors(nullptr, 1);
            return 0;
        }
        read_level_file(content, items.argv[0]);
        if (st.items == 0) {
            // Not one entry gives a band: no plot can use the file, and
            // each is drawn as without it.
            if (st.list_note.empty())
                st.list_note = "CONT_set_fill_colors: " + string_printable(items.argv[0]) +
                               " is not a colour list the plot can use: it has no entry\n";
            CONT_say_list_note();
            st.color_fill_set = 0;
            return CONT_set_fill_colors(nullptr, 1);
        }
    } else if (items.argc > 0) {
        // A list none of whose items gives a band (each a colour run with
        // an end that names no colour) can be used by no plot: it is said
        // once, and each plot is drawn as without it.
        int refused = 0, runs = 0;
        for (int i = 0; i < items.argc; ++i) {
            refused += gives_no_band(items.argv[i]);
            runs += refused_run(items.argv[i]);
        }
        if (refused == items.argc) {
            const RunEnds ends(items.argv[0]);
            if (items.argc == 1 && runs == 1 && !ends.first_colour && !ends.second_colour) {
                // Neither end names a colour: the item is the path of a
                // level file (a '-' in a folder's or the file's name),
                // and no such file is there to read.
                char path[FILE_NAME_LEN] = "";
                if (!FILE_add_path(RES_get("file_path"), items.argv[0], path))
                    std::snprintf(path, sizeof path, "%s", items.argv[0]);
                MESS_print(level_error,
                           "CONT_set_fill_colors: Unable to read contour level file: %s: the plot is drawn without it\n",
                           string_printable(path).c_str());
            } else if (items.argc == 1 && runs == 1) {
                MESS_print(level_error, "CONT_set_fill_colors: Invalid colour range: %s: the plot is drawn without it\n",
                           string_printable(items.argv[0]).c_str());
            } else
                MESS_print(level_error,
                           "CONT_set_fill_colors: %s is not a colour list the plot can use: %d of its %d entries give "
                           "no band (the first: %s)\n",
                           string_printable(text).c_str(), refused, items.argc,
                           string_printable(items.argv[0]).c_str());
            st.color_fill_set = 0;
            return CONT_set_fill_colors(nullptr, 1);
        }
        for (int i = 0; i < items.argc && st.items < max_bands; ++i) CONT_decode_fill_color(items.argv[i]);
    } else {
        // A built-in name the colour table lacks is a band without colour,
        // as it always was: no user named it.
        for (const char *name : default_colors) CONT_decode_fill_color(CLR_get_ind(name) == -1 ? "none" : name);
    }

    int count = st.items;
    st.fill_attrib[count].color = -2;
    st.cont_value[count] = MISSING_F;
    if (count > 0 && st.cont_value[0] != MISSING_F) fill_levels(count);
    st.color_num = st.num_cont = count;

    if (count > 0 && st.cont_value[0] != MISSING_F) {
        if (count > 1) st.intrvl = st.cont_value[1] - st.cont_value[0];
        st.grid_min = st.cont_value[0];
        st.grid_max = st.cont_value[count - 1];
    }
    return 0;
}

void CONT_say_list_note()
{
    CONT_state &st = CONT_st();
    if (st.list_note.empty()) return;
    MESS_print(level_error, "%s", st.list_note.c_str());
    st.list_note.clear();
}

void CONT_drop_list_levels()
{
    CONT_state &st = CONT_st();
    CONT_reset_values();
    for (auto &label : st.cont_label) label[0] = '\0';
    st.color_fill_set = 0;
    CONT_set_fill_colors(nullptr, 1);
}

int CONT_get_fill_attrib(float value, Gattribs *attrib)
{
    CONT_state &st = CONT_st();
    if (!attrib) return 0;
    int band = -1;
    bool outside = value == MISSING_F || std::isnan(value) || (st.min_cut != MISSING_F && value < st.min_cut) ||
                   (st.max_cut != MISSING_F && value > st.max_cut);
    if (st.cbase == MISSING_F) st.cbase = st.base;

    if (outside || st.color_num <= 0) {
        band = -1;
    } else if (st.cont_value[0] == MISSING_F) {
        // Cyclic bands need a positive interval; the 0.01 lets a value just
        // below a level count as the band that starts there.
        if (st.intrvl > 0) {
            double k = std::floor((static_cast<double>(value) - st.cbase) / st.intrvl + 0.01);
            if (std::isfinite(k)) {
                band = static_cast<int>(std::fmod(k, static_cast<double>(st.color_num)));
                if (band < 0) band += st.color_num;
            }
        }
    } else if (value >= st.cont_value[0]) {
        band = st.num_cont - 1;
        for (int i = 0; i < st.num_cont - 1; ++i) {
            if (st.cont_value[i] <= value && value < st.cont_value[i + 1]) {
                band = i;
                break;
            }
        }
    }

    if (band < 0) {
        ATTRIB_init(attrib);
        attrib->color = -1;
    } else {
        *attrib = st.fill_attrib[band];
    }
    return 0;
}

int CONT_get_fill_attrib_ind(int ind, Gattribs *attrib)
{
    if (!attrib) return 0;
    const CONT_state &st = CONT_st();
    // The table holds the bands and the end mark; any other index has no band.
    if (ind < 0 || ind > max_bands) {
        ATTRIB_init(attrib);
        attrib->color = -1;
        return 0;
    }
    *attrib = st.fill_attrib[ind];
    return 0;
}

int CONT_set_fill_attribs(const Gattribs *attrib)
{
    CONT_state &st = CONT_st();
    int count = 0;
    if (attrib)
        for (; count < max_bands && attrib[count].color >= -1; ++count) st.fill_attrib[count] = attrib[count];
    if (count == 0) {
        ATTRIB_init(&st.fill_attrib[0]);
        st.fill_attrib[0].color = 1;
        count = 1;
    }
    st.fill_attrib[count].color = -2;
    st.color_num = count;
    return 0;
}

int CONT_set_fill_pat(int type)
{
    CONT_st().fill_pat = type;
    return 0;
}

int CONT_get_fill_pat() { return CONT_st().fill_pat; }

int CONT_set_values(const float *values, int num)
{
    CONT_state &st = CONT_st();
    if (st.color_fill_set) return -1;
    int count = 0;
    if (values)
        for (; count < num && count < max_bands && values[count] != MISSING_F; ++count)
            st.cont_value[count] = values[count];
    st.cont_value[count] = MISSING_F;
    st.num_cont = count;
    if (count > 0) {
        if (count > 1) st.intrvl = values[1] - values[0];
        st.grid_min = values[0];
        st.grid_max = values[count - 1];
    }
    return 0;
}

int CONT_reset_values()
{
    CONT_state &st = CONT_st();
    if (!st.has_levels()) return 0;
    st.intrvl = st.grid_min = st.grid_max = MISSING_F;
    st.cont_value[0] = MISSING_F;
    return 0;
}

int CONT_get_values(float *values)
{
    const CONT_state &st = CONT_st();
    if (!st.has_levels()) return 0;
    const int n = std::clamp(st.num_cont, 0, max_bands);
    if (values) std::copy_n(st.cont_value.begin(), n, values);
    return n;
}

int CONT_get_num_cont() { return CONT_st().num_cont; }
