// GVAR navigation of the GOES I-M imager and sounder, after the earth
// location algorithm NOAA publishes with the GVAR orbit and attitude (O&A)
// parameters ("GOES I-M Earth Location User's Guide"): the orbit and
// attitude series are evaluated once for the image time into a satellite
// position and an instrument-to-earth rotation, and every pixel is then a
// closed-form intersection of its line of sight with the earth ellipsoid
// (or the projection of an earth point onto the instrument angles).
// Positions are in units of the earth's equatorial radius.
#include "satellite/nav_gvar.h"

#include <algorithm>
#include <cmath>

#include "satellite/sat_tran.h"

namespace {

// The model works in radians throughout; sat2earth, earth2sat and type 3 of gvar_tran convert to
// or from degrees at the boundary.
constexpr double kDeg = 180.0 / M_PI;
constexpr double kScale = 10000000.0;  // block angles are radians x 10^7

// Earth shape: (equatorial / polar radius)^2, its excess over 1, and
// (1 / AEBE2)^2 - 1.
constexpr double AEBE2 = 1.0067391845079678;
constexpr double AEBE3 = 0.006739184507967844;
constexpr double AEBE4 = -0.01334333324545034;
constexpr double kOrbitRadius = 42164.365;  // nominal orbit radius, km
constexpr double kEarthRadius = 6378.388;   // km, the unit of the satellite position
constexpr double kOrbitRate = 0.00437469;   // earth rotation, rad per minute

// Matches the storage of a series: 15 amplitude and phase pairs fill the 30 words of `sinus`, so a
// larger count would read past them.
constexpr int kMaxSinus = 15;
constexpr int kMaxMono = 4;
constexpr int kImagerBit = 0x80;  // imcact: the O&A series are not applied

// One instrument's scan geometry.
struct Instrument {
    int inc_max;       // scan increments per cycle
    float elev_inc;    // elevation angle of one increment
    float scan_inc;    // scan angle of one increment
    float elev_dln;    // elevation angle of one line
    float scan_pix;    // scan angle of one pixel
    float elev_bnds;   // elevation of the first line
    float scan_bnds;   // scan angle bound
    double line_off;   // line of the first detector's centre
};
// Indexed by the instrument number, 0 or 1. Only the two bounds are ever replaced, by
// set_gvar_con; the increments and the line offset stay as given here.
constexpr Instrument kDefaults[2] = {
    {6136, 8.0e-6f, 1.6e-5f, 2.8e-5f, 1.6e-5f, 0.220896f, 0.24544f, 4.5},        // imager
    {2805, 1.75e-5f, 3.5e-5f, 2.8e-4f, 2.8e-4f, 0.22089376f, 0.2454375f, 2.5},  // sounder
};

// `nav` and `imc` are the inputs, and the members under "Model at the image time" are computed
// from them by GVAR_init alone. Any change to the inputs must be followed by GVAR_init, or the
// transforms go on using the previous image's model.
struct State {
    gvar_navigate nav{};
    Instrument table[2] = {kDefaults[0], kDefaults[1]};
    int instr = 0;
    // 1 evaluates the orbit and attitude series; any other value uses the reference position and
    // attitude unchanged.
    int imc = 0;

    // Model at the image time.
    double sublat = 0;
    double sublon = 0;
    pt xs{};
    double b[3][3] = {};
    // Product of `b` and the attitude rotation. It takes instrument vectors to earth axes, and its
    // transpose takes them back.
    double bt[3][3] = {};
    // Constant term of the ray and ellipsoid quadratic. It depends only on the satellite position,
    // so it is computed once per image.
    double q3 = 0;
    double dr = 0;
    angle phi{};
    angle psi{};
    double roll = 0;
    double pitch = 0;
    double yaw = 0;
    float rma = 0;
    float pma = 0;
};
State st;

float scaled(int32_t w) { return static_cast<float>(w / kScale); }

template <size_t N>
void scale_all(float (&out)[N], const int32_t (&in)[N])
{
    for (size_t i = 0; i < N; ++i) out[i] = scaled(in[i]);
}

const Instrument *instrument(int instr)
{
    return instr == 0 || instr == 1 ? &st.table[instr] : nullptr;
}

bool usable(float v) { return std::isfinite(v) && v != MISSING_F; }

void set_missing(float *a, float *b)
{
    *a = MISSING_F;
    *b = MISSING_F;
}

}  // namespace

