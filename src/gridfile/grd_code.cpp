// WMO GRID code files: fields sent as text groups on twelve fixed
// 5-degree latitude/longitude areas of 19 by 15 points.
//
// Positioning: GRD_getinfo notes where the first field begins (after the
// word "GRID" and the two groups that follow it).  A read of record n parses
// the field at that start, or from the current field (same n), the one
// after it (n + 1), or from the first field again (an earlier n), skipping
// the fields in between; the stream is then left at the field's start.  So
// a header read and a values read of one number see one field, the next
// number the next field, and the end of the file gives -1.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "gridfile/grd_format.h"

namespace {

constexpr M_type kError = 192;
constexpr int kNx = 19, kNy = 15;
constexpr float kStep = 5.0f;
constexpr int kProjLatLon = 2;
constexpr int kWindVar = 22, kWindU = 23, kWindV = 24;
constexpr int kWordMax = 63;

struct CodeState {
    int wind_dec = 0;        // consecutive wind fields read so far
    int wind_at_cur = 0;     // wind_dec before the current field
    long first_pos = 0;      // offset of the first field
};
// Each slot's own: files of several slots are read in turn.
std::array<CodeState, GRD_MAX_FILES> codes;

CodeState &code_of(int grd_fd) { return codes[static_cast<size_t>(grd_fd)]; }

struct Centre { float clat, clon; };
constexpr Centre kAreas[12] = {{55, -45}, {55, -135}, {55, 135}, {55, 45},   {0, -45},   {0, -135},
                               {0, 135},  {0, 45},    {-55, -45}, {-55, -135}, {-55, 135}, {-55, 45}};

// Reads one group; false at the end of the input.
bool word(FILE *f, char *w)
{
    return std::fscanf(f, "%63s", w) == 1;
}

// The number of `width` digits at position `at` (from 0) of a group; -9999
// when the group is too short or not a number there.
int digits_at(const char *w, int at, int width)
{
    if (static_cast<int>(std::strlen(w)) < at + 1) return MISSING;
    char buf[8] = "";
    std::snprintf(buf, sizeof buf, "%.*s", width, w + at);
    int v;
    return std::sscanf(buf, "%d", &v) == 1 ? v : MISSING;
}

struct Field {
    int area = 0;
    int sign_mode = 0;
    int ndigits = 0;
    float factor = 1, ref = 0;
    int year = -1, month = -1, day = -1, hour = -1;
};

// Reads one value of a row; false at the end of the input.
bool read_value(FILE *f, const Field &fd, int var, float *out)
{
    int sign = 0;
    if (fd.sign_mode == 1 && std::fscanf(f, "%1d", &sign) != 1) return false;
    const int width = fd.ndigits - (fd.sign_mode == 1 ? 1 : 0);
    int mag = 0;
    bool known = true;
    if (width == 3) known = std::fscanf(f, "%3d", &mag) == 1;
    else if (width == 4) known = std::fscanf(f, "%4d", &mag) == 1;
    else if (width == 5) known = std::fscanf(f, "%5d", &mag) == 1;
    else {
        // A digit count the code does not have: the group is passed over.
        char w[kWordMax + 1];
        if (!word(f, w)) return false;
        *out = MISSING;
        return true;
    }
    if (!known) return false;
    (void)std::fscanf(f, " ");
    if (sign == 1 || fd.sign_mode == 3) mag = -mag;
    if (var == kWindU || var == kWindV) {
        const double dir = (mag / 100) * M_PI / 180.0;
        const double speed = mag % 100;
        *out = static_cast<float>(var == kWindU ? -speed * std::sin(dir) : -speed * std::cos(dir));
    } else {
        *out = fd.ref + mag * fd.factor;
    }
    return true;
}

float factor_of(char c)
{
    switch (c) {
    case '1': return 0.1f;
    case '2': return 0.01f;
    case '3': return 0.001f;
    case '4': return 0.0001f;
    case '5': return 10.0f;
    case '6': return 100.0f;
    case '7': return 1000.0f;
    case '8': return 10000.0f;
    case '9': return 100000.0f;
    default: return 1.0f;
    }
}

// Parses the field at the stream position into `grd` (values into `vals`
// for a known area), counting wind fields in `walk`.  0, -1 when no field
// begins there, -2 when it is cut short.
int parse_field(int grd_fd, FILE *f, GRD_report *grd, std::vector<float> *vals, Field *fd, CodeState *walk)
{
    CodeState &code = *walk;
    char w[kWordMax + 1];
    if (!word(f, w)) return -1;
    grd->source = grd->model = digits_at(w, 0, 2);
    fd->area = digits_at(w, 2, 3);
    grd->type = fd->area + 70;
    grd->version = 1;
    grd->time = 0;
    grd->units[0] = '\0';
    auto cut = [&]() {
        MESS_print(kError, "GRD_read: GRID field cut short: %s\n", GRD_slot_name(grd_fd));
        return -2;
    };
    if (!word(f, w) || !word(f, w) || !word(f, w)) return cut();
    if (w[0] == '1') { grd->var = digits_at(w, 1, 2); if (!word(f, w)) return cut(); }
    if (w[0] == '2') { grd->level = digits_at(w, 1, 2) * 10; grd->ltype = 10; if (!word(f, w)) return cut(); }
    if (w[0] == '3') {
        grd->level = digits_at(w, 1, 2) * 10;
        grd->ltype = grd->level == 0 ? 12 : 13;
        if (!word(f, w)) return cut();
    }
    if (w[0] == '6') { fd->year = digits_at(w, 1, 2); fd->month = digits_at(w, 3, 2); if (!word(f, w)) return cut(); }
    if (w[0] == '7') { fd->day = digits_at(w, 1, 2); fd->hour = digits_at(w, 3, 2); if (!word(f, w)) return cut(); }
    if (w[0] == '8') { grd->time = digits_at(w, 2, 3); if (!word(f, w)) return cut(); }
    if (w[0] == '0' && !word(f, w)) return cut();
    // w is the group passed over before the value description.
    if (!word(f, w)) return cut();
    if (w[0] == '1') { fd->sign_mode = w[1] && w[2] && w[3] ? w[4] - '0' : 0; if (!word(f, w)) return cut(); }
    if (w[0] == '2') { fd->ndigits = w[1] - '0'; if (!word(f, w)) return cut(); }
    if (w[0] == '3') {
        fd->factor = factor_of(w[1]);
        if (std::fscanf(f, "%f", &fd->ref) != 1) return cut();
        if (grd->var == 4) fd->ref = -fd->ref;
        fd->ref *= fd->factor;
        if (!word(f, w)) return cut();
    }
    if (grd->var == kWindVar) {
        ++code.wind_dec;
        if (code.wind_dec == 1) grd->var = kWindU;
        else if (code.wind_dec == 2) grd->var = kWindV;
    } else {
        code.wind_dec = 0;
    }
    // w now tells whether the first row is constant.
    const bool known = fd->area >= 1 && fd->area <= 12;
    if (known) vals->assign(kNx * kNy, 0.0f);
    for (int r = 0; r < kNy; ++r) {
        const bool constant = w[0] == '9';
        char skip[kWordMax + 1];
        if (!word(f, skip)) return cut();
        // Areas 1 to 4 send the southernmost row first.
        const int row = fd->area >= 1 && fd->area <= 4 ? kNy - 1 - r : r;
        float v = 0;
        for (int x = 0; x < kNx; ++x) {
            if ((!constant || x == 0) && !read_value(f, *fd, grd->var, &v)) return cut();
            if (known) (*vals)[row * kNx + x] = v;
        }
        if (!word(f, w)) return cut();
    }
    return 0;
}

}  // namespace

