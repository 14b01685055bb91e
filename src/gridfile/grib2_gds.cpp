// GRIB edition 2 grid definition section (section 3): the templates 3.0
// latitude/longitude (also quasi-regular), 3.10 Mercator, 3.20 polar
// stereographic and 3.30 Lambert conformal become the package's Domain, the
// row order the unpacker places values by, the table of points per row and
// the numeric grid identifier grid requests are matched against.
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2, grid definition
// templates 3.0, 3.10, 3.20 and 3.30 (octet numbers as published).  The
// earth is taken as a sphere whatever the template says.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/region.h"
#include "maps/maptran.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x80000000;
constexpr M_type kDomainTrace = 0xF0000000;

// ---- Octets common to all templates ----
constexpr int kListWidth = 11;       // octets per entry of the points-per-row list
constexpr int kPoints = 7;           // 32 bits: number of data points
static_assert(kPoints + 3 == GRIB2_GDS_POINTS_END);
constexpr int kTemplate = 13;        // 16 bits
constexpr int kNi = 31;              // 32 bits: points along a row (Nx)
constexpr int kNj = 35;              // 32 bits: rows (Ny)
// Grid identifier octets of templates other than 3.0.
constexpr int kIdLa1 = 39;
constexpr int kIdLo1 = 43;
constexpr int kIdDx = 56;            // signed 32 bits
constexpr int kIdLength = 59;

constexpr unsigned long kAllOnes = 0xFFFFFFFFUL;   // Ni of a quasi-regular grid
constexpr unsigned long kSignBit = 0x80000000UL;
constexpr double kMicro = 1e-6;      // latitudes and longitudes in millionths of a degree
constexpr double kMmToPlane = 1e-8;  // millimetres to plane units of 100 km
constexpr unsigned char kSouthPole = 0x80;  // projection centre flag: south pole on the plane

// One template: the octets the decoder reads (0 where the template has
// none) and the largest number of rows it takes.
enum class Kind { LatLon, Mercator, Polar, Lambert };
struct GridTemplate {
    int number;
    Kind kind;
    const char *trace;
    int proj;               // DOM_proj_id
    unsigned long max_rows;
    int la1, lo1;           // first grid point
    int la2, lo2;           // last grid point
    int lad;                // latitude where Dx and Dy hold
    int lov;                // orientation longitude
    int dx, dy;             // grid lengths, millimetres
    int centre_flag;        // projection centre flag
    int scan;               // scanning mode
    int latin1, latin2;     // true latitudes
    int length;             // octets read: a shorter section is refused
};
constexpr GridTemplate kTemplates[] = {
    {0, Kind::LatLon, "Lat-lon Grid\n", 2, 10000, 47, 51, 56, 60, 0, 0, 0, 0, 0, 72, 0, 0, 72},
    {10, Kind::Mercator, "Mercator Grid\n", 3, 2000, 39, 43, 52, 56, 0, 0, 0, 0, 0, 60, 0, 0, 60},
    {20, Kind::Polar, "Polar Stereographic Grid\n", 1, 2000, 39, 43, 0, 0, 48, 52, 56, 60, 64, 65, 0, 0, 65},
    {30, Kind::Lambert, "Lambert Conformal Grid\n", 4, 2000, 39, 43, 0, 0, 0, 52, 56, 60, 64, 65, 66, 70, 73},
};
// The points-per-row list of template 3.0 follows its last octet.
constexpr int kRowList = 73;

const GridTemplate *find_template(int number)
{
    for (const GridTemplate &t : kTemplates)
        if (t.number == number) return &t;
    return nullptr;
}

unsigned long u32(int k) { return GRIB_be32(&GRIB2_st().data[static_cast<size_t>(k - 1)]); }

// A 32-bit sign-magnitude angle in degrees.
double angle(int k)
{
    const unsigned long raw = u32(k);
    const double v = static_cast<double>(raw & ~kSignBit) * kMicro;
    return raw & kSignBit ? -v : v;
}

// A longitude in degrees, above 180 taken west.
double longitude(int k)
{
    const double lon = angle(k);
    return lon > 180.0 ? lon - 360.0 : lon;
}