// Both instruments return to their defaults first, so bounds from an earlier image cannot linger.
// An unknown instrument or any zero count then leaves the defaults in force. For the imager, 4
// cycles and 3068 increments give 4 * 6136 + 3068 = 27612, and 27612 * 8.0e-6 = 0.220896, the
// default elevation bound. The sounder's north-south count is taken from nine cycles instead, so a
// larger count lowers its bound.
int set_gvar_con(int instr, int nadnsc, int nadnsi, int nadewc, int nadewi)
{
    st.table[0] = kDefaults[0];
    st.table[1] = kDefaults[1];
    Instrument *in = instr == 0 || instr == 1 ? &st.table[instr] : nullptr;
    if (!in || nadnsc == 0 || nadnsi == 0 || nadewc == 0 || nadewi == 0) return 0;
    // Counts of increments; 64 bits so that absurd block values cannot
    // overflow.
    long long ns = instr == 0 ? static_cast<long long>(nadnsc) * in->inc_max + nadnsi
                              : static_cast<long long>(9 - static_cast<long long>(nadnsc)) * in->inc_max - nadnsi;
    long long ew = static_cast<long long>(nadewc) * in->inc_max + nadewi;
    in->elev_bnds = in->elev_inc * static_cast<float>(ns);
    in->scan_bnds = in->scan_inc * static_cast<float>(ew);
    return 0;
}

// Sums a constant, a decaying exponential, harmonics of `wa` and sinusoids weighted by a power of
// `wa`. `te` counts from the start of the exponential, which adds nothing before then. The counts
// are clamped here as well as in gatt_init because gvar_install_record accepts records that did
// not pass through gatt_init.
double gatt(ang_wds parms, double wa, double te)
{
    double att = parms.expn[2];
    // A zero time constant would make the first term 0/0; its value for
    // every later time is 0.
    if (te >= 0 && parms.expn[1] != 0) att += parms.expn[0] * std::exp(-te / parms.expn[1]);
    const int nsin = std::clamp(parms.nsinus, 0, kMaxSinus);
    // Harmonic j has its amplitude at 2j-2 and its phase at 2j-1: j = 1 uses words 0 and 1, j = 15
    // uses 28 and 29, the last pair.
    for (int j = 1; j <= nsin; ++j) att += parms.sinus[2 * j - 2] * std::cos(j * wa + parms.sinus[2 * j - 1]);
    const int nmono = std::clamp(parms.nmsin, 0, kMaxMono);
    for (int k = 0; k < nmono; ++k) {
        const mono_sin &m = parms.msin[k];
        // The base is negative while `wa` is below the offset in sinus[2], and pow has a real
        // result there only for a whole-number power.
        att += m.sinus[0] * std::pow(wa - m.sinus[2], m.mord) * std::cos(m.ord * wa + m.sinus[1]);
    }
    return att;
}

// Unpacks 55 words: exponential amplitude, time constant and constant term in 0 to 2, the harmonic
// count in 3, pairs in 4 to 33, the second count in 34, then four groups of five up to word 54.
// All groups are copied whatever the count says; gatt uses only the counted ones.
int gatt_init(ang_wds *words, int *data)
{
    if (!words || !data) return 0;
    words->expn[0] = scaled(data[0]);
    words->expn[1] = static_cast<float>(data[1] / 100.0);
    words->expn[2] = scaled(data[2]);
    words->nsinus = std::clamp(data[3], 0, kMaxSinus);
    for (int i = 0; i < 30; ++i) words->sinus[i] = scaled(data[4 + i]);
    words->nmsin = std::clamp(data[34], 0, kMaxMono);
    for (int k = 0; k < kMaxMono; ++k) {
        const int *g = data + 35 + 5 * k;
        mono_sin &m = words->msin[k];
        // The two orders are plain integers and must not go through the 10^7 scaling that the
        // three words after them need.
        m.ord = g[0];
        m.mord = g[1];
        for (int i = 0; i < 3; ++i) m.sinus[i] = scaled(g[2 + i]);
    }
    return 0;
}

