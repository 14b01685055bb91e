// Image set-up, remapping and zoom of the satellite display: the plot
// window's grid for a requested map domain, resampling of the 8-bit image
// onto it, zoom about a point, and the plot domain that shows the image one
// pixel per device pixel.
//
// The remap locates a target pixel in the source image exactly (earth
// position in the target projection, then satellite navigation or the
// image's own projection) only on a lattice of every `remap_inc`-th column
// and row, refined where interpolation would stray from the exact position
// by more than a fraction of a pixel, and interpolates the source position
// bilinearly in between; where the usable area (the earth both projections
// see, within the longitude limits) ends, and next to the image's edges,
// every pixel is located exactly (sat_lattice.cpp).  Exact positions are computed in
// batches by the locator here, so that the current projection changes a few
// times per remap and never per pixel; the pixel loop itself only samples.
#include "satellite/sat_tool.h"
#include "zevgks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/maptran.h"
#include "satellite/sat_lattice.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"
#include "zevimg.h"

namespace {

using sat_lattice::Classes;
using sat_lattice::Pos;
using sat_lattice::Source;
using sat_lattice::blend;
using sat_lattice::to_byte;

constexpr M_type kError = 192;
constexpr int kDefaultWidth = 640;  // window size without graphics or "geometry"
constexpr int kDefaultHeight = 427;
constexpr int kMaxSide = 65535;     // largest image side the display builds
constexpr long long kMaxPixels = 1LL << 28;
constexpr int kPlotTran = 2;        // transformation of the plot panel

struct Settings {
    int remap_inc = 20;
    int pix_ave = 1;
    float min_lon = MISSING_F;
    float max_lon = MISSING_F;
    int cutbase = 0;
    int cutoff[5] = {0, 0, 0, 0, 0};
    int numcut = 0;
    int pix_off = 0;
    float zoom = 1.0f;
};
Settings st;

// ---- pixels ----

// Pixels are one byte each (the readers reduce wider samples to 8 bits).
// Rows advance by bytes_line when it describes 8-bit rows, padding
// included; an image whose bytes_line counts wider samples (a 16-bit
// GeoTIFF keeps width x depth / 8) still holds width bytes per row.
int row_stride(const IMG_report &image)
{
    return image.depth <= 8 && image.bytes_line >= image.width ? image.bytes_line : image.width;
}

bool has_pixels(const IMG_report &image) { return image.data && image.width > 0 && image.height > 0; }

// ---- window size ----

// The plot window in device pixels: the viewport of the plot panel when the
// graphics are open and the device has pixels, else the resource
// "geometry" (WxH), else 640 x 427.
void window_size(int *w, int *h)
{
    if (gchk_graphics()) {
        gsel_norm_tran(kPlotTran);
        Grectangle r{0, 0, 0, 0};
        gget_gviewport(&r);
        if (r.width > 1 && r.height > 1 && r.width <= kMaxSide && r.height <= kMaxSide) {
            *w = r.width;
            *h = r.height;
            return;
        }
    }
    const char *geom = RES_get("geometry");
    int gw = 0, gh = 0;
    if (geom && std::sscanf(geom, "%dx%d", &gw, &gh) == 2 && gw > 1 && gh > 1 && gw <= kMaxSide &&
        gh <= kMaxSide) {
        *w = gw;
        *h = gh;
        return;
    }
    *w = kDefaultWidth;
    *h = kDefaultHeight;
}


// ---- locating target points in the source ----

bool usable_grid(const Domain &d)
{
    return d.proj != MISSING && d.dx != 0.0f && d.dx != MISSING_F && d.dy != 0.0f && d.dy != MISSING_F &&
           d.clat != MISSING_F && d.clon != MISSING_F;
}

// Finds source positions of plane points of the target domain, in batches:
// the target's inverse for all points of a batch, then one change of the
// current projection (or none under satellite navigation) for their forward
// transform into the image.
class Locator {
public:
    Locator(const Domain &target, const Domain &image_domain, bool nav)
        : target_(target), image_(image_domain), nav_(nav), image_ok_(usable_grid(image_domain))
    {
    }

