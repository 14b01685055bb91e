// Regions: the region file "zev.reg", the built-in regions, the region menu
// and its prompt, region items of domain texts and the station priority.
#include "core/region.h"

#include "core/files.h"
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/region_internal.h"

namespace {
// Row 0 is the way back, file regions take rows 1 to 19 and the ending row is at most 20, so 23
// rows leave room to spare.
constexpr int menu_rows = 23;
constexpr int max_file_regions = 19;

// Centre and grid spacing of a region; DOM_get_def_region uses `d` for both dx and dy. The missing
// centre of "var" is never used, because that entry asks the user instead.
struct Builtin {
    const char *abbr;
    const char *name;
    float clat, clon, d;
};
const Builtin builtins[] = {
    {"us", "Contiguous US", 39, -97, 2.3f}, {"ne", "New England", 42, -76, 0.9f},
    {"at", "Atlantic", 37, -82, 0.9f},      {"se", "Southeastern", 31, -88, 1.1f},
    {"mw", "Midwestern", 43, -93, 1.1f},    {"sp", "Southern Plains", 32.5f, -100, 1.2f},
    {"nw", "Northwestern", 44, -112, 1},    {"sw", "Southwestern", 37, -112, 1},
    {"var", "Variable", MISSING_F, MISSING_F, 1.2f}};

// The menu rows hold plain pointers into `names` and `abbrs` of the same object, so a copied State
// would still point into the first one.
struct State {
    std::array<MENU_item, menu_rows> menu{};
    std::array<std::array<char, 21>, menu_rows> names{};
    std::array<std::array<char, 6>, menu_rows> abbrs{};
    bool loaded_once = false;
    // One past the last row loaded: three regions give 4, a file without usable lines gives 1. 0
    // means that no region file has been read yet, which makes the callers try again.
    int num_regs = 0;
    // 0 makes DOM_prompt_region return at once.
    int prompt_region = 1;
    int priority = 3;
    int loc_prior = 4;

    State()
    {
        menu[0] = {"Return to previous menu", "back", 0, {1}};
        // The count 9 must match `builtins`, and the null name in row 10 marks the end of the
        // menu.
        for (int i = 0; i < 9; ++i) menu[i + 1] = {builtins[i].name, builtins[i].abbr, 1, {1}};
        menu[10] = {nullptr, nullptr, 0, {0}};
    }
};
State st;
const int reg_menu_type = 0;

using FilePtr = FILE_ptr;

// Gives an empty handle for a null or empty file name, a path that cannot be built, or a file that
// does not open; only the last prints a message.
FilePtr open_region_file(const char *file)
{
    char name[161];
    if (!file || !*file || !FILE_add_path(RES_get("file_path"), file, name) || !*name) return FilePtr();
    FilePtr f(FILE_open(name, "r"));
    if (!f) MESS_print(0x80000000, "Unable to open region file: %s\n", name);
    return f;
}

// Reads the next line of up to 500 characters; false at the end.
bool next_line(FILE *f, char *line)
{
    return fgetnline(f, line, 500) != EOF;
}
}  // namespace

// Loads the menu from row 1 on, replacing what was there. Returns 1 once the file is open, even
// when no line qualifies, and 0 otherwise.
int DOM_read_menu(const char *file)
{
    // The first call drops the built-in rows before the file is opened, so they are gone from the
    // menu even if the open fails.
    if (!st.loaded_once) {
        st.loaded_once = true;
        for (int i = 1; i <= max_file_regions; ++i) st.menu[i] = {nullptr, nullptr, 0, {0}};
    }
    FilePtr f = open_region_file(file);
    if (!f) return 0;
    int row = 1;
    char line[501];
    while (row <= max_file_regions && next_line(f.get(), line)) {
        if (line[0] == '#') continue;
        std::istringstream words(line);
        std::string abbr, name, flagtext;
        // A menu line needs three words: abbreviation, name and flag. Words split at blanks, so a
        // name of several words has to be joined with '_' in the file.
        if (!(words >> abbr >> name >> flagtext)) continue;
        char *end = nullptr;
        long flag = std::strtol(flagtext.c_str(), &end, 10);
        if (end == flagtext.c_str()) continue;
        // Flag 0 keeps a region out of the menu, yet DOM_search_file still finds it because it
        // skips over the flag's value.
        if (flag == 0) continue;
        // Fields are bounded: a longer abbreviation or name is cut.
        std::snprintf(st.abbrs[row].data(), 6, "%s", abbr.c_str());
        std::snprintf(st.names[row].data(), 21, "%s", name.c_str());
        fill_string(st.names[row].data(), '_', ' ');
        st.menu[row] = {st.names[row].data(), st.abbrs[row].data(), row, {static_cast<int>(flag)}};
        ++row;
    }
    st.num_regs = row;
    // Ends the menu after the last region; with 19 regions this is row 20.
    st.menu[row].name = nullptr;
    return 1;
}