// Multiplies `a` by a roll, pitch and yaw rotation expanded to second order, which holds for small
// angles only. A pitch of 0.001 alone gives diagonal terms of 1 - 0.0000005. `at` must not be the
// same array as `a`, since each row of `a` is read again after the first element of that row of
// `at` is written.
int inst2e(double roll, double pitch, double yaw, double a[3][3], double at[3][3])
{
    const double rpy[3][3] = {
        {1.0 - (pitch * pitch + yaw * yaw) / 2.0, -yaw, pitch},
        {pitch * roll + yaw, 1.0 - (yaw * yaw + roll * roll) / 2.0, -roll},
        {roll * yaw - pitch, pitch * yaw + roll, 1.0 - (pitch * pitch + roll * roll) / 2.0},
    };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * rpy[k][j];
            at[i][j] = s;
        }
    return 0;
}

// Rebuilds the whole model from `st.nav` and `st.imc`: first the orbit, then the orbit-to-earth
// matrix and satellite position, then the attitude on top. The reference values are loaded first
// and stand when the series are not applied.
int GVAR_init()
{
    const gvar_navigate &n = st.nav;
    double lam = n.reflon;
    st.dr = n.refdis;
    double phi = n.reflat;
    double psi = n.refyaw;
    st.roll = n.ratrol;
    st.pitch = n.ratptc;
    st.yaw = n.ratyaw;
    st.rma = 0;
    st.pma = 0;

    const double ts = n.imgtim - n.epoch;  // minutes from the epoch
    if (st.imc == 1) {
        // The series replace the reference distance, latitude and yaw, whereas the longitude
        // series is added to the reference longitude already in `lam`.
        st.dr = 0;
        phi = 0;
        psi = 0;
        const double w = kOrbitRate * ts;  // orbit angle
        const double sw = std::sin(w), cw = std::cos(w);
        const double sw1 = std::sin(0.927 * w), cw1 = std::cos(0.927 * w);
        const double s2w = std::sin(2.0 * w), c2w = std::cos(2.0 * w);
        const double sw3 = std::sin(1.9268 * w), cw3 = std::cos(1.9268 * w);
        const float *l = n.ldr;
        lam += l[0] + w * (l[1] + w * l[2]) +
               2.0 * (l[9] * sw1 + l[10] * cw1 + l[3] * sw + l[4] * cw + l[5] * s2w + l[6] * c2w + l[7] * sw3 +
                      l[8] * cw3 + w * (l[11] * sw + l[12] * cw));
        const float *r = n.rddr;
        st.dr = r[0] + r[1] * cw + r[2] * sw + r[3] * c2w + r[4] * s2w + r[5] * cw3 + r[6] * sw3 + r[7] * cw1 +
                r[8] * sw1 + w * (r[9] * cw + r[10] * sw);
        const float *g = n.dgl;
        const double d = g[0] + g[1] * cw + g[2] * sw + g[3] * c2w + g[4] * s2w + w * (g[5] * cw + g[6] * sw) +
                         g[7] * cw1 + g[8] * sw1;
        // The series yields the sine of the latitude; this is the start of the arcsine expansion.
        // For d = 0.1 it gives 0.1001667, against an exact 0.1001674. The yaw below is treated
        // alike.
        phi = d * (1.0 + d * d / 6.0);
        const float *o = n.doy;
        const double y = o[0] + o[1] * sw + o[2] * cw + o[3] * s2w + o[4] * c2w + w * (o[5] * sw + o[6] * cw) +
                         o[7] * sw1 + o[8] * cw1;
        psi = y * (1.0 + y * y / 6.0);
    }
    st.phi = {phi, std::sin(phi), std::cos(phi)};
    st.psi = {psi, std::sin(psi), std::cos(psi)};

    // Orbit inclination and argument of latitude from the latitude and yaw.
    const double slat = st.phi.sin, syaw = st.psi.sin;
    const double si = std::sqrt(slat * slat + syaw * syaw);
    // The max keeps the root real if the two squares add up to more than 1.
    const double ci = std::sqrt(std::max(0.0, 1.0 - slat * slat - syaw * syaw));
    // With no latitude and no yaw the orbit lies in the equator and has no distinct node, so the
    // argument is fixed at 0.
    const double u = slat == 0 && syaw == 0 ? 0.0 : std::atan2(slat, syaw);
    const double su = std::sin(u), cu = std::cos(u);
    const double node = lam - u;
    const double sa = std::sin(node), ca = std::cos(node);
    st.sublat = std::atan(AEBE2 * std::tan(phi));
    // The argument of latitude is projected onto the equator before it is added to the node. At
    // zero inclination ci is 1 and the sum is just `lam`.
    st.sublon = node + std::atan2(ci * su, cu);

    // Columns are the axes of the orbit frame in earth coordinates. The third points from the
    // satellite to the earth centre, which is why the position below is its negative times the
    // orbit radius. At zero inclination the first points east and the second south.
    double (&b)[3][3] = st.b;
    b[0][0] = -ca * su - ci * sa * cu;
    b[0][1] = -sa * si;
    b[0][2] = ci * sa * su - ca * cu;
    b[1][0] = ci * ca * cu - sa * su;
    b[1][1] = ca * si;
    b[1][2] = -sa * cu - ci * ca * su;
    b[2][0] = si * cu;
    b[2][1] = -ci;
    b[2][2] = -slat;

    // With no offset this is 42164.365 / 6378.388, about 6.61 earth radii.
    const double r = (kOrbitRadius + st.dr) / kEarthRadius;
    st.xs = {-r * b[0][2], -r * b[1][2], -r * b[2][2]};
    st.q3 = st.xs.x * st.xs.x + st.xs.y * st.xs.y + AEBE2 * st.xs.z * st.xs.z - 1.0;

    if (st.imc == 1) {
        // The attitude series run on the solar angle since the epoch, not on the orbit angle `w`
        // used above.
        const double wa = n.solinc * ts;
        const double te = ts - n.exptim;
        st.roll += gatt(n.raawds, wa, te);
        st.pitch += gatt(n.paawds, wa, te);
        st.yaw += gatt(n.yaawds, wa, te);
        st.rma = static_cast<float>(gatt(n.rmawds, wa, te));
        st.pma = static_cast<float>(gatt(n.pmawds, wa, te));
        st.roll += n.imcrol;
        st.pitch += n.imcptc;
        st.yaw += n.imcyaw;
    }
    // Needed in both modes, since the reference attitude also has to be folded into the matrix
    // that lpoint and gpoint use.
    inst2e(st.roll, st.pitch, st.yaw, st.b, st.bt);
    return 0;
}

