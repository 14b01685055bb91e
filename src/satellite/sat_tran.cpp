// Satellite navigation entry points: installing the navigation of an AREA
// file, dispatching transforms to the installed navigation kind, and the
// image grid that relates stored image pixels to the satellite's full scan.
#include "satellite/sat_tran.h"

#include <cmath>
#include <cstring>

#include "core/mess.h"
#include "maps/maptran.h"
#include "satellite/nav_goes.h"
#include "satellite/nav_gvar.h"

namespace {

constexpr M_type kError = 192;

// Navigation kinds; one is installed at a time.
enum NavKind { NAV_NONE = 0, NAV_GOES = 1, NAV_GVAR = 2 };

struct State {
    int image_type = NAV_NONE;
    // Image grid: satellite line and element of the first image pixel, and
    // satellite lines and elements per image pixel.
    float lcor = 0;
    float ecor = 0;
    float lres = 1;
    float eres = 1;
};
State st;

void set_grid_from(const MC_area_dir &dir, bool start_scan)
{
    long line = dir.lcor;
    // Spin-scan directories count lines from the first scan of the picture.
    if (start_scan) line -= static_cast<long>(dir.startscan);
    st.lcor = static_cast<float>(line);
    st.ecor = static_cast<float>(dir.ecor);
    st.lres = static_cast<float>(dir.lres);
    st.eres = static_cast<float>(dir.eres);
}

int install_goes(const MC_area &area)
{
    set_grid_from(*area.dir, true);
    if (!area.navg) {
        MESS_print(kError, "AREA_init: GOES navigation block missing\n");
        st.image_type = NAV_NONE;
        goes_reset();
        return -1;
    }
    if (goes_install(*area.navg) != 0) {
        MESS_print(kError, "AREA_init: Invalid GOES navigation block\n");
        st.image_type = NAV_NONE;
        return -1;
    }
    st.image_type = NAV_GOES;
    return 0;
}

// A GVAR block is installed without the start-scan correction: its
// directory already counts lines of the instrument's full frame.
int install_gvar(const MC_area &area)
{
    set_grid_from(*area.dir, false);
    if (!area.navgv) {
        MESS_print(kError, "AREA_init: GVAR navigation block missing\n");
        st.image_type = NAV_NONE;
        return -1;
    }
    if (gvar_install(*area.navgv) != 0) {
        MESS_print(kError, "AREA_init: Invalid GVAR navigation block\n");
        st.image_type = NAV_NONE;
        return -1;
    }
    st.image_type = NAV_GVAR;
    return 0;
}

// Navigation blocks that install a navigation, by type text.
struct Installer {
    const char *type;
    int (*install)(const MC_area &area);
};
constexpr Installer kInstallers[] = {
    {"GOES", install_goes},
    {"GVAR", install_gvar},
};

}  // namespace

void AREA_reset()
{
    st = State{};
    goes_reset();
    gvar_reset();
}

void area_select_gvar() { st.image_type = NAV_GVAR; }

int AREA_init(MC_area *area)
{
    if (!area || !area->dir) {
        MESS_print(kError, "AREA_init: No AREA directory\n");
        return -1;
    }
    for (const Installer &in : kInstallers) {
        if (std::strncmp(area->type, in.type, 4) == 0) return in.install(*area);
    }
    // Map navigations and unknown types: only the image grid changes.
    set_grid_from(*area->dir, false);
    return 0;
}

int AREA_tran(int type, float *lat, float *lon, float *lin, float *ele)
{
    if (!lat || !lon || !lin || !ele) return 0;
    switch (st.image_type) {
    case NAV_GOES: return goes_tran(type, lat, lon, lin, ele);
    case NAV_GVAR: return gvar_tran(type, lat, lon, lin, ele);
    default: return 0;
    }
}

int AREA_line_elem(int type, float ilin, float iele, float *olin, float *oele)
{
    if (!olin || !oele) return 0;
    if (ilin == MISSING_F || iele == MISSING_F) {
        *olin = MISSING_F;
        *oele = MISSING_F;
        return 0;
    }
    if (type == 1) {
        *olin = st.lres * (ilin - 1.0f) + st.lcor;
        *oele = st.eres * (iele - 1.0f) + st.ecor;
        return 0;
    }
    if (st.lres == 0 || st.eres == 0) {
        *olin = MISSING_F;
        *oele = MISSING_F;
        return 0;
    }
    *olin = 1.0f + (ilin - st.lcor) / st.lres;
    *oele = 1.0f + (iele - st.ecor) / st.eres;
    return 0;
}

int AREA_set_res(float ilcor, float iecor, float ilres, float ieres)
{
    st.lcor = ilcor;
    st.ecor = iecor;
    st.lres = ilres;
    st.eres = ieres;
    return 0;
}
