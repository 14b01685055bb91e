// Image domain from the navigation block of a McIDAS AREA file: the pixel
// grid as a Domain of the package projections, so that map overlays, the
// remap and the zoom can place every pixel.  The map navigations (PS, MERC,
// LAMB, TANC, RECT, MOLL, MSAT) give their projection's plane position of
// the image middle and a fixed spacing; the satellite navigations (GOES,
// GVAR) give a satellite view whose spacing is measured around the middle.
#include "satellite/sat_tool.h"

#include <cmath>
#include <cstring>

#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "mcidas.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"
#include "zevimg.h"

namespace {

constexpr float kGvarSatDist = 421.643f;  // GVAR orbit radius, 100 km
constexpr float kMsatSatDist = 421.64f;
constexpr double kMsatStep = 0.0529848;   // plane units per half full-resolution pixel
constexpr int32_t kMollKmpp = 0x4B4D5050;  // "KMPP" in a big-endian word
constexpr M_type kError = 192;

// Word n (from 0, word 0 the type text) of a 512-byte map navigation block.
int32_t word(const void *block, int n)
{
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(block) + 4 * n, 4);
    return v;
}

// The resource "grid_domain" replaces the navigation: 1 when it was used.
bool grid_domain(IMG_report *image)
{
    const char *text = RES_get("grid_domain");
    if (!text || !*text) return false;
    SAT_set_tran_sat(0);
    DOM_decode(text, &image->domain);
    MESS_print(M_OUT2, "Image domain: ");
    DOM_print(M_OUT2, &image->domain);
    return true;
}

// Middle of the image in satellite coordinates: the navigation's image
// position (height/2, width/2), as the plot domains of the display use it.
struct Middle {
    float line;
    float elem;
};

Middle middle(const IMG_report &image)
{
    Middle m{MISSING_F, MISSING_F};
    AREA_line_elem(1, static_cast<float>(image.height / 2), static_cast<float>(image.width / 2), &m.line,
                   &m.elem);
    return m;
}

// Installs the domain whole (projection, pole, parameters) so that the
// plane point of the middle can be turned into the centre.  Setting the
// projection and the pole one by one would check the projection against
// the previous domain's parameters first (a Lambert true latitude of 25
// read as an orbit radius) and report a domain that is never used.
void install(Domain &d) { MAP_domain(&d); }

// Earth point of a plane point of the installed projection into the
// domain's centre.
void set_centre(Domain &d, double x, double y)
{
    float lat, lon;
    MAP_untran_point(static_cast<float>(x), static_cast<float>(y), &lat, &lon);
    d.clat = lat;
    d.clon = lon;
}

int bad_block(IMG_report *image, const char *type)
{
    MESS_print(kError, "AREA_calc_domain: Invalid %s navigation block\n", type);
    DOM_init(&image->domain);
    image->domain.nx = image->width;
    image->domain.ny = image->height;
    MESS_print(M_OUT2, "Image domain: ");
    DOM_print(M_OUT2, &image->domain);
    return -1;
}

// Map navigations whose plane is the projection's own: the middle lies
// s * (elem - ref_elem), s * (line - ref_line) from the plane origin, lines
// growing downward.
void map_plane(Domain &d, const MC_area_dir &dir, const Middle &m, double s, double ref_line, double ref_elem)
{
    MAP_domain(&d);
    set_centre(d, s * (m.elem - ref_elem), -(s * (m.line - ref_line)));
    d.dx = static_cast<float>(s * dir.eres);
    d.dy = static_cast<float>(s * dir.lres);
}