namespace {
// The model of a zero set exists from program start, so that every
// transform is defined before the first image.
[[maybe_unused]] const int kModelAtLoad = GVAR_init();
}  // namespace

// Takes instrument angles to geodetic latitude and longitude, all in radians, by intersecting the
// line of sight with the ellipsoid. Returns 1 with both outputs missing when the ray passes the
// earth by.
int lpoint(float elev, float scan, float *lat, float *lon)
{
    if (!lat || !lon) return 1;
    const double a0 = elev, z0 = scan;
    double alpha = a0, zeta = z0;
    if (st.rma != 0 || st.pma != 0) {
        alpha = a0 - st.pma * std::sin(a0) * (std::tan(z0) + 1.0 / std::cos(z0)) -
                st.rma * (1.0 - std::cos(a0) / std::cos(z0));
        zeta = z0 + st.rma * std::sin(a0);
    }
    const double cz = std::cos(zeta);
    // Unit line of sight in instrument axes. Zero angles give (0, 0, 1), the axis that points at
    // the earth centre when the attitude is zero.
    const double v[3] = {std::sin(zeta), -cz * std::sin(alpha), cz * std::cos(alpha)};
    const double(&bt)[3][3] = st.bt;
    const double gx = bt[0][0] * v[0] + bt[0][1] * v[1] + bt[0][2] * v[2];
    const double gy = bt[1][0] * v[0] + bt[1][1] * v[1] + bt[1][2] * v[2];
    const double gz = bt[2][0] * v[0] + bt[2][1] * v[1] + bt[2][2] * v[2];

    const pt &xs = st.xs;
    const double q1 = gx * gx + gy * gy + AEBE2 * gz * gz;
    const double q2 = xs.x * gx + xs.y * gy + AEBE2 * xs.z * gz;
    // Quarter discriminant of q1 h^2 + 2 q2 h + q3 = 0, with h the distance along the ray.
    double d = q2 * q2 - q1 * st.q3;
    if (std::fabs(d) < 1e-9) d = 0;  // the tangent point
    // Written as a negated comparison so that a NaN also counts as a miss.
    if (!(d >= 0) || q1 == 0) {
        set_missing(lat, lon);
        return 1;
    }
    // The smaller root is the near side of the earth; adding the square root to -q2 instead would
    // give the hidden far side.
    const double h = -(q2 + std::sqrt(d)) / q1;
    const double x = xs.x + h * gx, y = xs.y + h * gy, z = xs.z + h * gz;
    const double s = z / std::sqrt(x * x + y * y + z * z);
    *lat = static_cast<float>(std::atan(AEBE2 * s / std::sqrt(1.0 - s * s)));
    *lon = static_cast<float>(std::atan2(y, x));
    return 0;
}

