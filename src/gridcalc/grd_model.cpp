// Input grid files and model choice: which model's grid files a grid
// program reads, their file-name convention, the model text of output
// names, the grid model and grid format flags, and the piece layout of a
// model delivered as several files ("model.lup").
#include "gridcalc/grd_tool.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"

namespace {

// Models known by name: the grid model flag and the convention used when
// "model.lup" does not describe the model.
struct KnownModel {
    const char *name;
    int flag;
    const char *conv;
};
constexpr KnownModel known_models[] = {
    {"ngm", 2, "grib_ngm"},   {"ngme", 2, "grib_ngme"}, {"eta", 3, "grib_eta"},     {"ruc", 4, "grib_ruc"},
    {"lfm", 1, "grib_lfm"},   {"avn", 15, "grib_avn"},  {"mrf", 15, "grib_mrf"},    {"ecmwf", 20, "grib_ecmwf"},
    {"sww", 31, "grib_sww"},  {"sst", 32, "grib_sst"},  {"sca", 33, "grib_sca"}};

// Grid format flag values of the input words.
constexpr int FORMAT_ZEV = 3, FORMAT_CDF = 12, FORMAT_GRIB = 23;

// The words of "model.lup" in file order; a word beginning with '#' and the
// rest of its line are a comment.  Empty when the file cannot be opened.
bool read_model_file(std::vector<std::string> &words)
{
    char path[FILE_NAME_LEN];
    if (!FILE_add_path(RES_get("file_path"), "model.lup", path) || FILE_is_stdio(path) || path[0] == '|')
        return false;
    FILE_ptr f(FILE_open(path, "r"));
    if (!f) return false;
    std::string line;
    int c;
    auto flush = [&]() {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i >= line.size() || line[i] == '#') break;
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
            words.emplace_back(line, i, j - i);
            i = j;
        }
        line.clear();
    };
    while ((c = std::getc(f.get())) != EOF) {
        if (c == '\n')
            flush();
        else
            line += static_cast<char>(c);
    }
    flush();
    return true;
}

// Reads the layout NXxNY; 1 by 1 when it cannot be read.
void read_layout(const std::string &text, int &nx, int &ny)
{
    nx = ny = 1;
    int a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%dx%d", &a, &b) == 2 && a > 0 && b > 0) {
        nx = a;
        ny = b;
    }
}

// Fills the piece table of `model` from its piece list; returns the number
// of pieces kept.
int read_pieces(const std::string &model, const std::string &list, int nx, int type)
{
    GRD_state &st = grd_state();
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        pieces.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (pieces.size() > static_cast<size_t>(GRD_MAX_SPEC))
        MESS_print(GRD_ERROR, "GRD_in_file: Model %s has %d pieces, the first %d are used\n", model.c_str(),
                   static_cast<int>(pieces.size()), GRD_MAX_SPEC);
    int n = 0;
    for (const std::string &p : pieces) {
        if (n >= GRD_MAX_SPEC) break;
        GRD_spec &s = st.grid_spec[n];
        s.x = n % nx;
        s.y = n / nx;
        s.type = type;
        std::string name = p;
        const size_t hash = name.find('#');
        if (hash != std::string::npos) {
            s.type = std::atoi(name.c_str() + hash + 1);
            name.resize(hash);
        }
        if (name.size() >= sizeof s.name)
            MESS_print(GRD_ERROR, "GRD_in_file: Piece name too long, cut to %d characters: %s\n",
                       static_cast<int>(sizeof s.name - 1), name.c_str());
        strntcpy(s.name, name.c_str(), sizeof s.name - 1);
        ++n;
    }
    return n;
}

// The known model's flag and convention; another name keeps the flag and
// selects "grib_" and the name.
void select_known(const std::string &model)
{
    for (const KnownModel &m : known_models)
        if (stricmp(model.c_str(), m.name) == 0) {
            FLAG_set(FLAG_GRID_MODEL, m.flag);
            FILE_set_name(m.conv);
            return;
        }
    FILE_set_name(("grib_" + model).c_str());
}

}  // namespace

int grd_type_resource()
{
    const char *gt = RES_get("grid_type");
    if (!gt) return MISSING;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(gt, &end, 10);
    if (end == gt || errno == ERANGE || v < INT_MIN || v > INT_MAX) return MISSING;
    return static_cast<int>(v);
}

int grd_input_type() { return FLAG_get(FLAG_GRID_FORMAT) == FORMAT_GRIB ? GRD_GRIB : GRD_DETECT; }

int GRD_in_file()
{
    GRD_state &st = grd_state();
    std::string model = "ngm";
    std::vector<std::string> words;
    const bool have_file = read_model_file(words);
    // The first model of the file is the default model.
    if (have_file && !words.empty()) model = words[0];
    VAR_set_model_str(model.c_str());

    const int type = grd_type_resource();
    bool found = false;
    const char *asked = RES_get("model");
    if (asked && *asked) {
        model = asked;
        VAR_set_model_str(model.c_str());
        st.nspec = 0;
        for (size_t i = 0; have_file && i < words.size(); i += 3) {
            if (stricmp(words[i].c_str(), model.c_str()) != 0) continue;
            read_layout(i + 1 < words.size() ? words[i + 1] : "", st.nx, st.ny);
            st.nspec = read_pieces(model, i + 2 < words.size() ? words[i + 2] : "", st.nx, type);
            FILE_set_name(st.grid_spec[0].name);
            found = true;
            break;
        }
    }
    if (!found) select_known(model);

    RES_each_value("in_file", [&](const char *w) {
        if (strnicmp(w, "zev", 3) == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_ZEV);
        else if (strnicmp(w, "cdf", 3) == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_CDF);
        else if (stricmp(w, "grib") == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_GRIB);
        else {
            FILE_set_name(w);
            strntcpy(st.grid_spec[0].name, w, sizeof st.grid_spec[0].name - 1);
        }
    });
    RES_each_value("input", [&](const char *w) {
        if (stricmp(w, "zev") == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_ZEV);
        else if (stricmp(w, "cdf") == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_CDF);
        else if (stricmp(w, "grib") == 0)
            FLAG_set(FLAG_GRID_FORMAT, FORMAT_GRIB);
    });
    if (const char *num = RES_get("grid_num"); num && *num) FILE_set_ext_info(num);
    return 0;
}