void GRD_code_reset_wind(int grd_fd) { code_of(grd_fd).wind_dec = 0; }

void GRD_code_rewind(int grd_fd)
{
    CodeState &code = code_of(grd_fd);
    GRD_positions(grd_fd) = GRD_layer_pos{code.first_pos, -1};
    code.wind_dec = code.wind_at_cur = 0;
}

int GRD_code_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    CodeState &code = code_of(grd_fd);
    FILE *f = gf->file;
    if (!f) return -1;
    std::rewind(f);
    char w[kWordMax + 1];
    for (int i = 0; i < 3; ++i) {
        if (!word(f, w)) {
            MESS_print(kError, "GRD_getinfo: GRID file cut short: %s\n", GRD_slot_name(grd_fd));
            return -1;
        }
    }
    code.first_pos = std::ftell(f);
    info->grid_type = 0;
    if (word(f, w)) {
        for (char c : {'1', '2', '3'})
            if (w[0] == c && !word(f, w)) break;
        if (w[0] == '6') {
            info->date.year = digits_at(w, 1, 2);
            info->date.month = digits_at(w, 3, 2);
            if (word(f, w) && w[0] == '7') {
                info->date.day = digits_at(w, 1, 2);
                info->date.hour = digits_at(w, 3, 2);
            }
        } else if (w[0] == '7') {
            info->date.day = digits_at(w, 1, 2);
            info->date.hour = digits_at(w, 3, 2);
        }
    }
    DATE_make_label(&info->date, info->datim);
    GRD_slot_rewind(grd_fd, gf);
    GRD_layer_pos &pos = GRD_positions(grd_fd);
    pos.cur_pos = code.first_pos;
    pos.new_pos = -1;
    code.wind_dec = code.wind_at_cur = 0;
    return 0;
}