// The reverse of lpoint, also in radians. Returns 1 with both outputs missing when the point is
// over the horizon.
int gpoint(float lat, float lon, float *elev, float *scan)
{
    if (!elev || !scan) return 1;
    // Geocentric latitude and local radius by series in the flattening.
    const double s = std::sin(static_cast<double>(lat));
    const double w1 = AEBE4 * s * s;
    // Geodetic to geocentric sine, with 1 / sqrt(1 + w1) expanded to second order. At the pole the
    // result is about 0.9999993, just below 1, so the root for the cosine stays real.
    const double sphi = (1.0 + (0.375 * w1 - 0.5) * w1) * s / AEBE2;
    const double cphi = std::sqrt(1.0 - sphi * sphi);
    const double w2 = AEBE3 * sphi * sphi;
    const double rho = 1.0 + (0.375 * w2 - 0.5) * w2;
    const double ex = cphi * rho * std::cos(static_cast<double>(lon));
    const double ey = cphi * rho * std::sin(static_cast<double>(lon));
    const double ez = sphi * rho;
    const double fx = ex - st.xs.x, fy = ey - st.xs.y, fz = ez - st.xs.z;
    // The earth's normal there points away from the satellite.
    if (!(ex * fx + ey * fy + AEBE2 * ez * fz <= 0)) {
        set_missing(elev, scan);
        return 1;
    }
    const double(&bt)[3][3] = st.bt;
    // Uses the columns of `bt`, that is its transpose, which undoes the rotation. The vector need
    // not have unit length, because the angles below come from ratios.
    const double u0 = bt[0][0] * fx + bt[1][0] * fy + bt[2][0] * fz;
    const double u1 = bt[0][1] * fx + bt[1][1] * fy + bt[2][1] * fz;
    const double u2 = bt[0][2] * fx + bt[1][2] * fy + bt[2][2] * fz;
    const float zeta = static_cast<float>(std::atan(u0 / std::sqrt(u1 * u1 + u2 * u2)));
    const float alpha = static_cast<float>(-std::atan(u1 / u2));
    if (st.rma == 0 && st.pma == 0) {
        *elev = alpha;
        *scan = zeta;
        return 0;
    }
    // The misalignment terms of lpoint with opposite signs, evaluated at the uncorrected angles.
    // This inverts lpoint to first order, so a round trip agrees closely but not exactly.
    const double a = alpha, z = zeta;
    *elev = static_cast<float>(a + st.rma * (1.0 - std::cos(a) / std::cos(z)) +
                               st.pma * std::sin(a) * (std::tan(z) + 1.0 / std::cos(z)));
    *scan = static_cast<float>(z - st.rma * std::sin(a));
    return 0;
}