    // Source positions of the n plane points (xs[i], ys[i]).
    void locate(const float *xs, const float *ys, int n, Pos *out)
    {
        if (lat_.size() < static_cast<size_t>(n)) {
            lat_.resize(n);
            lon_.resize(n);
        }
        for (int i = 0; i < n; ++i) {
            float lat, lon;
            MAP_untran_point(xs[i], ys[i], &lat, &lon);
            lat_[i] = lat;
            lon_[i] = lon;
            out[i].out = outside(lon);
            out[i].lon = lon;
        }
        if (nav_) {
            for (int i = 0; i < n; ++i) satellite(lat_[i], lon_[i], out[i]);
        } else if (!image_ok_) {
            for (int i = 0; i < n; ++i) out[i].line = out[i].elem = MISSING_F;
        } else {
            MAP_domain(&image_);
            for (int i = 0; i < n; ++i) grid(lat_[i], lon_[i], out[i]);
            MAP_domain(&target_);
        }
    }

private:
    bool outside(float lon) const
    {
        if (st.min_lon != MISSING_F && lon < st.min_lon && target_.clon - lon < 180.0f) return true;
        if (st.max_lon != MISSING_F && lon > st.max_lon && lon - target_.clon < 180.0f) return true;
        return false;
    }

    // Earth to satellite to image coordinates; the navigation counts image
    // lines and elements from 1.
    static void satellite(float lat, float lon, Pos &p)
    {
        p.line = p.elem = MISSING_F;
        if (lat == MISSING_F || lon == MISSING_F) return;
        float sl = MISSING_F, se = MISSING_F, il = MISSING_F, ie = MISSING_F;
        AREA_tran(2, &lat, &lon, &sl, &se);
        AREA_line_elem(2, sl, se, &il, &ie);
        if (il == MISSING_F || ie == MISSING_F) return;
        p.line = il - 1.0f;
        p.elem = ie - 1.0f;
    }

    // Earth point to grid column and row of the image's own domain.
    static void grid(float lat, float lon, Pos &p)
    {
        p.line = p.elem = MISSING_F;
        if (lat == MISSING_F || lon == MISSING_F) return;
        float px, py, gx = MISSING_F, gy = MISSING_F;
        if (!MAP_tran_point(lat, lon, &px, &py)) return;
        if (MAP_grid_untran(px, py, &gx, &gy) != 0) return;
        p.line = gy;
        p.elem = gx;
    }

    Domain target_;
    Domain image_;
    bool nav_;
    bool image_ok_;
    std::vector<float> lat_, lon_;
};

// A target the remap can lay out: a size it builds, and every number of
// the domain finite (its window and the new image's domain are made of
// them).
bool valid_target(const Domain &t)
{
    for (float v : {t.plat, t.plon, t.clat, t.clon, t.dx, t.dy, t.param[0], t.param[1], t.param[2]})
        if (!std::isfinite(v)) return false;
    return t.nx >= 1 && t.ny >= 1 && t.nx <= kMaxSide && t.ny <= kMaxSide &&
           static_cast<long long>(t.nx) * t.ny <= kMaxPixels && t.dx != MISSING_F && t.dy != MISSING_F &&
           t.clat != MISSING_F && t.clon != MISSING_F;
}

// The new record: a copy of the old one with the new pixels; the old pixel
// buffer is freed.
void replace_pixels(IMG_report *image, unsigned char *data, int width, int height, const Domain &domain)
{
    std::free(image->data);
    image->data = data;
    image->width = width;
    image->height = height;
    // The new pixels are one byte each, rows without padding.
    image->bytes_line = width;
    image->domain = domain;
}

// ---- zoom ----

// Bilinear value of the zoom at (x, y) inside the image.
template <bool kAve>
inline unsigned char zoom_sample(const Source &s, float x, float y)
{
    sat_lattice::Neighbours nb = sat_lattice::neighbours(s, y, x);
    if (!kAve) {
        nb.yf = nb.yf > 0.5f ? 1.0f : 0.0f;
        nb.xf = nb.xf > 0.5f ? 1.0f : 0.0f;
    }
    return to_byte(blend(nb.v[0], nb.v[1], nb.v[2], nb.v[3], nb.xf, nb.yf));
}

template <bool kAve>
void zoom_pixels(const Source &s, unsigned char *out, int nw, int nh, float xo, float yo, float step)
{
    for (int r = 0; r < nh; ++r) {
        unsigned char *row = out + static_cast<size_t>(r) * nw;
        const float y = yo + r * step;
        if (y < 0.0f || y >= s.height) {
            std::memset(row, 0, nw);
            continue;
        }
        for (int c = 0; c < nw; ++c) {
            const float x = xo + c * step;
            row[c] = x < 0.0f || x >= s.width ? 0 : zoom_sample<kAve>(s, x, y);
        }
    }
}

// Which fields of the image's domain the plot domain takes.
enum class PlotFields { All, Pole1, Pole2, Pole0, SatPlain, SatNav, None };

PlotFields plot_fields(const IMG_report &image)
{
    const int proj = image.domain.proj;
    const int src = image.source;
    if (src != 51 && src != 55 && proj != DOM_SAT) return PlotFields::All;
    if (proj == DOM_LATLON || proj == DOM_PSTEREO) return PlotFields::Pole1;
    if (proj == DOM_MERC || proj == DOM_LAMB) return PlotFields::Pole2;
    if (proj == DOM_MOLL) return PlotFields::Pole0;
    if (proj == DOM_SAT && (src != 51 || SAT_get_tran_sat() == 0)) return PlotFields::SatPlain;
    if (proj == DOM_SAT) return PlotFields::SatNav;
    return PlotFields::None;
}

}  // namespace