// Points-per-row entry i (from 0) of a list of `width` octets each.
int row_points(int i, int width)
{
    const unsigned char *p = &GRIB2_st().data[static_cast<size_t>(kRowList - 1 + i * width)];
    unsigned long v = 0;
    for (int b = 0; b < width; ++b) v = v << 8 | p[b];
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The grid being decoded; the state takes it only when the grid is taken.
struct Grid {
    Domain dv;
    int ydir = 1;
    int xalt = 0;
    int thin = 0;
    int list_width = 0;
    int scan = 0;
};

void scanning_mode(Grid &g, unsigned char mode)
{
    g.scan = mode;
    if (mode & 0x02 || mode & 0x40) {
        g.ydir = 1;
        MESS_print(kTrace, "Gridpoint direction: %x : south to north\n", mode);
    } else {
        g.ydir = -1;
        MESS_print(kTrace, "Gridpoint direction: %x : north to south\n", mode);
    }
    if (mode & 0x10) g.xalt = 1;
}

// Puts the caller's projection back when the grid's own was installed.
class ProjectionGuard {
public:
    ProjectionGuard() { MAP_get_domain(&saved_); }
    ~ProjectionGuard()
    {
        if (installed_) MAP_domain(&saved_);
    }
    ProjectionGuard(const ProjectionGuard &) = delete;
    ProjectionGuard &operator=(const ProjectionGuard &) = delete;
    void install(Domain &dv)
    {
        installed_ = true;
        MAP_domain(&dv);
    }

private:
    Domain saved_;
    bool installed_ = false;
};

// Grid spacing over n points; one point has none.
float spacing(double span, int n) { return n > 1 ? static_cast<float>(std::fabs(span / (n - 1))) : 0.0f; }

bool lat_lon(const GridTemplate &t, Grid &g, unsigned long ni, unsigned long nj)
{
    const GRIB2_state &st = GRIB2_st();
    Domain &dv = g.dv;
    dv.proj = t.proj;
    dv.nx = static_cast<int>(ni);
    dv.ny = static_cast<int>(nj);
    double la1 = angle(t.la1), lo1 = longitude(t.lo1);
    double la2 = angle(t.la2), lo2 = longitude(t.lo2);
    // Eastward from Lo1 to Lo2, across the date line when need be.
    if (lo2 < lo1) lo2 += 360.0;
    if (ni == kAllOnes) {
        g.thin = 1;
        g.list_width = GRIB2_octet(kListWidth);
        if (g.list_width < 1 || g.list_width > 4) {
            MESS_print(kError, "GRIB_GDS: Invalid width of the points per row: %d\n", g.list_width);
            return false;
        }
        if (static_cast<long long>(kRowList - 1) + static_cast<long long>(nj) * g.list_width > st.slen) {
            MESS_print(kError, "GRIB_GDS: List of points per row past the section's end\n");
            return false;
        }
        int widest = 0;
        for (int i = 0; i < dv.ny; ++i)
            if (row_points(i, g.list_width) > widest) widest = row_points(i, g.list_width);
        if (widest == 0) {
            MESS_print(kError, "GRIB_GDS: Invalid grid size: %d x %d\n", widest, dv.ny);
            return false;
        }
        dv.nx = widest;
    }
    dv.plat = 0.0f;
    dv.plon = dv.clon = static_cast<float>((lo1 + lo2) / 2.0);
    dv.clat = static_cast<float>((la1 + la2) / 2.0);
    dv.dx = spacing(lo2 - lo1, dv.nx);
    dv.dy = spacing(la2 - la1, dv.ny);
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dv.dx, dv.dy);
    scanning_mode(g, GRIB2_octet(t.scan));
    DOM_print(kDomainTrace, &dv);
    return true;
}