double elev_line(int instr, double line)
{
    const Instrument *in = instrument(instr);
    if (!in) return MISSING;
    return in->elev_bnds - in->elev_dln * (line - in->line_off);
}

// Pixel 1 lies at minus the bound. With the imager defaults, pixel 15341 gives 15340 * 1.6e-5 -
// 0.24544 = 0, the middle of the scan.
double scan_angle(int instr, double pixel)
{
    const Instrument *in = instrument(instr);
    if (!in) return MISSING;
    return in->scan_pix * (pixel - 1.0) - in->scan_bnds;
}

// Inverts elev_line and scan_angle for the installed instrument, in its own lines and pixels;
// earth2sat applies the sounder's factor of ten afterwards.
int elev_scan2line_pix(float elev, float scan, float *line, float *elem)
{
    if (!line || !elem) return 0;
    const Instrument &in = st.table[st.instr];
    *line = (in.elev_bnds - elev) / in.elev_dln + static_cast<float>(in.line_off);
    *elem = 1.0f + (in.scan_bnds + scan) / in.scan_pix;
    return 0;
}

int sat2earth(float line, float elem, float *lat, float *lon)
{
    if (!lat || !lon) return -1;
    if (!usable(line) || !usable(elem)) {
        set_missing(lat, lon);
        return -1;
    }
    // The sounder's AREA coordinates count ten per instrument line and pixel.
    if (st.instr == 1) {
        // Coordinate 1 stays 1 and 11 becomes 2; earth2sat applies the opposite step.
        line = (line + 9.0f) / 10.0f;
        elem = (elem + 9.0f) / 10.0f;
    }
    const float e = static_cast<float>(elev_line(st.instr, line));
    const float s = static_cast<float>(scan_angle(st.instr, elem));
    // lpoint has already stored the missing value, and returning here keeps it from being scaled
    // to degrees.
    if (lpoint(e, s, lat, lon) != 0) return -1;
    *lat = static_cast<float>(*lat * kDeg);
    *lon = static_cast<float>(*lon * kDeg);
    return 0;
}

int earth2sat(float lat, float lon, float *line, float *elem)
{
    if (!line || !elem) return -1;
    // The latitude test is negated so that NaN is refused too. The resulting line and element are
    // not limited to the image, so a visible point may fall outside it.
    if (!(lat >= -90.0f && lat <= 90.0f) || !usable(lon)) {
        set_missing(line, elem);
        return -1;
    }
    float e = 0, s = 0;
    if (gpoint(static_cast<float>(lat / kDeg), static_cast<float>(lon / kDeg), &e, &s) != 0) {
        set_missing(line, elem);
        return -1;
    }
    elev_scan2line_pix(e, s, line, elem);
    if (st.instr == 1) {
        *line = 10.0f * *line - 9.0f;
        *elem = 10.0f * *elem - 9.0f;
    }
    return 0;
}

// Radians per instrument line, and below per instrument pixel; for the sounder these are ten AREA
// steps.
double elev_delta() { return st.table[st.instr].elev_dln; }
double scan_delta() { return st.table[st.instr].scan_pix; }