// ---- settings ----

int SAT_set_remap_inc(int inc)
{
    if (inc < 0) {
        MESS_print(kError, "SAT_set_remap_inc: Invalid remap step: %d\n", inc);
        return -1;
    }
    st.remap_inc = inc;
    return 0;
}

int SAT_get_remap_inc() { return st.remap_inc; }

int SAT_set_pix_ave(int val)
{
    st.pix_ave = val != 0;
    return 0;
}

int SAT_get_pix_ave() { return st.pix_ave; }

int SAT_set_lon_limits(float min_lon, float max_lon)
{
    st.min_lon = min_lon;
    st.max_lon = max_lon;
    return 0;
}

int SAT_get_lon_limits(float *min_lon, float *max_lon)
{
    if (min_lon) *min_lon = st.min_lon;
    if (max_lon) *max_lon = st.max_lon;
    return 0;
}

int SAT_set_cutoff(int num, const int *values)
{
    if (num > 4) {
        MESS_print(kError, "SAT_set_cutoff: Too many cut-off values: %d\n", num);
        return -1;
    }
    st.numcut = 0;
    std::memset(st.cutoff, 0, sizeof st.cutoff);
    st.cutbase = 0;
    if (num < 1 || !values) return 0;
    st.cutbase = values[0];
    for (int i = 1; i < num; ++i) st.cutoff[i] = values[i];
    st.cutoff[0] = 0;
    st.cutoff[num] = 256;
    st.numcut = num - 1;
    return 0;
}

int SAT_get_cutoff(int *base, int *bounds)
{
    if (base) *base = st.cutbase;
    if (bounds) std::memcpy(bounds, st.cutoff, sizeof st.cutoff);
    return st.numcut;
}

int SAT_set_pix_off(int val)
{
    st.pix_off = val;
    return 0;
}

int SAT_get_pix_off() { return st.pix_off; }

int SAT_set_zoom(float zoom)
{
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) {
        MESS_print(kError, "SAT_set_zoom: Invalid zoom factor: %g\n", zoom);
        return -1;
    }
    st.zoom = zoom;
    return 0;
}

float SAT_get_zoom() { return st.zoom; }

void SAT_remap_reset() { st = Settings{}; }

// ---- operations ----

int SAT_domain_image(Domain *domain)
{
    if (!domain || domain->proj == MISSING) return 0;
    int w, h;
    window_size(&w, &h);
    MAP_domain(domain);
    MAP_limits lim;
    MAP_get_limits(&lim);
    const float xext = lim.x_max - lim.x_min, yext = lim.y_max - lim.y_min;
    if (!std::isfinite(xext) || !std::isfinite(yext) || !(xext > 0.0f) || !(yext > 0.0f) ||
        domain->nx == MISSING || domain->ny == MISSING || domain->dx == MISSING_F || domain->dy == MISSING_F) {
        MESS_print(kError, "SAT_domain_image: Plot domain has no extent\n");
        return -1;
    }
    domain->dx = xext / static_cast<float>(w - 1);
    domain->dy = yext / static_cast<float>(h - 1);
    domain->nx = w;
    domain->ny = h;
    return 0;
}

