// GRIB editions 0 and 1: the grid description section and the predefined
// grids (WMO Manual on Codes, FM 92 GRIB edition 1, section 2; NCEP Office
// Note 388, table B, for the grids known by number).
//
// The description becomes the report's Domain: projection, pole, centre,
// spacing and size.  The projected grids are located with the package's
// own projections; the projection the caller had installed is installed
// again afterwards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "maps/maptran.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x80000000;

// Largest grid side taken.
constexpr int kMaxSide = 2000;

// ---- Grid description octets (from 1) ----
constexpr int kHead = 32;             // octets of the fixed part read first
constexpr int kProjHead = 42;         // Mercator and Lambert: 10 further octets
constexpr int kOctNV = 4;             // number of vertical coordinate values
constexpr int kOctPVL = 5;            // where those values (then the row lengths) begin
constexpr int kOctType = 6;           // data representation type
constexpr int kOctNi = 7;             // 7-8
constexpr int kOctNj = 9;             // 9-10
constexpr int kOctLa1 = 11;           // 11-13
constexpr int kOctLo1 = 14;           // 14-16
constexpr int kOctResFlag = 17;       // 0x80: increments given
constexpr int kOctLa2 = 18;           // lat/lon, Mercator: La2; Lambert, polar: LoV
constexpr int kOctLo2 = 21;           // lat/lon, Mercator: Lo2; Lambert, polar: Dx (m)
constexpr int kOctDi = 24;            // lat/lon: Di, Dj (millidegrees, 16 bits each)
constexpr int kOctDj = 26;
constexpr int kOctDy = 24;            // Lambert, polar: Dy (m, 24 bits)
constexpr int kOctPolarPole = 27;     // polar stereographic: 0x01 south pole
constexpr int kOctScan = 28;          // 0x40 or 0x02: rows south to north; Lambert 0x01 south pole
constexpr int kOctLatin1 = 29;        // Lambert: 29-31, 32-34
constexpr int kOctLatin2 = 32;
constexpr int kNiAllOnes = 65535;     // Ni of a grid whose rows have lengths of their own

enum RepType { kLatLon = 0, kMercator = 1, kLambert = 3, kPolar = 5 };
constexpr int kProjPolar = 1, kProjLatLon = 2, kProjMercator = 3, kProjLambert = 4;

constexpr float kPlaneUnit = 100000.0f;   // metres of a map-plane unit

// ---- Predefined grids ----
struct Predefined {
    int grid, proj, nx, ny;
    float dx, dy, clat, clon;
    bool lambert;   // plon -95, true latitudes 25 and 25, param[2] 1
};
constexpr Predefined kGrids[] = {
    {21, 2, 37, 37, 5.0f, 2.5f, 45, 90, false},
    {22, 2, 37, 37, 5.0f, 2.5f, 45, -90, false},
    {23, 2, 37, 37, 5.0f, 2.5f, -45, 90, false},
    {24, 2, 37, 37, 5.0f, 2.5f, -45, -90, false},
    {25, 2, 73, 19, 5.0f, 5.0f, 45, 180, false},
    {26, 2, 73, 19, 5.0f, 5.0f, -45, 180, false},
    {37, 2, 73, 73, 1.5f, 1.5f, 45, 15, false},
    {38, 2, 73, 73, 1.5f, 1.5f, 45, 105, false},
    {39, 2, 73, 73, 1.5f, 1.5f, 45, -165, false},
    {40, 2, 73, 73, 1.5f, 1.5f, 45, -75, false},
    {41, 2, 73, 73, 1.5f, 1.5f, -45, 15, false},
    {42, 2, 73, 73, 1.5f, 1.5f, -45, 105, false},
    {43, 2, 73, 73, 1.5f, 1.5f, -45, -165, false},
    {44, 2, 73, 73, 1.5f, 1.5f, -45, -75, false},
    {50, 2, 36, 33, 2.5f, 1.25f, 40, -96.25f, false},
    {61, 2, 91, 46, 2.0f, 2.0f, 45, 90, false},
    {62, 2, 91, 46, 2.0f, 2.0f, 45, -90, false},
    {63, 2, 91, 46, 2.0f, 2.0f, -45, 90, false},
    {64, 2, 91, 46, 2.0f, 2.0f, -45, -90, false},
    {211, 4, 93, 65, 0.8127f, 0.8127f, 40.607f, -100.553f, true},
    {212, 4, 185, 129, 0.4063f, 0.4063f, 40.606f, -100.554f, true},
    {215, 4, 369, 257, 0.2032f, 0.2032f, 40.607f, -100.553f, true},
};