void ps(Domain &d, const MC_nav_ps &b, const MC_area_dir &dir, const Middle &m, const char *type)
{
    d.proj = DOM_PSTEREO;
    d.plat = b.stdlat / 10000.0f;
    d.plon = -static_cast<float>(b.nrmlon) / 10000.0f;
    d.param[0] = d.plat;
    install(d);
    map_plane(d, dir, m, 63.71 * b.spacing / b.equrad, b.npline, b.npelem);
    MESS_print(M_DEBUG, "PS: %s\n", type);
    MESS_print(M_DEBUG, "NPLINE: %d\n", b.npline);
    MESS_print(M_DEBUG, "NPELEM: %d\n", b.npelem);
    MESS_print(M_DEBUG, "STDLAT: %d\n", b.stdlat);
    MESS_print(M_DEBUG, "SPACE: %d\n", b.spacing);
    MESS_print(M_DEBUG, "NRMLON: %d\n", b.nrmlon);
    MESS_print(M_DEBUG, "EQURAD: %d\n", b.equrad);
    MESS_print(M_DEBUG, "ECCENT: %d\n", b.eccent);
}

void merc(Domain &d, const MC_nav &b, const MC_area_dir &dir, const Middle &m)
{
    d.proj = DOM_MERC;
    d.plat = 0.0f;
    d.plon = -static_cast<float>(word(&b, 5)) / 10000.0f;
    install(d);
    map_plane(d, dir, m, 63.713 * word(&b, 4) / word(&b, 6), word(&b, 1), word(&b, 2));
}

void lamb(Domain &d, const MC_nav &b, const MC_area_dir &dir, const Middle &m)
{
    d.proj = DOM_LAMB;
    d.plat = word(&b, 11) / 10000.0f;
    d.plon = -static_cast<float>(word(&b, 6)) / 10000.0f;
    d.param[0] = word(&b, 3) / 10000.0f;
    d.param[1] = word(&b, 4) / 10000.0f;
    install(d);
    map_plane(d, dir, m, 63.713 * word(&b, 5) / word(&b, 7), word(&b, 1), word(&b, 2));
}

void tanc(Domain &d, const MC_nav_tanc &b, const MC_area_dir &dir, const Middle &m, const char *type)
{
    d.proj = DOM_LAMB;
    d.plat = b.stdlat / 10000.0f;
    d.plon = -static_cast<float>(b.stdlon) / 10000.0f;
    d.param[0] = d.param[1] = d.plat;
    map_plane(d, dir, m, b.spacing / 1000000.0, b.npline / 10000.0, b.npelem / 10000.0);
    MESS_print(M_DEBUG, "TANC: %s\n", type);
    MESS_print(M_DEBUG, "NPLINE: %d\n", b.npline);
    MESS_print(M_DEBUG, "NPELEM: %d\n", b.npelem);
    MESS_print(M_DEBUG, "STDLAT: %d\n", b.stdlat);
    MESS_print(M_DEBUG, "SPACE: %d\n", b.spacing);
    MESS_print(M_DEBUG, "NRMLON: %d\n", b.stdlon);
}

void moll(Domain &d, const MC_nav &b, const MC_area_dir &dir, const Middle &m)
{
    d.proj = DOM_MOLL;
    d.plat = 0.0f;
    d.plon = -static_cast<float>(word(&b, 4)) / 10000.0f;
    install(d);
    double p = word(&b, 14) == kMollKmpp ? word(&b, 6) * 0.7071 / 1000.0 / (word(&b, 3) * 380.344)
                                         : word(&b, 3) * 0.62 / 1000.0;
    d.dx = static_cast<float>(dir.eres * p);
    d.dy = static_cast<float>(dir.lres * p);
    MAP_domain(&d);
    // The offsets of the middle are taken with the image spacing, the
    // resolution already applied.
    set_centre(d, d.dx * (m.elem - word(&b, 2)), -(d.dy * (m.line - word(&b, 1))));
}

// Scale exponent of a RECT word: 4 when the word is 0.
int rect_exp(const MC_nav &b, int n)
{
    int e = word(&b, n);
    return e == 0 ? 4 : e;
}

