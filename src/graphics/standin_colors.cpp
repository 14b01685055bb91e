// Stand-in for the colour table and attribute texts until the kernel lands:
// a fixed table of eight colour names and the common attribute items.
#include "graphics/colors.h"

#include <cstdlib>
#include <cstring>
#include "core/resrc.h"
#include "core/string.h"

namespace {
const char *const kNames[] = {"black", "white", "red", "green", "blue", "yellow", "magenta", "cyan"};
}  // namespace

// Gives 0 to 7 for a table name in either case, -2 for "end" and -1 for a null, empty or unknown
// name.
Gint CLR_get_ind(const char *name)
{
    if (!name || !*name) return -1;
    if (stricmp(name, "end") == 0) return -2;
    // The bound must stay equal to the number of entries in kNames.
    for (int i = 0; i < 8; ++i)
        if (stricmp(name, kNames[i]) == 0) return i;
    // A leading digit makes the text an index, not limited to the table: "12" gives 12.
    if (*name >= '0' && *name <= '9') return std::atoi(name);
    return -1;
}

int ATTRIB_init(Gattribs *attrib)
{
    *attrib = {-9999, -9999.0f, -9999.0f, -9999.0f, -9999, -9999, -9999};
    return 0;
}

// Writes just the fields named in str, so parsing a second text into the same bundle layers it
// over the first.
int ATTRIB_parse(const char *str, Gattribs *attrib)
{
    int argc = 0;
    char **argv = nullptr;
    if (!str || parse_string(str, ':', &argc, &argv) != 0) return 0;
    for (int i = 0; i < argc; ++i) {
        const char *it = argv[i];
        // A first item without '=' is a colour even if it looks like a short form: "w2" sets the
        // width only from the second item on.
        if (i == 0 && *it && !std::strchr(it, '=')) {
            attrib->color = CLR_get_ind(it);
            continue;
        }
        // The keyed forms must be tested before the single letters, or "wi=2" would be caught by
        // 'w' and read as a width of 0.
        if (strnicmp(it, "co=", 3) == 0) attrib->color = CLR_get_ind(it + 3);
        else if (strnicmp(it, "wi=", 3) == 0) attrib->width = static_cast<float>(std::atof(it + 3));
        else if (strnicmp(it, "st=", 3) == 0) attrib->style = std::atoi(it + 3);
        else if (strnicmp(it, "fi=", 3) == 0 || strnicmp(it, "fp=", 3) == 0) attrib->fill_pat = std::atoi(it + 3);
        else if (strnicmp(it, "sc=", 3) == 0 || strnicmp(it, "hi=", 3) == 0)
            attrib->height = static_cast<float>(std::atof(it + 3));
        else if (*it == 'w') attrib->width = static_cast<float>(std::atof(it + 1));
        else if (*it == 's') attrib->style = std::atoi(it + 1);
        else if (*it == 'f') attrib->fill_pat = it[1] == 'M' ? -9999 : std::atoi(it + 1);
        else if (*it == 'h') attrib->height = static_cast<float>(std::atof(it + 1));
    }
    free_parsed_array(argc, argv);
    return 0;
}

// The default is parsed first, so the resource overrides it item by item: "blue:w2" with a
// resource "red" ends as red with width 2. Returns 1 only when the resource exists.
int ATTRIB_get(const char *resrc, const char *def, Gattribs *attrib)
{
    ATTRIB_parse(def, attrib);
    const char *val = RES_get(resrc);
    if (!val) return 0;
    ATTRIB_parse(val, attrib);
    return 1;
}