bool mercator(const GridTemplate &t, Grid &g, ProjectionGuard &proj)
{
    Domain &dv = g.dv;
    const EarthPoint e1{static_cast<float>(angle(t.la1)), static_cast<float>(longitude(t.lo1))};
    const EarthPoint e2{static_cast<float>(angle(t.la2)), static_cast<float>(longitude(t.lo2))};
    dv.plat = 0.0f;
    dv.plon = (e1.lon + e2.lon) / 2.0f;
    proj.install(dv);
    Point p1, p2, mid;
    EarthPoint centre;
    if (!MAP_tran_ep(e1, &p1) || !MAP_tran_ep(e2, &p2)) return false;
    mid.x = (p1.x + p2.x) / 2.0f;
    mid.y = (p1.y + p2.y) / 2.0f;
    if (!MAP_tran_pe(mid, &centre)) return false;
    dv.clat = centre.lat;
    dv.clon = centre.lon;
    dv.dx = spacing(double(p2.x) - p1.x, dv.nx);
    dv.dy = spacing(double(p2.y) - p1.y, dv.ny);
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dv.dx, dv.dy);
    scanning_mode(g, GRIB2_octet(t.scan));
    return true;
}

// Polar stereographic and Lambert conformal: the centre lies half the
// grid from the first point, rows running the way the scanning mode says.
bool conic(const GridTemplate &t, Grid &g, ProjectionGuard &proj)
{
    Domain &dv = g.dv;
    dv.plon = static_cast<float>(longitude(t.lov));
    dv.plat = GRIB2_octet(t.centre_flag) & kSouthPole ? -90.0f : 90.0f;
    if (t.kind == Kind::Polar) {
        dv.param[0] = static_cast<float>(angle(t.lad));
    } else {
        dv.clon = dv.plon;
        dv.param[0] = static_cast<float>(angle(t.latin1));
        dv.param[1] = static_cast<float>(angle(t.latin2));
        dv.param[2] = 1.0f;
        MESS_print(kTrace, "Grid parallels: %3.2f N, %3.2f N\n", dv.param[0], dv.param[1]);
    }
    proj.install(dv);
    const EarthPoint e1{static_cast<float>(angle(t.la1)), static_cast<float>(longitude(t.lo1))};
    if (t.kind == Kind::Lambert) MESS_print(kTrace, "Grid start: %3.2f N, %3.2f E\n", e1.lat, e1.lon);
    Point p1;
    if (!MAP_tran_ep(e1, &p1)) return false;
    dv.dx = static_cast<float>(u32(t.dx) * kMmToPlane);
    dv.dy = static_cast<float>(u32(t.dy) * kMmToPlane);
    MESS_print(kTrace, "Grid size: %3.2fx%3.2f\n", dv.dx, dv.dy);
    scanning_mode(g, GRIB2_octet(t.scan));
    const Point mid{static_cast<float>(p1.x + (dv.nx - 1) * double(dv.dx) / 2.0),
                    static_cast<float>(p1.y + (dv.ny - 1) * double(g.ydir) * dv.dy / 2.0)};
    EarthPoint centre;
    if (!MAP_tran_pe(mid, &centre)) return false;
    dv.clat = centre.lat;
    dv.clon = centre.lon;
    return true;
}

// Whether the grid holds as many points as the section's number of data
// points says (octets 7-10, which every reader of the message goes by): a
// grid of another size would be allocated and filled at a size no one
// wrote, so it is refused, naming both.  A quasi-regular grid holds the
// points of its rows.
bool size_agrees(const Grid &g, unsigned long ni, unsigned long nj)
{
    const unsigned long long points = u32(kPoints);
    if (g.thin) {
        unsigned long long held = 0;
        for (int i = 0; i < g.dv.ny; ++i) held += static_cast<unsigned long long>(row_points(i, g.list_width));
        if (held == points) return true;
        MESS_print(kError, "GRIB_GDS: Grid of %lu rows holding %llu points for %llu data points\n", nj, held, points);
        return false;
    }
    if (static_cast<unsigned long long>(ni) * nj == points) return true;
    MESS_print(kError, "GRIB_GDS: Grid of %lu x %lu points for %llu data points\n", ni, nj, points);
    return false;
}