int SAT_remap_image(IMG_report *image, Domain *domain)
{
    if (!image || !domain) return -1;
    if (domain->proj == MISSING) return 0;
    MESS_print(M_MESS, "Remapping image...\n");
    MESS_print(M_OUT2, "New domain: ");
    DOM_print(M_OUT1, domain);
    gsel_norm_tran(kPlotTran);
    if (!valid_target(*domain)) {
        MESS_print(kError, "SAT_remap_image: Invalid target domain\n");
        return -1;
    }
    if (!has_pixels(*image)) {
        MESS_print(kError, "SAT_remap_image: No image to remap\n");
        return -1;
    }
    Domain target = *domain;
    MAP_domain(&target);
    MAP_limits lim;
    MAP_get_limits(&lim);

    const size_t bytes = static_cast<size_t>(target.nx) * target.ny;
    auto *out = static_cast<unsigned char *>(std::malloc(bytes));
    if (!out) {
        MESS_print(kError, "SAT_remap_image: Unable to allocate %zu bytes\n", bytes);
        return -1;
    }
    const Source src{image->data, row_stride(*image), image->width, image->height};
    const int inc = st.remap_inc;
    // Exact navigation of every pixel always goes through the package
    // projections.
    const bool nav = SAT_get_tran_sat() != 0 && inc > 0;
    {
        Locator loc(target, image->domain, nav);
        Classes classes{st.cutbase, {}, st.numcut};
        std::copy(st.cutoff, st.cutoff + 5, classes.bound);
        // Where the longitude limits change whether a point is used: the
        // limits themselves and, within -180..180, the meridians half a turn
        // from the target's centre where their tests stop.
        std::vector<float> meridians;
        if (st.min_lon != MISSING_F) {
            meridians.push_back(st.min_lon);
            if (target.clon - 180.0f > -180.0f) meridians.push_back(target.clon - 180.0f);
        }
        if (st.max_lon != MISSING_F) {
            meridians.push_back(st.max_lon);
            if (target.clon + 180.0f < 180.0f) meridians.push_back(target.clon + 180.0f);
        }
        sat_lattice::remap(target, lim, src,
                           [&loc](const float *xs, const float *ys, int n, Pos *p) { loc.locate(xs, ys, n, p); },
                           inc, classes, meridians, st.pix_ave != 0, out);
    }
    // The current projection stays the target.
    MAP_domain(&target);

    Domain nd = target;
    if (nd.plon == MISSING_F) nd.plon = nd.clon;
    image->source = 50;
    replace_pixels(image, out, target.nx, target.ny, nd);
    return 1;
}

int SAT_zoom_image(IMG_report *image, float cx, float cy, float zoom)
{
    if (!image) return -1;
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) {
        MESS_print(kError, "SAT_zoom_image: Invalid zoom factor: %g\n", zoom);
        return -1;
    }
    if (!has_pixels(*image)) {
        MESS_print(kError, "SAT_zoom_image: No image to zoom\n");
        return -1;
    }
    MESS_print(M_OUT2, "Zooming image: %2.1fx...\n", zoom);
    gsel_norm_tran(kPlotTran);
    int vw, vh;
    window_size(&vw, &vh);
    const float step = 1.0f / zoom;
    const double zw = double(image->width) * zoom, zh = double(image->height) * zoom;
    int nw = vw <= zw ? vw : static_cast<int>(zw);
    int nh = vh <= zh ? vh : static_cast<int>(zh);
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    MESS_print(M_OUT4, "Old image size: %dx%d\n", image->width, image->height);
    MESS_print(M_OUT4, "New image size: %dx%d\n", nw, nh);

    const bool centre = !(cx == MISSING_F && cy == MISSING_F);
    const bool nav = image->source == 51 && image->domain.proj == DOM_SAT && SAT_get_tran_sat() == 1;
    float xo = 0.0f, yo = 0.0f, nlat = cx, nlon = cy;
    if (nav) {
        if (centre) {
            float lat = cx, lon = cy, sl = MISSING_F, se = MISSING_F, il = MISSING_F, ie = MISSING_F;
            AREA_tran(2, &lat, &lon, &sl, &se);
            AREA_line_elem(2, sl, se, &il, &ie);
            if (il == MISSING_F || ie == MISSING_F) {
                MESS_print(kError, "SAT_zoom_image: Zoom centre is not on the image\n");
                return -1;
            }
            // Navigation lines and elements count from 1.
            xo = ie - 1.0f - (nw / 2) / zoom;
            yo = il - 1.0f - (nh / 2) / zoom;
        } else {
            float sl = MISSING_F, se = MISSING_F;
            AREA_line_elem(1, nh / zoom / 2.0f, nw / zoom / 2.0f, &sl, &se);
            nlat = nlon = MISSING_F;
            AREA_tran(1, &nlat, &nlon, &sl, &se);
        }
    } else {
        MAP_domain(&image->domain);
        if (centre && !usable_grid(image->domain)) {
            MESS_print(kError, "SAT_zoom_image: Zoom centre is not on the image\n");
            return -1;
        }
        if (centre) {
            float px = MISSING_F, py = MISSING_F, gx = MISSING_F, gy = MISSING_F;
            if (!MAP_tran_point(cx, cy, &px, &py) || MAP_grid_untran(px, py, &gx, &gy) != 0 ||
                !std::isfinite(gx) || !std::isfinite(gy)) {
                MESS_print(kError, "SAT_zoom_image: Zoom centre is not on the image\n");
                return -1;
            }
            xo = gx - (nw / 2) / zoom;
            yo = gy - (nh / 2) / zoom;
        } else {
            float px = MISSING_F, py = MISSING_F;
            MAP_grid_tran(nw / zoom / 2.0f, nh / zoom / 2.0f, &px, &py);
            MAP_untran_point(px, py, &nlat, &nlon);
        }
    }

    const size_t bytes = static_cast<size_t>(nw) * nh;
    auto *out = static_cast<unsigned char *>(std::malloc(bytes));
    if (!out) {
        MESS_print(kError, "SAT_zoom_image: Unable to allocate %zu bytes\n", bytes);
        return -1;
    }
    const Source src{image->data, row_stride(*image), image->width, image->height};
    if (st.pix_ave) zoom_pixels<true>(src, out, nw, nh, xo, yo, step);
    else zoom_pixels<false>(src, out, nw, nh, xo, yo, step);

    if (nav) {
        // The navigation follows the zoomed grid; the report keeps the grid
        // too, so that a second zoom starts from this one.
        const float lcor = image->yoff + image->yres * yo, ecor = image->xoff + image->xres * xo;
        AREA_set_res(lcor, ecor, image->yres / zoom, image->xres / zoom);
        image->yoff = lcor;
        image->xoff = ecor;
        image->yres /= zoom;
        image->xres /= zoom;
    }
    Domain nd = image->domain;
    nd.clat = nlat;
    nd.clon = nlon;
    nd.nx = nw;
    nd.ny = nh;
    if (nd.dx != MISSING_F) nd.dx /= zoom;
    if (nd.dy != MISSING_F) nd.dy /= zoom;
    MESS_print(M_OUT3, "Zoomed image domain: ");
    DOM_print(M_OUT3, &nd);
    replace_pixels(image, out, nw, nh, nd);
    return 0;
}