unsigned u16(const unsigned char *p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned u24(const unsigned char *p) { return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]; }

// A 24-bit sign-magnitude value in millidegrees, in degrees.
float degrees(const unsigned char *p)
{
    const float v = static_cast<float>((p[0] & 0x7F) << 16 | p[1] << 8 | p[2]) / 1000.0f;
    return p[0] & 0x80 ? -v : v;
}

float east_of(float lon) { return lon > 180.0f ? lon - 360.0f : lon; }

void trace_bytes(const unsigned char *p, int n)
{
    if (!MESS_check(kTrace)) return;
    for (int i = 0; i < n; ++i) {
        MESS_print(kTrace, "[%2.2X]", p[i]);
        if (i % 8 == 7) MESS_print(kTrace, "\n");
    }
}

// Installs `domain` for the life of the object and the projection found
// before it afterwards.
class BorrowedProjection {
public:
    explicit BorrowedProjection(Domain *domain)
    {
        MAP_get_domain(&saved_);
        MAP_domain(domain);
    }
    ~BorrowedProjection() { MAP_domain(&saved_); }
    BorrowedProjection(const BorrowedProjection &) = delete;
    BorrowedProjection &operator=(const BorrowedProjection &) = delete;

private:
    Domain saved_{};
};

void lat_lon(const unsigned char *o, int ny, int nx, Domain &dom)
{
    GRIB_ed1_state &st = GRIB_ed1();
    MESS_print(kTrace, "Lat-Lon Grid\n");
    dom.proj = kProjLatLon;
    const float la1 = degrees(o + kOctLa1), lo1 = degrees(o + kOctLo1);
    st.lat = la1;
    if (o[kOctResFlag] & 0x80) {
        dom.dx = static_cast<float>(u16(o + kOctDi)) / 1000.0f;
        dom.dy = static_cast<float>(u16(o + kOctDj)) / 1000.0f;
    } else if (ny > 1) {
        dom.dx = (degrees(o + kOctLa2) - la1) * static_cast<float>(st.ydir) / static_cast<float>(ny - 1);
        dom.dy = dom.dx;
    }
    // NCEP's thinned grids 37-44 give no Di: their rows are spread over
    // 1.25 degrees.
    if (dom.dx > 30.0f && st.grid_id >= 37 && st.grid_id <= 44) dom.dx = 1.25f;
    dom.clon = east_of(lo1 + dom.dx * static_cast<float>(nx - 1) / 2.0f);
    dom.clat = la1 + dom.dy * static_cast<float>(st.ydir) * static_cast<float>(ny - 1) / 2.0f;
    // The pole of a latitude/longitude grid as edition 2 and the netCDF
    // readers give it: the equator under the centre longitude.
    dom.plat = 0.0f;
    dom.plon = dom.clon;
    MESS_print(kTrace, "Res/comp flag: %X\n", o[kOctResFlag]);
    MESS_print(kTrace, "Grid locate: %3.2f N, %3.2f E\n", dom.clat, dom.clon);
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dom.dx, dom.dy);
}

bool mercator(const unsigned char *o, int ny, int nx, Domain &dom)
{
    MESS_print(kTrace, "Mercator Grid\n");
    dom.proj = kProjMercator;
    const float la1 = degrees(o + kOctLa1), lo1 = degrees(o + kOctLo1);
    const float la2 = degrees(o + kOctLa2), lo2 = degrees(o + kOctLo2);
    float plon = lo1 <= lo2 ? (lo1 + lo2) / 2.0f : (lo1 - 360.0f + lo2) / 2.0f;
    if (plon < -180.0f) plon += 360.0f;
    dom.plon = plon;
    dom.plat = 0.0f;
    BorrowedProjection use(&dom);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!MAP_tran_point(la1, lo1, &x1, &y1) || !MAP_tran_point(la2, lo2, &x2, &y2)) return false;
    // The spacing is a size whichever corner comes first.
    dom.dx = nx > 1 ? std::fabs(x2 - x1) / static_cast<float>(nx - 1) : 0.0f;
    dom.dy = ny > 1 ? std::fabs(y2 - y1) / static_cast<float>(ny - 1) : 0.0f;
    if (!MAP_untran_point((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, &dom.clat, &dom.clon)) return false;
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dom.dx, dom.dy);
    return true;
}