void rect(Domain &d, const MC_nav &b, const MC_area_dir &dir, const Middle &m)
{
    d.proj = DOM_LATLON;
    d.plat = 0.0f;
    // Longitudes are measured from Greenwich until the centre is known.
    d.plon = 0.0f;
    install(d);
    double dx = word(&b, 5) / std::pow(10.0, rect_exp(b, 13));
    double dy = word(&b, 6) / std::pow(10.0, rect_exp(b, 14));
    double lat0 = word(&b, 2) / std::pow(10.0, rect_exp(b, 11));
    double lon0 = -static_cast<double>(word(&b, 4)) / std::pow(10.0, rect_exp(b, 12));
    double x2 = lon0 + (m.elem - word(&b, 3)) * dx;
    double y2 = lat0 + (m.line - word(&b, 1)) * dy;
    d.dx = static_cast<float>(dx * dir.eres);
    d.dy = static_cast<float>(dy * dir.lres);
    set_centre(d, x2, -y2);
    d.plon = d.clon;
}

void msat(Domain &d, const MC_nav_ps &b, const MC_area_dir &dir, const IMG_report &image)
{
    d.proj = DOM_SAT;
    d.plat = 0.0f;
    d.plon = -static_cast<float>(word(&b, 6)) / 10000.0f;
    d.param[0] = kMsatSatDist;
    d.param[1] = 1.0f;
    d.ellipse = 1;
    MAP_domain(&d);
    const double lp = (dir.lcor - 1) + double(dir.lres) * (image.height / 2);
    const double ep = (dir.ecor - 1) + double(dir.eres) * (image.width / 2);
    const double x1 = kMsatStep * (1250.5 - ep / 2.0);
    const double y1 = kMsatStep * (word(&b, 5) - (word(&b, 4) + lp / 2.0 - word(&b, 3)));
    set_centre(d, x1, y1);
    d.dx = static_cast<float>(dir.eres * kMsatStep / 2.0);
    d.dy = static_cast<float>(dir.lres * kMsatStep / 2.0);
}

// Earth point of an image position through the installed navigation.
bool nav_point(float line, float elem, float *lat, float *lon)
{
    float sl = MISSING_F, se = MISSING_F;
    AREA_line_elem(1, line, elem, &sl, &se);
    *lat = *lon = MISSING_F;
    AREA_tran(1, lat, lon, &sl, &se);
    return *lat != MISSING_F && *lon != MISSING_F;
}

void goes(Domain &d, const IMG_report &image)
{
    d.proj = DOM_SAT;
    float slat = MISSING_F, slon = MISSING_F, sl = 0.0f, se = 0.0f;
    AREA_tran(3, &slat, &slon, &sl, &se);
    if (slat == MISSING_F || slon == MISSING_F) {
        // No usable spin-scan navigation: AREA_init has said why.
        d.proj = MISSING;
        return;
    }
    d.plat = slat;
    d.plon = slon;
    install(d);
    const float line = static_cast<float>(image.height / 2), elem = static_cast<float>(image.width / 2);
    float clat, clon, llat, llon, blat, blon;
    // The spacing is measured over ten pixels left of and below the middle;
    // with any of the three off the earth it stays missing.
    if (!nav_point(line, elem, &clat, &clon)) return;
    d.clat = clat;
    d.clon = clon;
    float x1, y1, x2, y2, x3, y3;
    if (!nav_point(line, elem - 10.0f, &llat, &llon) || !nav_point(line + 10.0f, elem, &blat, &blon)) return;
    if (!MAP_tran_point(clat, clon, &x1, &y1) || !MAP_tran_point(llat, llon, &x2, &y2) ||
        !MAP_tran_point(blat, blon, &x3, &y3))
        return;
    d.dx = (x1 - x2) / 10.0f;
    d.dy = (y1 - y3) / 10.0f;
}

bool type_is(const char *type, const char *name, size_t n) { return std::strncmp(type, name, n) == 0; }