// The grid identifier: template, first point in tens of degrees, points
// per row and spacing packed into one number.
int grid_identifier(int number, unsigned long ni)
{
    const GRIB2_state &st = GRIB2_st();
    const GridTemplate *t = find_template(number);
    const bool ll = t && t->kind == Kind::LatLon;
    if (!ll && st.slen < kIdLength) return 0;
    const unsigned long la1 = u32(ll ? t->la1 : kIdLa1);
    const unsigned long lo1 = u32(ll ? t->lo1 : kIdLo1);
    const long long a = static_cast<long long>((la1 & ~kSignBit) / 10000000UL);
    long long b = static_cast<long long>((lo1 & ~kSignBit) / 10000000UL);
    if (lo1 & kSignBit) b = 36 - b;
    if (la1 & kSignBit) b += 36;
    const long long ni_signed = static_cast<int32_t>(static_cast<uint32_t>(ni));
    long long c = 0;
    if (ll) {
        const double lo1d = longitude(t->lo1);
        double lo2d = longitude(t->lo2);
        if (lo2d <= lo1d) lo2d += 360.0;
        const double step = ni_signed == 1 ? 0.0 : (lo2d - lo1d) / static_cast<double>(ni_signed - 1) * 10.0;
        c = std::isfinite(step) && std::fabs(step) < 1e15 ? static_cast<long long>(step) : 0;
    } else {
        c = static_cast<int32_t>(static_cast<uint32_t>(u32(kIdDx))) / 1000000;
    }
    const long long id = number * 10000000LL + a * 1000000 + b * 10000 + (ni_signed / 10) * 100 + c;
    // Absurd files wrap around rather than overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(id)));
}

}  // namespace

int GRIB_GDS(int grd_fd, GRD_report *grd)
{
    GRIB2_state &st = GRIB2_st();
    if (!GRIB2_read_body(grd_fd)) return 0;
    if (st.slen < kNj + 3) {
        MESS_print(kError, "GRIB_GDS: Grid section too short: %d\n", st.slen);
        return 0;
    }
    const int number = static_cast<int>(GRIB_be16(&st.data[kTemplate - 1]));
    MESS_print(kTrace, "GDS: %d\n", number);
    const GridTemplate *t = find_template(number);
    if (t && st.slen < t->length) {
        MESS_print(kError, "GRIB_GDS: Grid section too short: %d\n", st.slen);
        return 0;
    }
    const unsigned long ni = u32(kNi), nj = u32(kNj);
    Grid g;
    DOM_init(&g.dv);
    ProjectionGuard proj;
    if (t) {
        MESS_print(kTrace, "%s", t->trace);
        if (nj > t->max_rows) {
            MESS_print(kTrace, "Grid too large: %lu rows\n", nj);
            return 0;
        }
        const bool quasi_regular = t->kind == Kind::LatLon && ni == kAllOnes;
        if (nj == 0 || ni == 0 || (ni > INT_MAX && !quasi_regular)) {
            MESS_print(kError, "GRIB_GDS: Invalid grid size: %d x %d\n", static_cast<int>(ni), static_cast<int>(nj));
            return 0;
        }
        g.dv.proj = t->proj;
        g.dv.nx = static_cast<int>(ni);
        g.dv.ny = static_cast<int>(nj);
        bool ok = false;
        switch (t->kind) {
        case Kind::LatLon: ok = lat_lon(*t, g, ni, nj); break;
        case Kind::Mercator: ok = mercator(*t, g, proj); break;
        case Kind::Polar:
        case Kind::Lambert: ok = conic(*t, g, proj); break;
        }
        if (!ok) {
            if (t->kind != Kind::LatLon) MESS_print(kError, "GRIB_GDS: Grid outside its projection\n");
            return 0;
        }
        if (!size_agrees(g, ni, nj)) return 0;
    }

    // The grid is taken.
    st.dv = g.dv;
    st.ydir = g.ydir;
    st.xalt = g.xalt;
    st.thin = g.thin;
    st.scan = g.scan;
    st.grid_temp = number;
    st.thin_ptr.clear();
    if (g.thin) {
        st.thin_ptr.resize(static_cast<size_t>(g.dv.ny));
        for (int i = 0; i < g.dv.ny; ++i) st.thin_ptr[static_cast<size_t>(i)] = row_points(i, g.list_width);
    }
    st.grid_type = grid_identifier(number, ni);
    grd->domain = g.dv;
    grd->type = st.grid_type;
    return 1;
}

long GRIB2_gds_points(const unsigned char *s, long len)
{
    if (!s || len < GRIB2_GDS_POINTS_END) return -1;
    return static_cast<long>(GRIB_be32(s + kPoints - 1));
}