bool lambert(const unsigned char *o, int ny, int nx, Domain &dom)
{
    const GRIB_ed1_state &st = GRIB_ed1();
    MESS_print(kTrace, "Lambert Conformal Grid\n");
    dom.proj = kProjLambert;
    dom.plon = east_of(degrees(o + kOctLa2));
    dom.plat = o[kOctScan] & 0x01 ? -90.0f : 90.0f;
    dom.param[0] = degrees(o + kOctLatin1);
    dom.param[1] = degrees(o + kOctLatin2);
    MESS_print(kTrace, "Grid parallels: %3.2f N, %3.2f N\n", dom.param[0], dom.param[1]);
    dom.param[2] = 1.0f;
    BorrowedProjection use(&dom);
    float x = 0, y = 0;
    if (!MAP_tran_point(degrees(o + kOctLa1), degrees(o + kOctLo1), &x, &y)) return false;
    dom.dx = static_cast<float>(u24(o + kOctLo2)) / kPlaneUnit;
    dom.dy = static_cast<float>(u24(o + kOctDy)) / kPlaneUnit;
    if (!MAP_untran_point(x + dom.dx * static_cast<float>(nx - 1) / 2.0f,
                          y + dom.dy * static_cast<float>(st.ydir) * static_cast<float>(ny - 1) / 2.0f, &dom.clat,
                          &dom.clon))
        return false;
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dom.dx, dom.dy);
    return true;
}

bool polar(const unsigned char *o, int ny, int nx, int centre, Domain &dom)
{
    const GRIB_ed1_state &st = GRIB_ed1();
    MESS_print(kTrace, "Polar Stereographic Grid\n");
    dom.proj = kProjPolar;
    dom.plon = east_of(degrees(o + kOctLa2));
    if (centre == 98 && st.grid_id == 45) dom.plon = 0.0f;
    const bool south = o[kOctPolarPole] & 0x01;
    dom.plat = south ? -90.0f : 90.0f;
    dom.param[0] = south ? -60.0f : 60.0f;
    const float la1 = degrees(o + kOctLa1), lo1 = degrees(o + kOctLo1);
    BorrowedProjection use(&dom);
    float x = 0, y = 0;
    if (!MAP_tran_point(la1, lo1, &x, &y)) return false;
    dom.dx = static_cast<float>(u24(o + kOctLo2)) / kPlaneUnit;
    dom.dy = static_cast<float>(u24(o + kOctDy)) / kPlaneUnit;
    MESS_print(kTrace, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", la1, lo1, dom.plon, x, y);
    if (!MAP_untran_point(x + static_cast<float>(nx - 1) * dom.dx / 2.0f,
                          y + static_cast<float>(ny - 1) * static_cast<float>(st.ydir) * dom.dy / 2.0f, &dom.clat,
                          &dom.clon))
        return false;
    MESS_print(kTrace, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", dom.clat, dom.clon, dom.plon, x, y);
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dom.dx, dom.dy);
    return true;
}

}  // namespace

int GRIB_set_domain(int type, Domain *domain)
{
    if (!domain) return 1;
    for (const Predefined &g : kGrids) {
        if (g.grid != type) continue;
        domain->proj = g.proj;
        domain->nx = g.nx;
        domain->ny = g.ny;
        domain->dx = g.dx;
        domain->dy = g.dy;
        domain->clat = g.clat;
        domain->clon = g.clon;
        if (g.proj == kProjLatLon) {
            domain->plat = 0.0f;
            domain->plon = g.clon;
        }
        if (g.lambert) {
            domain->plon = -95.0f;
            domain->param[0] = 25.0f;
            domain->param[1] = 25.0f;
            domain->param[2] = 1.0f;
        }
        break;
    }
    return 1;
}