int gvar_install(const MC_nav_gvar &blk)
{
    // Checked before any state is touched, so a refused block leaves the previous navigation
    // installed.
    if (blk.imgsnd != 1 && blk.imgsnd != 2) return -1;
    gvar_navigate n{};
    std::copy(blk.sttype, blk.sttype + 4, n.sttype);
    n.idntfr = blk.idntfr;
    n.imcact = blk.imcact;
    n.reflon = scaled(blk.reflon);
    n.refdis = scaled(blk.refdis);
    n.reflat = scaled(blk.reflat);
    n.refyaw = scaled(blk.refyaw);
    n.ratrol = scaled(blk.ratrol);
    n.ratptc = scaled(blk.ratptc);
    n.ratyaw = scaled(blk.ratyaw);
    n.epoch = time50(blk.etime);
    n.edtime = static_cast<float>(blk.edtime / 100.0);
    n.imcrol = scaled(blk.imcrol);
    n.imcptc = scaled(blk.imcptc);
    n.imcyaw = scaled(blk.imcyaw);
    scale_all(n.ldr, blk.ldr);
    scale_all(n.rddr, blk.rddr);
    scale_all(n.dgl, blk.dgl);
    scale_all(n.doy, blk.doy);
    n.solinc = scaled(blk.solinc);
    n.exptim = static_cast<float>(blk.exptim / 100.0);

    // gatt_init reads the words of a series in place.
    int words[55];
    auto series = [&words](ang_wds *out, const int32_t (&in)[55]) {
        std::copy(in, in + 55, words);
        gatt_init(out, words);
    };
    series(&n.raawds, blk.raawds);
    series(&n.paawds, blk.paawds);
    series(&n.yaawds, blk.yaawds);
    series(&n.rmawds, blk.rmawds);
    series(&n.pmawds, blk.pmawds);

    const int day = blk.imgday;
    const int tm = blk.imgtm;
    // The day is years since 1900 times 1000 plus the day of the year, the time HHMMSS with
    // milliseconds: 96123 is day 123 of 1996, and 143045500 is 14:30 and 45.5 seconds.
    n.imgtim = timex(day / 1000 + 1900, day % 1000, tm / 10000000, (tm % 10000000) / 100000,
                     static_cast<float>((tm % 100000) / 1000.0));
    n.imgsnd = blk.imgsnd - 1;

    set_gvar_con(n.imgsnd, blk.iofnc, blk.iofni, blk.iofec, blk.iofei);
    // The flag works in reverse: with the bit set `imc` is 0 and the reference values are used;
    // with it clear the series are evaluated.
    gvar_install_record(n, (blk.imcact & kImagerBit) ? 0 : 1);
    return 0;
}

// Leaves the scan bounds as they are, so they come from the last set_gvar_con or the defaults. Any
// `imgsnd` other than 1 selects the imager.
void gvar_install_record(const gvar_navigate &nav, int imc)
{
    st.nav = nav;
    st.instr = nav.imgsnd == 1 ? 1 : 0;
    st.nav.imgsnd = st.instr;
    st.imc = imc;
    GVAR_init();
}

void gvar_reset()
{
    st = State{};
    // A fresh State has all-zero matrices, for which lpoint would refuse every ray, so the model
    // of the zero set is built at once.
    GVAR_init();
}

// Returns 0 even when a transform fails; a failure shows only as missing values in the outputs.
// Type 3 gives the sub-satellite point and leaves `lin` and `ele` untouched.
int gvar_tran(int type, float *lat, float *lon, float *lin, float *ele)
{
    switch (type) {
    case 1: sat2earth(*lin, *ele, lat, lon); break;
    case 2: earth2sat(*lat, *lon, lin, ele); break;
    case 3:
        *lat = static_cast<float>(st.sublat * kDeg);
        *lon = static_cast<float>(st.sublon * kDeg);
        break;
    default: break;
    }
    return 0;
}
