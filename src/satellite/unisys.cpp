// Unisys satellite image reader.
//
// A Unisys file is one raster of one-byte pixels, row after row, top row
// first, whose first bytes hold a short text header of blank-separated
// keyword words (size, description, time, projection and scan range),
// ended by the word "end".  The header bytes become zero pixels.
//
// The size the header claims is checked against the header itself: a
// raster that is empty, smaller than its own header or too large is
// refused with a message.  Pixels a short file does not supply are 0.
#include "satellite/unisys.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zevimg.h"
#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "graphics/img_tool.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kWarn = 192;
constexpr int kMaxWords = 30;
constexpr float kSpacing = 0.08f;   // 8 km in map-plane units of 100 km

// The scan range of the header words; NAN when not given.
struct Scan {
    float ssn = NAN, sln = NAN, esn = NAN, eln = NAN, sr = NAN;
    float lr = -1.0f;

    bool complete() const
    {
        return std::isfinite(ssn) && std::isfinite(sln) && std::isfinite(esn) && std::isfinite(eln) &&
               std::isfinite(sr);
    }
};

bool prefix(const char *word, const char *key) { return std::strncmp(word, key, std::strlen(key)) == 0; }

// Integer value of a text, clamped to the int range (0 for no digits).
int to_int(const char *s)
{
    errno = 0;
    const long long v = std::strtoll(s, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Real value of a text, clamped to the float range (0 for no number, "nan"
// included).
float to_float(const char *s)
{
    const double v = std::strtod(s, nullptr);
    if (std::isnan(v)) return 0.0f;
    if (v > 3.0e38) return 3.0e38f;
    if (v < -3.0e38) return -3.0e38f;
    return static_cast<float>(v);
}

// Applies one header word to the report; returns the items it matched.
int apply(const char *w, IMG_report *image, Scan &scan)
{
    Domain &d = image->domain;
    int items = 0;
    if (prefix(w, "id")) {
        const size_t n = strnlen(w + 2, sizeof image->info - 1);
        std::memcpy(image->info, w + 2, n);
        image->info[n] = '\0';
        ++items;
    }
    if (w[0] == 'x') {
        d.nx = image->width = image->bytes_line = to_int(w + 1);
        ++items;
    }
    if (w[0] == 'y') {
        d.ny = image->height = to_int(w + 1);
        ++items;
    }
    if (std::strcmp(w, "pl") == 0) {
        d.proj = 4;
        d.dx = d.dy = kSpacing;
        ++items;
    }
    struct Field {
        const char *key;
        float *to;
    };
    const Field fields[] = {
        {"lat", &d.clat},    {"lon", &d.clon},    {"ref1", &d.plat}, {"ref2", &d.plon}, {"ref3", &d.param[0]},
        {"ref4", &d.param[1]}, {"ssn", &scan.ssn}, {"sln", &scan.sln}, {"esn", &scan.esn}, {"eln", &scan.eln},
        {"sr", &scan.sr},    {"lr", &scan.lr},
    };
    for (const Field &f : fields) {
        if (prefix(w, f.key)) {
            *f.to = to_float(w + std::strlen(f.key));
            ++items;
        }
    }
    if (std::strcmp(w, "range") == 0) {
        d.dx = d.dy = kSpacing;
        ++items;
    }
    if (w[0] == 'f') {
        // The image time in seconds since 1970 from the fourth character.
        const long secs = std::strlen(w) > 3 ? to_int(w + 3) : 0;
        DATE_get_gmdate(&secs, &image->date);
        DATE_make_label(&image->date, image->datim);
        ++items;
    }
    return items;
}

}  // namespace

int SAT_read_Unisys(const char *filename, IMG_report *image)
{
    IMG_init(image);
    FILE_ptr file(FILE_open(filename, "r"));
    if (!file) {
        MESS_print(kWarn, "SAT_read_Unisys: Unable to open file:%s\n", filename);
        return -1;
    }
    FILE *f = file.get();
    image->source = 55;
    image->depth = image->bits_pixel = 8;
    Domain &d = image->domain;
    d.proj = 99;
    d.clat = d.clon = 0.0f;
    d.dx = d.dy = 1.0f;

    Scan scan;
    int items = 0;
    bool end = false;
    char word[501];
    for (int i = 0; i < kMaxWords && !end; ++i) {
        if (std::fscanf(f, "%500s", word) != 1) break;
        if (std::strcmp(word, "end") == 0) {
            end = true;
            continue;
        }
        items += apply(word, image, scan);
    }
    if (items < 3 && !end) {
        MESS_print(kWarn, "SAT_read_Unisys: Unable to determine image parameters\n");
        return -1;
    }

    const char *grid = RES_get("grid_domain");
    if (grid && *grid) {
        DOM_decode(grid, &d);
        // The raster takes the size of the requested domain.
        image->width = image->bytes_line = d.nx;
        image->height = d.ny;
    }

    IMG_check_domain(image, "SAT_read_Unisys");
    std::fgetc(f);
    const long header = std::ftell(f);
    const int64_t total = static_cast<int64_t>(d.nx) * d.ny;
    if (d.nx <= 0 || d.ny <= 0 || header < 0 || total < header || total > INT_MAX) {
        MESS_print(kWarn, "SAT_read_Unisys: Unable to determine image parameters\n");
        return -1;
    }

    // The whole file is the raster: one that holds less than half of it
    // is not a file cut short but a header that asks for more than the
    // file can give.
    if (!SAT_raster_fits("SAT_read_Unisys", total, SAT_file_size(f), 2)) return -1;
    if (SAT_image_alloc(image, d.nx, d.ny, d.nx) < 0) return -1;
    (void)std::fread(image->data + header, 1, static_cast<size_t>(total - header), f);

    if (scan.lr > 0.0f && scan.complete()) {
        const float lr2 = 2.0f * scan.lr;
        const float first_line = (scan.sln - 1.0f) * lr2;
        const float last_line = (scan.eln - 1.0f) * lr2;
        const float first_elem = (scan.ssn + 20.0f) * scan.sr;
        const float last_elem = (scan.esn + 20.0f) * scan.sr;
        AREA_set_res(first_line, first_elem, (last_line - first_line) / static_cast<float>(image->height),
                     (last_elem - first_elem) / static_cast<float>(image->width));
    }
    return 0;
}