int GRD_code_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    CodeState &code = code_of(grd_fd);
    FILE *f = gf->file;
    if (!f) return -1;
    GRD_layer_pos &pos = GRD_positions(grd_fd);
    const int d = *grdnum;
    // The walk to record d is made on copies of the slot's place: a record
    // that is not in the file leaves the slot where it stood, so that the
    // same number asked again is refused again, not taken for the field the
    // slot stands at.
    CodeState walk = code;
    GRD_layer_pos at = pos;
    int num = gf->num;
    long start;
    if (d <= 0 || d < num) {
        start = walk.first_pos;
        num = 0;
        walk.wind_dec = walk.wind_at_cur = 0;
    } else if (d == num) {
        start = at.cur_pos;
        walk.wind_dec = walk.wind_at_cur;
    } else {
        if (at.new_pos < 0) {
            // The end of the current field is not known yet: parse it.
            GRD_report scratch = *grd;
            scratch.grid = nullptr;
            std::vector<float> vals;
            Field fd;
            std::fseek(f, at.cur_pos, SEEK_SET);
            walk.wind_dec = walk.wind_at_cur;
            if (parse_field(grd_fd, f, &scratch, &vals, &fd, &walk) != 0) return -1;
            at.new_pos = std::ftell(f);
        }
        start = at.new_pos;
        ++num;
    }
    std::vector<float> vals;
    Field fd;
    for (;;) {
        if (std::fseek(f, start, SEEK_SET) != 0) return -1;
        walk.wind_at_cur = walk.wind_dec;
        vals.clear();
        fd = Field{};
        if (parse_field(grd_fd, f, grd, &vals, &fd, &walk) != 0) return -1;
        at.cur_pos = start;
        at.new_pos = std::ftell(f);
        if (num >= d) break;
        start = at.new_pos;
        ++num;
    }
    code = walk;
    pos = at;
    gf->num = num;
    std::fseek(f, pos.cur_pos, SEEK_SET);
    if (rep_type == 1 || rep_type == 2) return 0;

    std::time_t base = 0;
    if (fd.year >= 0 && fd.month >= 1 && fd.day >= 0 && fd.hour >= 0) {
        struct tm t {};
        t.tm_year = fd.year < 50 ? fd.year + 100 : fd.year;
        t.tm_mon = fd.month - 1;
        t.tm_mday = fd.day;
        t.tm_hour = fd.hour;
        base = static_cast<std::time_t>(DATE_num_sec_tm(&t));
    }
    char buf[256] = "";
    VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, buf);
    std::snprintf(grd->info, sizeof grd->info, "%.69s", buf);
    // Forecast labels run to 80 characters plus the model name.
    char label[256] = "";
    if (DATE_make_label_for(grd->time, grd->model, base, label) != 0) label[0] = '\0';
    std::snprintf(grd->datim, sizeof grd->datim, "%.49s", label);

    DOM_init(&grd->domain);
    grd->domain.proj = kProjLatLon;
    grd->domain.nx = kNx;
    grd->domain.ny = kNy;
    grd->domain.dx = grd->domain.dy = kStep;
    std::free(grd->grid);
    grd->grid = nullptr;
    if (fd.area < 1 || fd.area > 12) {
        MESS_print(kError, "GRD_read: Unknown GRID area %d\n", fd.area);
        return -1;
    }
    grd->domain.clat = kAreas[fd.area - 1].clat;
    grd->domain.clon = kAreas[fd.area - 1].clon;
    if (!GRD_alloc(grd)) return -1;
    std::copy(vals.begin(), vals.end(), grd->grid);
    *grdnum = gf->num;
    return 0;
}