// False when a word of a damaged block made a field infinite or undefined.
bool finite_domain(const Domain &d)
{
    for (float v : {d.plat, d.plon, d.clat, d.clon, d.dx, d.dy, d.param[0], d.param[1], d.param[2], d.param[3],
                    d.param[4]})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

int AREA_calc_domain(IMG_report *image, MC_area *area)
{
    if (!image || !area || !area->dir) {
        MESS_print(kError, "AREA_calc_domain: No AREA directory\n");
        return -1;
    }
    if (grid_domain(image)) return 0;
    const MC_area_dir &dir = *area->dir;
    image->width = static_cast<int>(dir.esiz);
    image->height = static_cast<int>(dir.lsiz);
    Domain &d = image->domain;
    DOM_init(&d);
    const char *type = area->type;
    const Middle m = middle(*image);

    if (type_is(type, "GOES", 4)) {
        goes(d, *image);
    } else if (type_is(type, "GVAR", 4)) {
        return GVAR_calc_domain(image);
    } else if (type_is(type, "PS", 2) && area->navps) {
        const MC_nav_ps &b = *area->navps;
        if (b.equrad == 0) return bad_block(image, "PS");
        SAT_set_tran_sat(0);
        ps(d, b, dir, m, type);
    } else if (type_is(type, "MO", 2) && area->nav) {
        const MC_nav &b = *area->nav;
        if (word(&b, 14) == kMollKmpp && word(&b, 3) == 0) return bad_block(image, "MOLL");
        SAT_set_tran_sat(0);
        moll(d, b, dir, m);
    } else if (type_is(type, "RE", 2) && area->nav) {
        SAT_set_tran_sat(0);
        rect(d, *area->nav, dir, m);
    } else if (type_is(type, "ME", 2) && area->nav) {
        if (word(area->nav, 6) == 0) return bad_block(image, "MERC");
        SAT_set_tran_sat(0);
        merc(d, *area->nav, dir, m);
    } else if (type_is(type, "LA", 2) && area->nav) {
        if (word(area->nav, 7) == 0) return bad_block(image, "LAMB");
        SAT_set_tran_sat(0);
        lamb(d, *area->nav, dir, m);
    } else if (type_is(type, "TA", 2) && area->navtanc) {
        SAT_set_tran_sat(0);
        tanc(d, *area->navtanc, dir, m, type);
    } else if (type_is(type, "MS", 2) && area->navps) {
        SAT_set_tran_sat(0);
        msat(d, *area->navps, dir, *image);
    }
    if (d.proj != MISSING && !finite_domain(d)) return bad_block(image, type);
    if (d.proj != MISSING) {
        d.nx = image->width;
        d.ny = image->height;
    }
    // TANC reports its block in debug lines instead.
    if (!type_is(type, "TA", 2) || !area->navtanc) {
        MESS_print(M_OUT2, "Image domain: ");
        DOM_print(M_OUT2, &d);
    }
    return 0;
}

int GVAR_calc_domain(IMG_report *image)
{
    if (!image) return -1;
    if (grid_domain(image)) return 0;
    Domain &d = image->domain;
    DOM_init(&d);
    float slat = MISSING_F, slon = MISSING_F, sl = 0.0f, se = 0.0f;
    AREA_tran(3, &slat, &slon, &sl, &se);
    if (slat == MISSING_F || slon == MISSING_F) {
        MESS_print(kError, "GVAR_calc_domain: No GVAR navigation installed\n");
        d.nx = image->width;
        d.ny = image->height;
        return -1;
    }
    d.proj = DOM_SAT;
    d.plat = slat;
    d.plon = slon;
    d.param[0] = kGvarSatDist;
    d.param[1] = 1.0f;
    d.ellipse = 1;
    install(d);

    const Middle m = middle(*image);
    float clat = MISSING_F, clon = MISSING_F, mline = m.line, melem = m.elem;
    AREA_tran(1, &clat, &clon, &mline, &melem);
    d.clat = clat;
    d.clon = clon;
    float x, y;
    MAP_tran_point(clat, clon, &x, &y);
    MESS_print(M_DEBUG, "%f %f %f %f\n", m.line, m.elem, clat, clon);
    MESS_print(M_DEBUG, "1: %f %f %f %f\n", clat, clon, x, y);
    d.nx = image->width;
    d.ny = image->height;
    d.dx = static_cast<float>(d.param[0] * image->xres * scan_delta());
    d.dy = static_cast<float>(d.param[0] * image->yres * elev_delta());
    MESS_print(M_OUT2, "Image domain: ");
    DOM_print(M_OUT2, &d);
    return 0;
}
