// Satellite display settings from resources: input type, file-name
// convention and the base date of the file sequence.
#include "satellite/sat_tool.h"

#include <cstring>
#include <string>

namespace {
struct State {
    Date base_date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
};
State st;

// Input types of global flag 14.
constexpr int SAT_area = 51;
constexpr int SAT_img = 50;
constexpr int SAT_awip = 53;
constexpr int SAT_awipz = 54;
constexpr int SAT_unisat = 55;
constexpr int SAT_tiff = 59;
constexpr int SAT_lrit = 60;
constexpr int FLAG_input_type = 14;

// The words of "input", each a whole word.
void input_word(const char *w)
{
    struct Row { const char *word; int type; const char *conv; };
    static const Row rows[] = {
        {"area", SAT_area, nullptr},   {"img", SAT_img, "sat_img"}, {"awipz", SAT_awipz, nullptr},
        {"awip", SAT_awip, nullptr},   {"unisat", SAT_unisat, nullptr},
        {"tiff", SAT_tiff, nullptr},   {"lrit", SAT_lrit, nullptr},
    };
    for (const Row &r : rows) {
        if (stricmp(w, r.word) == 0) {
            FLAG_set(FLAG_input_type, r.type);
            if (r.conv) FILE_set_name(r.conv);
            return;
        }
    }
}

// The items of "in_file": first match wins.
void in_file_item(const char *w)
{
    if (stricmp(w, "area") == 0) {
        FLAG_set(FLAG_input_type, SAT_area);
        return;
    }
    static const char *const convs[][2] = {
        {"vis", "sat_vis"}, {"ir", "sat_ir"}, {"wv", "sat_wv"}, {"img", "sat_img"}};
    for (const auto &c : convs) {
        if (stricmp(w, c[0]) == 0) {
            FILE_set_name(c[1]);
            return;
        }
    }
    // Prefixed types; a longer item names its convention after the fifth
    // character (awip:sat_vis).
    struct Row { const char *prefix; int n; int type; };
    static const Row rows[] = {
        {"awipz", 5, SAT_awipz}, {"awip", 4, SAT_awip}, {"unis", 4, SAT_unisat},
        {"tiff", 4, SAT_tiff},   {"lrit", 4, SAT_lrit},
    };
    for (const Row &r : rows) {
        if (strnicmp(w, r.prefix, r.n) == 0) {
            if (std::strlen(w) > 5) FILE_set_name(w + 5);
            FLAG_set(FLAG_input_type, r.type);
            return;
        }
    }
    FILE_set_name(w);
}

}  // namespace

int SAT_in_file()
{
    FILE_set_name("sat_vis");
    FLAG_set(FLAG_input_type, SAT_area);
    RES_each_value("input", input_word);
    RES_each_value("in_file", in_file_item);
    return 0;
}

int SAT_set_date(Date *datim)
{
    if (datim) st.base_date = *datim;
    else FILE_get_date(&st.base_date);
    return 0;
}

int SAT_get_date(Date *datim)
{
    if (datim) *datim = st.base_date;
    return 0;
}
