// GVAR orbit and attitude (O&A) records: the 1712-byte block of orbit and
// attitude parameters that accompanies GVAR imagery, its numbers in Gould
// (IBM-style, base 16) floating point, big-endian.  A record read here is
// installed as the GVAR navigation of the imager with the series applied.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/tools.h"
#include "satellite/nav_gvar.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kError = 192;

// Layout of a record, byte offsets from its start.
constexpr size_t kRecordBytes = 1712;
constexpr size_t kImageTime = 120;   // BCD time code, 2 words
constexpr size_t kType = 368;        // 4 characters
constexpr size_t kRef = 384;         // reflon, refdis, reflat, refyaw, ratrol, ratptc, ratyaw
constexpr size_t kEpoch = 412;       // BCD time code, 2 words
constexpr size_t kImc = 420;         // edtime, imcrol, imcptc, imcyaw
constexpr size_t kLdr = 436;         // 13 longitude coefficients
constexpr size_t kRddr = 488;        // 11 radial distance coefficients
constexpr size_t kDgl = 532;         // 9 latitude coefficients
constexpr size_t kDoy = 568;         // 9 orbit yaw coefficients
constexpr size_t kSolinc = 604;
constexpr size_t kExptim = 608;
constexpr size_t kSeries = 612;      // roll, pitch, yaw, roll and pitch misalignment
constexpr size_t kSeriesBytes = 220;

// Nadir position the imager's bounds take unless "GVARCON" says otherwise.
constexpr int kNadirNsCycle = 4;
constexpr int kNadirNsInc = 3487;
constexpr int kNadirEwCycle = 2;
constexpr int kNadirEwInc = 3068;

uint32_t be32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

int int_at(const unsigned char *p) { return static_cast<int>(be32(p)); }
float gould_at(const unsigned char *p) { return gould_float(int_at(p)); }

// `n` consecutive Gould numbers.
void goulds_at(const unsigned char *p, float *out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = gould_at(p + 4 * i);
}

// One attitude series; counts beyond the record's room are clamped.
void decode_series(const unsigned char *p, ang_wds *w)
{
    goulds_at(p, w->expn, 3);
    w->nsinus = std::clamp(int_at(p + 12), 0, 15);
    goulds_at(p + 16, w->sinus, 30);
    w->nmsin = std::clamp(int_at(p + 136), 0, 4);
    for (int k = 0; k < 4; ++k) {
        const unsigned char *g = p + 140 + 20 * k;
        w->msin[k].ord = int_at(g);
        w->msin[k].mord = int_at(g + 4);
        goulds_at(g + 8, w->msin[k].sinus, 3);
    }
}

// The "GVARCON" text "N,E": the north-south and east-west nadir increments.
bool parse_nadir(const char *text, int *ns, int *ew)
{
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return false;
    const char *second = end + 1;
    long e = std::strtol(second, &end, 10);
    if (end == second || errno != 0 || e < INT32_MIN || e > INT32_MAX) return false;
    *ns = static_cast<int>(n);
    *ew = static_cast<int>(e);
    return true;
}

}  // namespace

float gould_float(int i)
{
    // The magnitude of a two's complement word, taken without overflow for
    // the most negative one.
    const uint32_t u = static_cast<uint32_t>(i);
    const uint32_t m = i < 0 ? 0u - u : u;
    const int exponent = static_cast<int>((m >> 24) & 0x7Fu) - 64;
    const float value = std::ldexp(static_cast<float>(m & 0xFFFFFFu), 4 * exponent - 24);
    return i < 0 ? -value : value;
}

int fread_gould_float(float *f, FILE *ifile)
{
    unsigned char word[4];
    if (!f || !ifile || fread_long_swap(word, ifile) != 1) return -1;
    int32_t v;
    std::memcpy(&v, word, 4);
    *f = gould_float(v);
    return 0;
}

int GVAR_gatt_read(ang_wds *words, FILE *ifile)
{
    unsigned char buf[kSeriesBytes];
    if (!words || !ifile || std::fread(buf, 1, sizeof buf, ifile) != sizeof buf) return -1;
    decode_series(buf, words);
    return 0;
}

int GVAR_read(FILE *ifile)
{
    swap_setup(1);
    if (!ifile) return 0;
    // The whole record first: a record that ends early installs nothing.
    unsigned char rec[kRecordBytes];
    if (std::fread(rec, 1, sizeof rec, ifile) != sizeof rec) return 0;

    gvar_navigate n{};
    const unsigned int img[2] = {be32(rec + kImageTime), be32(rec + kImageTime + 4)};
    n.imgtim = time50(img);
    std::memcpy(n.sttype, rec + kType, 4);
    n.idntfr = 0;
    n.imcact = 0;
    float ref[7];
    goulds_at(rec + kRef, ref, 7);
    n.reflon = ref[0];
    n.refdis = ref[1];
    n.reflat = ref[2];
    n.refyaw = ref[3];
    n.ratrol = ref[4];
    n.ratptc = ref[5];
    n.ratyaw = ref[6];
    const unsigned int epoch[2] = {be32(rec + kEpoch), be32(rec + kEpoch + 4)};
    n.epoch = time50(epoch);
    float imc[4];
    goulds_at(rec + kImc, imc, 4);
    n.edtime = imc[0];
    n.imcrol = imc[1];
    n.imcptc = imc[2];
    n.imcyaw = imc[3];
    goulds_at(rec + kLdr, n.ldr, 13);
    goulds_at(rec + kRddr, n.rddr, 11);
    goulds_at(rec + kDgl, n.dgl, 9);
    goulds_at(rec + kDoy, n.doy, 9);
    n.solinc = gould_at(rec + kSolinc);
    n.exptim = gould_at(rec + kExptim);
    ang_wds *series[5] = {&n.raawds, &n.paawds, &n.yaawds, &n.rmawds, &n.pmawds};
    for (int s = 0; s < 5; ++s) decode_series(rec + kSeries + kSeriesBytes * s, series[s]);
    n.imgsnd = 0;

    set_gvar_con(0, kNadirNsCycle, kNadirNsInc, kNadirEwCycle, kNadirEwInc);
    if (const char *con = std::getenv("GVARCON")) {
        int ns = 0, ew = 0;
        if (parse_nadir(con, &ns, &ew))
            set_gvar_con(0, kNadirNsCycle, ns, kNadirEwCycle, ew);
        else
            MESS_print(kError, "GVAR_read: Invalid GVARCON value: %s\n", con);
    }
    gvar_install_record(n, 1);
    area_select_gvar();
    return 1;
}