int GRIB_GDB(int grd_fd, GRD_report *grd)
{
    GRIB_ed1_state &st = GRIB_ed1();
    GRIB_decoder &dec = GRIB_dec();
    st.thin = 0;
    st.thin_ptr.clear();
    if (!(dec.data[st.pds_ptr + 8] & 0x80)) return 1;
    GRD_file *gf = GRD_get_gfile(grd_fd);
    FILE *f = gf ? gf->file : nullptr;
    if (!f || !grd) return -1;

    MESS_print(kTrace, "Grid description block\n");
    std::vector<unsigned char> sect(kHead + 1);
    unsigned char *o = sect.data();   // octet k at o + k
    if (std::fread(o + 1, 1, kHead, f) != kHead) return -1;
    trace_bytes(o + 1, kHead);
    const int type = o[kOctType];
    MESS_print(kTrace, "Grid type: %d\n", type);

    const int ni = static_cast<int>(u16(o + kOctNi));
    const int ny = static_cast<int>(u16(o + kOctNj));
    // Rows of their own lengths: Ni all ones, the lengths after the
    // vertical coordinate values (which model-level grids carry without
    // being thinned).
    const bool thin = ni == kNiAllOnes && o[kOctPVL] != 0 && o[kOctPVL] != 255;
    const int counts_at = o[kOctPVL] + 4 * o[kOctNV];
    if (thin) {
        st.thin = 1;
        MESS_print(kTrace, "Thinning grid\n");
    }
    st.ydir = o[kOctScan] & 0x42 ? 1 : -1;
    MESS_print(kTrace, st.ydir == 1 ? "Gridpoint direction: %x : south to north\n"
                                    : "Gridpoint direction: %x : north to south\n",
               o[kOctScan]);
    if (ny > kMaxSide) {
        MESS_print(kError, "GRIB_GDB: Grid of %d rows larger than %d\n", ny, kMaxSide);
        return 0;
    }
    if (thin && counts_at <= kHead) {
        MESS_print(kError, "GRIB_GDB: Invalid row length position: %d\n", counts_at);
        return 0;
    }

    // The whole section is read, so that the next one is read from its
    // start; the octets used are read even when its length says less.
    const long length = static_cast<long>(u16(o + 2));
    long need = length;
    if (type == kMercator || type == kLambert) need = std::max<long>(need, kProjHead);
    if (thin) need = std::max<long>(need, counts_at - 1 + 2L * ny);
    if (need > kHead) {
        sect.resize(static_cast<size_t>(need) + 1);
        o = sect.data();
        if (std::fread(o + kHead + 1, 1, static_cast<size_t>(need - kHead), f) != size_t(need - kHead))
            return -1;
    }

    int nx = ni;
    if (thin) {
        st.thin_ptr.resize(static_cast<size_t>(ny));
        nx = 0;
        for (int i = 0; i < ny; ++i) {
            st.thin_ptr[i] = static_cast<int>(u16(o + counts_at + 2 * i));
            nx = std::max(nx, st.thin_ptr[i]);
        }
    }
    if (nx > kMaxSide) {
        MESS_print(kError, "GRIB_GDB: Grid of %d columns larger than %d\n", nx, kMaxSide);
        return 0;
    }
    MESS_print(kTrace, "Number of gridpoints: %dx%d\n", nx, ny);

    Domain &dom = grd->domain;
    dom.nx = nx;
    dom.ny = ny;
    bool placed = true;
    switch (type) {
    case kLatLon: lat_lon(o, ny, nx, dom); break;
    case kMercator: placed = mercator(o, ny, nx, dom); break;
    case kLambert: placed = lambert(o, ny, nx, dom); break;
    case kPolar: placed = polar(o, ny, nx, grd->source, dom); break;
    default: break;   // the predefined domain stays
    }
    // A first point (or a centre) the grid's own projection cannot place
    // leaves no domain to read the values onto.
    if (!placed) {
        MESS_print(kError, "GRIB_GDB: Grid corner off its projection\n");
        return 0;
    }
    dec.data_ptr = st.pds_ptr;
    return 1;
}