// Copies the domain text of region `str` into `domstr`, which must hold 161 bytes. A null `str`
// takes the first entry that has a domain text.
int DOM_search_file(const char *file, const char *str, char *domstr)
{
    FilePtr f = open_region_file(file);
    if (!f) return 0;
    char line[501];
    while (next_line(f.get(), line)) {
        if (line[0] == '#') continue;
        char abbr[161], dom[161];
        int r = std::sscanf(line, "%160s %*s %*d %160s", abbr, dom);
        // sscanf gives -1 for a blank line, so a blank line ends the search with nothing found.
        if (r < 1) return 0;
        if (r == 1) {
            // A single word (or no flag number): the line is a bare domain text.
            std::snprintf(domstr, 161, "%s", abbr);
            return 1;
        }
        if (!str || stricmp(str, abbr) == 0) {
            std::snprintf(domstr, 161, "%s", dom);
            return 1;
        }
    }
    return 0;
}

// Lists regions straight from the file, so those with flag 0 appear too. The result is 0 whether
// or not the file opened.
int DOM_print_file(const char *file)
{
    FilePtr f = open_region_file(file);
    if (!f) return 0;
    MESS_print(15, " Abbr    Description\n");
    char line[501];
    while (next_line(f.get(), line)) {
        if (line[0] == '#') continue;
        char abbr[161], name[161];
        if (std::sscanf(line, "%160s %160s", abbr, name) == 2) MESS_print(15, "%-8s %-50s\n", abbr, name);
    }
    return 0;
}

// Fills a 25 by 17 grid with spacing 1.2 first, so a null or unknown region returns 0 but leaves
// those defaults in `domain`.
int DOM_get_def_region(const char *region, Domain *domain)
{
    DOM_init(domain);
    domain->proj = 1;
    domain->nx = 25;
    domain->ny = 17;
    domain->dx = domain->dy = 1.2f;
    if (!region) return 0;
    for (const Builtin &b : builtins) {
        if (stricmp(region, b.abbr) != 0) continue;
        if (std::strcmp(b.abbr, "var") == 0) {
            domain->clat = ZEV_promptf("Enter the central latitude: ");
            domain->clon = ZEV_promptf("Enter the central longitude: ");
        } else {
            domain->clat = b.clat;
            domain->clon = b.clon;
        }
        domain->dx = domain->dy = b.d;
        // Has to follow the centre, since for "var" the longitude is known only after the prompt.
        domain->plon = domain->clon;
        // The height in degrees sets the priority: "us" has 16 steps of 2.3, or 36.8, which gives
        // 2 before any "stat_prior" adjustment.
        DOM_set_base_prior(static_cast<float>(domain->ny - 1) * domain->dy);
        FLAG_set(5, 1);
        return 1;
    }
    return 0;
}

// Tries the forms in order: "id:", "fi:file", "file:region", then a bare word, looked up in
// "zev.reg" before the built-ins. A region in the file therefore hides a built-in with the same
// abbreviation.
bool region_item(const char *item, Domain *domain)
{
    DOM_init(domain);
    if (std::strncmp(item, "id:", 3) == 0) return false;
    char domstr[161];
    // Decodes into a temporary so that a region naming itself leaves `domain` as DOM_init set it.
    // A failed search is no error here and returns true with the fields missing.
    auto decode_found = [&](int found) {
        if (!found) return true;
        Domain tmp;
        DOM_decode(domstr, &tmp);
        if (domain_region_cycle()) return false;
        *domain = tmp;
        return true;
    };
    if (strnicmp(item, "fi:", 3) == 0) return decode_found(DOM_search_file(item + 3, nullptr, domstr));
    const char *colon = std::strchr(item, ':');
    if (colon) {
        std::string file(item, static_cast<size_t>(colon - item));
        // "file:" with nothing after the colon loads that file as the menu and sets no domain.
        if (!colon[1]) {
            DOM_read_menu(file.c_str());
            return true;
        }
        return decode_found(DOM_search_file(file.c_str(), colon + 1, domstr));
    }
    if (DOM_search_file("zev.reg", item, domstr)) return decode_found(1);
    if (DOM_get_def_region(item, domain)) return true;
    // Overrides the projection 1 left by DOM_get_def_region; DOM_prompt_region recognises an
    // unknown word by this -1.
    domain->proj = -1;
    return true;
}