int SAT_image_setup(IMG_report *image, Domain *domain)
{
    if (!image || !domain) return -1;
    gsel_norm_tran(kPlotTran);
    int w, h;
    window_size(&w, &h);
    DOM_init(domain);
    const Domain &id = image->domain;
    domain->proj = id.proj;
    const PlotFields fields = plot_fields(*image);
    if (fields != PlotFields::None) {
        MAP_domain(&image->domain);
        domain->dx = id.dx;
        domain->dy = id.dy;
        float px = MISSING_F, py = MISSING_F, lat = MISSING_F, lon = MISSING_F;
        MAP_grid_tran(static_cast<float>(w / 2), static_cast<float>(h / 2), &px, &py);
        MAP_untran_point(px, py, &lat, &lon);
        domain->clat = lat;
        domain->clon = lon;
        domain->nx = w;
        domain->ny = h;
    }
    MESS_print(M_OUT2, "Plot domain: ");
    DOM_print(M_OUT1, domain);
    switch (fields) {
    case PlotFields::All:
    case PlotFields::SatNav:
        domain->param[2] = id.param[2];
        domain->ellipse = id.ellipse;
        [[fallthrough]];
    case PlotFields::Pole2:
        domain->param[1] = id.param[1];
        [[fallthrough]];
    case PlotFields::Pole1:
        domain->param[0] = id.param[0];
        [[fallthrough]];
    case PlotFields::Pole0:
        domain->plat = id.plat;
        domain->plon = id.plon;
        break;
    case PlotFields::SatPlain:
        domain->plat = id.plat;
        domain->plon = id.plon;
        domain->param[0] = id.param[0];
        domain->param[1] = id.param[1];
        domain->ellipse = id.ellipse;
        break;
    case PlotFields::None:
        break;
    }

    if (st.pix_off != 0 && has_pixels(*image)) {
        const int stride = row_stride(*image);
        for (int r = 0; r < image->height; ++r) {
            unsigned char *row = image->data + static_cast<size_t>(r) * stride;
            for (int c = 0; c < image->width; ++c) row[c] = to_byte(row[c] + st.pix_off);
        }
    }
    return 0;
}
