// Spin-scan navigation of a spinning geostationary imager: the satellite's
// Keplerian orbit, the spin axis and the scan geometry of the "GOES" block.
// A scan line is swept by one revolution of the satellite; the line of
// sight of a pixel is built in a frame tied to the spin axis and the
// direction to the earth centre at the pixel's own time, and intersected
// with an ellipsoidal earth (6378.388 km equatorial, 6356.912 km polar).
#include "satellite/nav_goes.h"

#include <cmath>
#include <cstring>

#include "core/mess.h"
#include "satellite/sat_tran.h"

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kRad = M_PI / 180.0;
constexpr M_type kDebug = 0xF0000000u;

constexpr double kEqRadius = 6378.388;     // km
constexpr double kPolRadius = 6356.912;    // km
constexpr double kMeanRadius = 6371.221;   // km, horizon test of earth points
constexpr double kMotionAtEarth = 0.07436574;  // mean motion at one earth radius, rad/min
constexpr double kEarthRotHour = 0.26251617076855077;  // rad per hour
constexpr double kEarthRot = 0.004375269512809179;     // rad per minute
constexpr int kMaxPasses = 20;

pt operator+(pt a, pt b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
pt operator-(pt a, pt b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
pt operator*(double k, pt a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(pt a, pt b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(pt a) { return std::sqrt(dot(a, a)); }
pt cross(pt a, pt b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Angle reduced into 0 .. period.
double reduce(double a, double period)
{
    a = std::fmod(a, period);
    return a < 0 ? a + period : a;
}

// The satellite and its scan frame at the time of one pixel.
struct Frame {
    double t = 0;   // hours after 0 h of the image date
    pt sat{};       // earth-fixed position, km
    sp_pt sph{};    // its spherical form
    pt u{};         // unit vector to the satellite
    pt r0{};        // towards the earth centre, turned by the element offset
    pt r1{};        // completes the frame, turned likewise
    pt r2{};        // spin axis
    bool ok = false;
};

struct State {
    bool installed = false;
    datim sat_time{};
    goes_orbit orb{};
    goes_navigate nav{};
    double gamma_init = 0;
    double gamma_dot = 0;
    double atms_hght = 0;
    datim ref{};
    double earth_rot = kEarthRot;
    double prec_veq = 0;

    // Derived constants of the scan.
    int num_sensor = 1;
    double center_elem = 0;
    double rad_per_line = 0;
    double rad_per_elem = 0;
    pt spin_ax{};
    double rot_ax[3][2] = {};

    // Derived constants of the orbit.
    datim epoch{};
    double mean_anom0 = 0;   // degrees
    double ecc_fac = 1;
    double mean_motion = 0;  // rad per minute
    datim peri_focus{};
    double perigee = 0;      // degrees
    double asc_node = 0;     // degrees
    pt P{};
    pt Q{};

    Frame frame;  // working frame of the transform in progress
};
State st;

int prev_year(int yy) { return yy <= 0 ? 99 : yy - 1; }
int next_year(int yy) { return yy == 99 ? 0 : yy + 1; }

void print_install()
{
    const goes_orbit &o = st.orb;
    const goes_navigate &n = st.nav;
    MESS_print(kDebug, "date            = %ld\n", static_cast<long>(st.sat_time.date));
    MESS_print(kDebug, "pict_time       = %f\n", st.sat_time.tim);
    MESS_print(kDebug, "%-16s= %d\n", "orb.sat_type", o.sat_type);
    MESS_print(kDebug, "%-16s= %d\n", "orb.sec_ord", o.sec_ord);
    MESS_print(kDebug, "%-16s= %d\n", "orb.anom_type", o.anom_type);
    MESS_print(kDebug, "%-16s= %ld\n", "orb.epoch_date", static_cast<long>(o.epoch_date));
    MESS_print(kDebug, "%-16s= %ld\n", "orb.epoch_time", static_cast<long>(o.epoch_time));
    MESS_print(kDebug, "%-16s= %f\n", "orb.semi_maj", o.semi_maj);
    MESS_print(kDebug, "%-16s= %f\n", "orb.eccent", o.eccent);
    MESS_print(kDebug, "%-16s= %f\n", "orb.inclin", o.inclin);
    MESS_print(kDebug, "%-16s= %f\n", "orb.anomaly", o.anomaly);
    MESS_print(kDebug, "%-16s= %f\n", "orb.perigee", o.perigee);
    MESS_print(kDebug, "%-16s= %f\n", "orb.asc_node", o.asc_node);
    MESS_print(kDebug, "%-16s= %f\n", "nav.declin", n.declin);
    MESS_print(kDebug, "%-16s= %f\n", "nav.right_asc", n.right_asc);
    MESS_print(kDebug, "%-16s= %ld\n", "nav.center_line", static_cast<long>(n.center_line));
    MESS_print(kDebug, "%-16s= %f\n", "nav.spin_rate", n.spin_rate);
    MESS_print(kDebug, "%-16s= %f\n", "nav.deg_line", n.deg_line);
    MESS_print(kDebug, "%-16s= %ld\n", "nav.num_lines", static_cast<long>(n.num_lines));
    MESS_print(kDebug, "%-16s= %f\n", "nav.deg_elem", n.deg_elem);
    MESS_print(kDebug, "%-16s= %ld\n", "nav.num_elem", static_cast<long>(n.num_elem));
    MESS_print(kDebug, "%-16s= %f\n", "nav.pitch", n.pitch);
    MESS_print(kDebug, "%-16s= %f\n", "nav.yaw", n.yaw);
    MESS_print(kDebug, "%-16s= %f\n", "nav.roll", n.roll);
    MESS_print(kDebug, "%-16s= %f\n", "nav.prec_rate", n.prec_rate);
    MESS_print(kDebug, "%-16s= %f\n", "nav.prec_dir", n.prec_dir);
    MESS_print(kDebug, "%-16s= %f\n", "gamma_init", st.gamma_init);
    MESS_print(kDebug, "%-16s= %f\n", "gamma_dot", st.gamma_dot);
    MESS_print(kDebug, "%-16s= %f\n", "atms_hght", st.atms_hght);
}

// Scan geometry: sensors, angles per line and element, spin axis and the
// attitude matrix.  False when the scan has no extent to divide.
bool derive_scan()
{
    goes_navigate &n = st.nav;
    int sensors = (n.num_lines / 100000) % 100;
    st.num_sensor = sensors < 1 ? 1 : sensors;
    n.num_lines = (n.num_lines % 100000) * st.num_sensor;
    if (n.num_lines < 2 || n.num_elem < 2) return false;

    st.center_elem = (n.num_elem + 1.0) / 2.0;
    st.rad_per_line = kRad * n.deg_line / (n.num_lines - 1);
    st.rad_per_elem = kRad * n.deg_elem / (n.num_elem - 1);
    if (st.rad_per_line == 0 || st.rad_per_elem == 0) return false;

    // Spin axis at 0 h of the image date, in the frame that turns with the
    // earth from the reference epoch on.
    double d0 = timdif(st.ref.date, st.ref.tim, st.sat_time.date, 0.0);
    double alpha = reduce(kRad * n.right_asc - d0 * (st.earth_rot - st.prec_veq), kTwoPi);
    double delta = kRad * n.declin;
    st.spin_ax = {std::cos(alpha) * std::cos(delta), std::sin(alpha) * std::cos(delta),
                  std::sin(delta)};

    double p = kRad * n.pitch, y = kRad * n.yaw, r = kRad * n.roll;
    st.rot_ax[0][0] = std::cos(p) * std::cos(r);
    st.rot_ax[0][1] = std::sin(p) * std::cos(y) + std::cos(p) * std::sin(y) * std::sin(r);
    st.rot_ax[1][0] = -std::sin(r);
    st.rot_ax[1][1] = std::cos(r) * std::sin(y);
    st.rot_ax[2][0] = -std::sin(p) * std::cos(r);
    st.rot_ax[2][1] = std::cos(p) * std::cos(y) - std::sin(p) * std::sin(y) * std::sin(r);
    return true;
}

// Orbit constants: epoch, mean motion, time of perigee passage and the
// orbit-plane unit vectors.
void derive_orbit()
{
    const goes_orbit &o = st.orb;
    st.epoch.date = mdcon(1, o.epoch_date);
    st.epoch.tim = int2deg(o.epoch_time);
    st.mean_anom0 = reduce(o.anomaly, 360.0);
    st.ecc_fac = std::sqrt(1.0 - o.eccent * o.eccent);
    st.mean_motion = std::pow(kEqRadius / o.semi_maj, 1.5) * kMotionAtEarth;

    // Perigee passage before or after the epoch, kept on a whole day.
    double t = st.epoch.tim - kRad * st.mean_anom0 / (60.0 * st.mean_motion);
    long k = t >= 0 ? static_cast<long>(t / 24.0) : -static_cast<long>(1.0 + std::fabs(t) / 24.0);
    t -= 24.0 * k;
    int yy = st.epoch.date / 1000;
    long ddd = st.epoch.date % 1000 + k;
    while (ddd <= 0) {
        yy = prev_year(yy);
        ddd += numyr(yy);
    }
    while (ddd > numyr(yy)) {
        ddd -= numyr(yy);
        yy = next_year(yy);
    }
    t = int2deg(deg2int(t));
    st.peri_focus = {yy * 1000 + static_cast<int>(ddd), t};

    double w = kRad * reduce(o.perigee, 360.0);
    double node = kRad * reduce(o.asc_node, 360.0);
    double i = kRad * o.inclin;
    st.perigee = w / kRad;
    st.asc_node = node / kRad;
    st.P = {std::cos(node) * std::cos(w) - std::cos(i) * std::sin(w) * std::sin(node),
            std::cos(i) * std::sin(w) * std::cos(node) + std::cos(w) * std::sin(node),
            std::sin(i) * std::sin(w)};
    st.Q = {-std::cos(node) * std::sin(w) - std::cos(i) * std::cos(w) * std::sin(node),
            std::cos(i) * std::cos(w) * std::cos(node) - std::sin(w) * std::sin(node),
            std::sin(i) * std::cos(w)};
}

// Scan number of a satellite line: all sensors of one revolution share it.
int scan_of(double line)
{
    return static_cast<int>((static_cast<long long>(rnd(line)) - 1) / st.num_sensor);
}

// Builds the working frame for satellite line `line` and element `elem`.
void build_frame(double line, double elem)
{
    Frame &f = st.frame;
    const goes_navigate &n = st.nav;
    double fraction = (n.deg_elem / 360.0) * (elem - 1.0) / (n.num_elem - 1);
    f.t = st.sat_time.tim + (scan_of(line) + fraction) * n.spin_rate;

    double gamma = st.rad_per_elem * (f.t * st.gamma_dot + st.gamma_init);
    double beta = kEarthRotHour * f.t;

    datim when{st.sat_time.date, f.t};
    AREA_pos(&when, 0, &f.sat);
    sphere_cvt(1, &f.sat, &f.sph);
    f.ok = f.sph.hgt > 0;
    if (!f.ok) return;
    f.u = (1.0 / f.sph.hgt) * f.sat;

    const pt &a = st.spin_ax;
    pt s{a.x * std::cos(beta) + a.y * std::sin(beta), -a.x * std::sin(beta) + a.y * std::cos(beta),
         a.z};
    pt w = f.u - dot(f.u, s) * s;
    double wn = norm(w);
    // A satellite on its own spin axis has no direction across the scan.
    f.ok = wn > 1e-12;
    if (!f.ok) return;
    pt r0 = (-1.0 / wn) * w;
    pt r1 = cross(s, r0);
    f.r0 = std::cos(gamma) * r0 - std::sin(gamma) * r1;
    f.r1 = std::sin(gamma) * r0 + std::cos(gamma) * r1;
    f.r2 = s;
}

bool usable(float v)
{
    return std::isfinite(v) && v != MISSING_F;
}

void set_missing(float *a, float *b)
{
    *a = MISSING_F;
    *b = MISSING_F;
}

// Satellite line and element to latitude and longitude.
int to_earth(float line, float elem, float *lat, float *lon)
{
    if (!usable(line) || !usable(elem)) {
        set_missing(lat, lon);
        return -1;
    }
    build_frame(line, elem);
    const Frame &f = st.frame;
    if (!f.ok) {
        set_missing(lat, lon);
        return -1;
    }
    double lam = st.rad_per_line * (line - st.nav.center_line);
    double eps = st.rad_per_elem * (elem - st.center_elem);
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::cos(lam) * st.rot_ax[i][0] - std::sin(lam) * st.rot_ax[i][1];
    double d0 = c[0] * std::cos(eps) + c[1] * std::sin(eps);
    double d1 = -c[0] * std::sin(eps) + c[1] * std::cos(eps);
    double d2 = c[2];
    pt g = d0 * f.r0 + d1 * f.r1 + d2 * f.r2;

    double A = kEqRadius + st.atms_hght;
    double B = kPolRadius + st.atms_hght;
    double m = (B * B) / (A * A);
    const pt &S = f.sat;
    double qa = m + g.z * g.z * (1.0 - m);
    double qb = 2.0 * (S.z * g.z + m * (S.x * g.x + S.y * g.y));
    double qc = S.z * S.z + m * (S.x * S.x + S.y * S.y) - B * B;
    double disc = qb * qb - 4.0 * qa * qc;
    // A ray grazing the limb by less than a km counts as a miss.
    if (!(disc >= 1.0)) {
        set_missing(lat, lon);
        return -1;
    }
    double k = -(qb + std::sqrt(disc)) / (2.0 * qa);
    if (k < 0) {  // the earth lies behind the sensor
        set_missing(lat, lon);
        return -1;
    }
    pt X = S + k * g;
    double geoc = std::atan2(X.z, std::sqrt(X.x * X.x + X.y * X.y)) / kRad;
    *lat = static_cast<float>(geolat(2, geoc));
    *lon = static_cast<float>(std::atan2(X.y, X.x) / kRad);
    return 0;
}

// Moves (line, elem) to the pixel whose line of sight points at the earth
// point X, until the pixel time settles.  The caller has built the frame of
// the starting pixel.
void point_at(pt X, float *line, float *elem)
{
    const double (&R)[3][2] = st.rot_ax;
    double r2 = R[2][0] * R[2][0] + R[2][1] * R[2][1];
    for (int pass = 1;; ++pass) {
        const Frame &f = st.frame;
        pt d = X - f.sat;
        pt dir = (1.0 / norm(d)) * d;
        double vx = dot(dir, f.r0), vy = dot(dir, f.r1), vz = dot(dir, f.r2);
        double ax = std::atan2(vz, std::sqrt(std::fmax(0.0, r2 - vz * vz))) - std::atan2(R[2][0], R[2][1]);
        double xp = std::cos(ax) * R[0][0] + std::sin(ax) * R[0][1];
        double yp = std::cos(ax) * R[1][0] + std::sin(ax) * R[1][1];
        double ay = std::atan2(vy, vx) - std::atan2(yp, xp);
        int old_scan = scan_of(*line);
        *line = static_cast<float>(st.nav.center_line - ax / st.rad_per_line);
        *elem = static_cast<float>(st.center_elem - ay / st.rad_per_elem);
        if (!std::isfinite(*line) || !std::isfinite(*elem)) return;
        if (pass >= kMaxPasses || scan_of(*line) == old_scan) return;
        build_frame(*line, *elem);
        if (!st.frame.ok) return;
    }
}

// Latitude and longitude to satellite line and element.
int to_scan(float lat, float lon, float *line, float *elem)
{
    if (!usable(lat) || !usable(lon) || std::fabs(lat) > 90.0f) {
        set_missing(line, elem);
        return -1;
    }
    *line = static_cast<float>(st.nav.center_line);
    *elem = static_cast<float>(st.center_elem);
    double phi = kRad * geolat(1, lat);
    double lam = kRad * lon;
    pt n{std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};

    build_frame(*line, *elem);
    const Frame &f = st.frame;
    if (!f.ok || dot(n, f.u) < kMeanRadius / f.sph.hgt) {
        set_missing(line, elem);
        return -1;
    }
    double A = kEqRadius, B = kPolRadius;
    double tan2 = std::pow(std::sin(phi) / std::cos(phi), 2);
    double rho = A * B * std::sqrt((1.0 + tan2) / (B * B + A * A * tan2)) + st.atms_hght;

    point_at(rho * n, line, elem);
    float L = *line, E = *elem;
    if (!std::isfinite(L) || !std::isfinite(E) || L < 1 || L > st.nav.num_lines || E < 1 ||
        E > st.nav.num_elem)
        set_missing(line, elem);
    return 0;
}

// Sub-satellite point and the nadir's line and element.
int sub_point(float *lat, float *lon, float *line, float *elem)
{
    *line = static_cast<float>(st.nav.center_line);
    *elem = static_cast<float>(st.center_elem);
    build_frame(*line, *elem);
    if (st.frame.ok) point_at(pt{0, 0, 0}, line, elem);
    *lat = static_cast<float>(st.frame.sph.lat);
    *lon = static_cast<float>(st.frame.sph.lon);
    return 0;
}

}  // namespace

void goes_reset()
{
    st = State{};
}

int goes_install(const MC_nav_goes &blk)
{
    st = State{};
    st.sat_time.date = blk.iddate % 100000;
    st.sat_time.tim = int2deg(blk.itime);

    goes_orbit &o = st.orb;
    o.sat_type = 1;
    o.sec_ord = 0;
    o.anom_type = 0;
    o.epoch_date = blk.edate;
    o.epoch_time = blk.etime;
    o.semi_maj = blk.semima / 100.0;
    o.eccent = blk.eccen / 1000000.0;
    o.inclin = blk.orbinc / 1000.0;
    o.anomaly = blk.meana / 1000.0;
    o.perigee = blk.perigee / 1000.0;
    o.asc_node = blk.asnode / 1000.0;

    goes_navigate &n = st.nav;
    n.declin = int2deg(blk.declin);
    n.right_asc = int2deg(blk.rascen);
    n.center_line = blk.piclin;
    n.spin_rate = blk.spinp / 3600000000.0;
    n.deg_line = int2deg(blk.deglin);
    n.num_lines = blk.lintot;
    n.deg_elem = int2deg(blk.degele);
    n.num_elem = blk.eletot;
    n.pitch = int2deg(blk.pitch);
    n.yaw = int2deg(blk.yaw);
    n.roll = int2deg(blk.roll);
    n.prec_rate = 0;
    n.prec_dir = 0;

    st.gamma_init = blk.gamma / 100.0;
    st.gamma_dot = blk.gamdot / 100.0;
    st.atms_hght = 0;
    st.ref = {90001, int2deg(171537)};
    st.prec_veq = 0;
    st.earth_rot = kEarthRot;

    print_install();

    if (n.spin_rate <= 0 || o.semi_maj <= 0 || o.eccent >= 1.0 || !derive_scan()) {
        st = State{};
        return -1;
    }
    derive_orbit();
    st.installed = true;
    return 0;
}

int goes_tran(int type, float *lat, float *lon, float *lin, float *ele)
{
    if (!st.installed) return 0;
    switch (type) {
    case 1: return to_earth(*lin, *ele, lat, lon);
    case 2: return to_scan(*lat, *lon, lin, ele);
    case 3: return sub_point(lat, lon, lin, ele);
    default: return 0;
    }
}

int AREA_pos(datim *sattim, int coord, pt *sat)
{
    if (!sat) return 0;
    if (!st.installed || !sattim) {
        *sat = pt{0, 0, 0};
        return 0;
    }
    const goes_orbit &o = st.orb;
    double dt = timdif(st.peri_focus.date, st.peri_focus.tim, sattim->date, sattim->tim);
    double m = std::fmod(st.mean_motion * dt, kTwoPi);
    double e_anom = m;
    for (int i = 0; i < 20; ++i) {
        double next = m + o.eccent * std::sin(e_anom);
        bool done = std::fabs(next - e_anom) < 1e-8;
        e_anom = next;
        if (done) break;
    }
    double xw = o.semi_maj * (std::cos(e_anom) - o.eccent);
    double yw = o.semi_maj * st.ecc_fac * std::sin(e_anom);
    pt p = xw * st.P + yw * st.Q;
    if (coord == 0) {
        double theta = reduce(timdif(st.ref.date, st.ref.tim, sattim->date, sattim->tim) *
                                  (st.earth_rot - st.prec_veq),
                              kTwoPi);
        double c = std::cos(theta), s = std::sin(theta);
        p = pt{p.x * c + p.y * s, -p.x * s + p.y * c, p.z};
    }
    *sat = p;
    return 0;
}