// "plot_domain" counts only for flags 1, 3 and 4, and then comes before "region". Flag 4 also
// falls back on the first menu region. Returns 0 when no text is found, else the result of
// DOM_decode.
int DOM_get_region(Domain *domain, int flag)
{
    DOM_init(domain);
    const char *text = nullptr;
    const char *pd = RES_get("plot_domain");
    const char *reg = RES_get("region");
    if ((flag == 1 || flag == 3 || flag == 4) && pd && *pd)
        text = pd;
    else if (reg && *reg)
        text = reg;
    else if (flag == 4) {
        if (st.num_regs == 0) DOM_read_menu("zev.reg");
        if (st.menu[1].name) text = st.menu[1].abbr;
    }
    if (!text) return 0;
    return DOM_decode(text, domain);
}

int DOM_get_grid_domain(Domain *domain)
{
    DOM_init(domain);
    for (const char *res : {"grid_domain", "region", "plot_domain"}) {
        const char *text = RES_get(res);
        // The first resource with text decides, even if its text turns out to be invalid.
        if (text && *text) return DOM_decode(text, domain);
    }
    return 0;
}

// Asks the resources first, then takes the first menu region in batch mode or prompts the user.
// Only a result above 0 from a resource ends the call early.
int DOM_prompt_region(Domain *domain, int flag)
{
    if (st.prompt_region == 0) return 0;
    auto from_resource = [&](const char *res) -> int {
        const char *text = RES_get(res);
        if (!text || !*text) return 0;
        int r = DOM_decode(text, domain);
        if (r == -1) {
            MESS_print(48, "Invalid domain\n");
            ZEV_exit(43);
        }
        // Once a resource has been decoded, later calls return 0 without prompting.
        st.prompt_region = 0;
        return r;
    };
    if (flag == 1) {
        int r = from_resource("plot_domain");
        if (r > 0) return r;
    }
    int r = from_resource("region");
    if (r > 0) return r;
    if (st.num_regs == 0) DOM_read_menu("zev.reg");
    if (FLAG_batch()) {
        if (!st.menu[1].name) return MISSING;
        r = DOM_decode(st.menu[1].abbr, domain);
        if (r == -1) {
            MESS_print(48, "Invalid domain\n");
            ZEV_exit(43);
        }
        return r;
    }
    char answer[161];
    for (int attempt = 0; attempt < 5; ++attempt) {
        int choice = MENU_process("\n        Region Menu\n", st.menu.data(), reg_menu_type, "Enter the region: ",
                                  answer, MENU_EXIT | MENU_MAIN);
        // Tested before `choice`, so the listing does not depend on the value returned for this
        // word. It still uses up one of the five attempts.
        if (stricmp(answer, "list") == 0) {
            DOM_print_file("zev.reg");
            continue;
        }
        if (choice == -1) ZEV_exit(0);
        if (choice == 0) return 0;
        // Decodes the typed text rather than the chosen row, so a domain that is not in the menu
        // is accepted too.
        r = DOM_decode(answer, domain);
        // An unknown word decodes as a region of unknown projection: at the
        // prompt that is a misspelt answer, so ask again.
        if (r == -1 || domain->proj == -1) {
            MESS_print(192, "Invalid domain\n");
            continue;
        }
        return r;
    }
    return -1;
}

int DOM_set_prompt_region(int val)
{
    st.prompt_region = val;
    return 0;
}

const char *DOM_get_region_name(int region)
{
    // Rows past the loaded regions can hold a null name, so null is also a normal result within
    // the range.
    if (region < 0 || region >= menu_rows) return nullptr;
    return st.menu[region].name;
}

int DOM_set_base_prior(float size)
{
    // The limits are exclusive: 14.4 gives 3 and exactly 50 gives 2.
    int p = size > 50 ? 1 : size > 25 ? 2 : size > 12.5f ? 3 : size > 6.25f ? 4 : size > 3 ? 5 : 6;
    const char *adj = RES_get("stat_prior");
    if (adj && *adj) {
        // A sign and digit shift the value and a bare digit replaces it: from 3, "+1" gives 4 and
        // "5" gives 5. Just one digit is read.
        if ((adj[0] == '+' || adj[0] == '-') && adj[1] >= '0' && adj[1] <= '9')
            p += adj[0] == '+' ? adj[1] - '0' : -(adj[1] - '0');
        else if (adj[0] >= '0' && adj[0] <= '9')
            p = adj[0] - '0';
    }
    st.priority = p;
    return 0;
}

int DOM_set_prior(int prior)
{
    // Holds until the next DOM_set_base_prior, which a built-in region lookup also calls.
    st.priority = prior;
    return 0;
}
int DOM_get_prior() { return st.priority; }
int DOM_set_loc_prior(int prior)
{
    // Kept apart from `priority`; DOM_set_base_prior does not touch it.
    st.loc_prior = prior;
    return 0;
}
int DOM_get_loc_prior() { return st.loc_prior; }
