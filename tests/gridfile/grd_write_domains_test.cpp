// Grids written and read back in the three writable forms (text records,
// big-endian records, netCDF): the domains of the real GRIB files of the
// shared data folder (latitude/longitude, Mercator, Lambert conformal and
// polar stereographic) come back equal by DOM_comp, with their values; the
// netCDF files are checked with ncdump, the library's own dump tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/region.h"
#include "grib_fixture.h"
#include "ncdump_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

std::string domain_text(const Domain &d)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "proj %d plat %g plon %g param %g %g %g %g %g e %d c %g %g d %g %g n %d %d", d.proj,
                  d.plat, d.plon, d.param[0], d.param[1], d.param[2], d.param[3], d.param[4], d.ellipse, d.clat,
                  d.clon, d.dx, d.dy, d.nx, d.ny);
    return buf;
}

class WrittenDomains : public GribTest {
protected:
    // Reads record 0 of a file with its values; false when it cannot.
    bool read_first(const std::string &p, Grid &g)
    {
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        if (fd < 0) return false;
        GRD_info info{};
        int num = 0;
        const bool ok = GRD_getinfo(fd, &info) == 0 && GRD_read(fd, &g.r, 0, &num) == 0 && g.r.grid;
        GRD_close(fd);
        return ok;
    }
    // Writes `g` as the only record of a new file of `type`.
    std::string write_one(const std::string &name, int type, Grid &g)
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        EXPECT_GE(fd, 0) << name;
        GRD_info info{};
        GRD_set_info(&info, &g.r.date, &g.r.domain);
        EXPECT_EQ(GRD_putinfo(fd, &info), 0) << name << all_messages();
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), 0) << name << all_messages();
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
};

}  // namespace

TEST_F(WrittenDomains, SharedGribDomainsReadBackEqualInEveryForm)
{
    // proj: 2 latitude/longitude, 3 Mercator, 4 Lambert conformal, 1 polar
    // stereographic; the Lambert and polar grids carry their true latitudes
    // in the domain's parameters, which must survive every form.
    const std::string data = ZEV_SHARED_DATA;
    const struct {
        const char *file;
        int proj;
    } cases[] = {
        {"/grib1/regular_latlon_surface.grib1", 2},
        {"/grib2/gfs.t12z.pgrbf120.2p5deg.grib2", 2},
        {"/grib1/fnmoc_airtmp_mercator.grib1", 3},
        {"/grib2/nam.t00z.awp21100.tm00.grib2", 4},
        {"/grib1/jma.grib1", 4},
        {"/grib1/CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", 1},
        {"/grib2/ngm.grib2", 1},
    };
    const bool peer = ncdump::available();
    for (const auto &c : cases) {
        const std::string src = data + c.file;
        if (!fs::exists(src)) {
            std::printf("shared data missing, case skipped: %s\n", src.c_str());
            continue;
        }
        Grid in;
        ASSERT_TRUE(read_first(src, in)) << c.file << all_messages();
        ASSERT_EQ(in.r.domain.proj, c.proj) << c.file;
        if (c.proj == 4 || c.proj == 1) {
            ASSERT_NE(in.r.domain.param[0], -9999.0f) << c.file;
        }
        const int n = in.r.domain.nx * in.r.domain.ny;
        for (int type : {GRD_TEXT, GRD_BINARY, GRD_NETCDF}) {
            const std::string what = std::string(c.file) + " as type " + std::to_string(type);
            const std::string p = write_one("out" + std::to_string(type), type, in);
            Grid back;
            ASSERT_TRUE(read_first(p, back)) << what << all_messages();
            EXPECT_TRUE(DOM_comp(&back.r.domain, &in.r.domain))
                << what << "\n wrote " << domain_text(in.r.domain) << "\n  read " << domain_text(back.r.domain);
            int differ = 0;
            for (int i = 0; i < n; ++i) differ += back.at(i) != in.at(i);
            EXPECT_EQ(differ, 0) << what;
            if (type != GRD_NETCDF || !peer) continue;

            // The peer's view of the netCDF file: the projection variables
            // and the values as written.
            const std::string head = ncdump::run("ncdump -h " + p);
            EXPECT_NE(head.find("x = " + std::to_string(in.r.domain.nx) + " ;"), std::string::npos) << head;
            EXPECT_NE(head.find("float param(grid, param_len) ;"), std::string::npos) << head;
            EXPECT_NE(head.find("short ellipse(grid) ;"), std::string::npos) << head;
            const std::string dump = ncdump::run("ncdump -p 9,17 -v proj,lat2,lon2,param,ellipse,values " + p);
            EXPECT_EQ(ncdump::values(dump, "proj"), std::vector<double>{double(c.proj)}) << what;
            EXPECT_EQ(ncdump::values(dump, "lat2"), std::vector<double>{in.r.domain.plat}) << what;
            const std::vector<double> param = ncdump::values(dump, "param");
            ASSERT_EQ(param.size(), 5u) << what;
            for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(static_cast<float>(param[i]), in.r.domain.param[i]) << what;
            EXPECT_EQ(ncdump::values(dump, "ellipse"), std::vector<double>{0}) << what;
            const std::vector<double> v = ncdump::values(dump, "values");
            ASSERT_EQ(v.size(), static_cast<size_t>(n)) << what;
            differ = 0;
            for (int i = 0; i < n; ++i) differ += static_cast<float>(v[i]) != in.at(i);
            EXPECT_EQ(differ, 0) << what;
        }
    }
}

TEST_F(WrittenDomains, NetcdfKeepsEveryParameterAndTheEarthShape)
{
    // All five parameters and an ellipsoidal earth, on two records of
    // different projections in one file: each record keeps its own.
    Grid a, b;
    make_grid(a, 4, 3, [](int i) { return float(i); }, 4);
    a.r.domain.plat = 90.0f;
    a.r.domain.plon = -95.0f;
    const float params[5] = {25.0f, 35.5f, 1.0f, 6371.2f, -0.125f};
    std::copy(params, params + 5, a.r.domain.param);
    a.r.domain.ellipse = 1;
    make_grid(b, 3, 3, [](int i) { return 2.0f * i; });
    const std::string p = path("two.nc");
    int t = GRD_NETCDF;
    const int fd = GRD_open(p.c_str(), 1, &t);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    GRD_set_info(&info, &a.r.date, &a.r.domain);
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    int n = 0;
    ASSERT_EQ(GRD_write(fd, &a.r, 0, &n), 0);
    n = 1;
    ASSERT_EQ(GRD_write(fd, &b.r, 0, &n), 0);
    GRD_close(fd);

    int type = 0;
    const int rfd = GRD_open(p.c_str(), 0, &type);
    GRD_info rinfo{};
    ASSERT_EQ(GRD_getinfo(rfd, &rinfo), 0);
    Grid r;
    for (int rec : {0, 1, 0}) {
        int num = rec;
        ASSERT_EQ(GRD_read(rfd, &r.r, 0, &num), 0);
        const Domain &want = rec == 0 ? a.r.domain : b.r.domain;
        EXPECT_TRUE(DOM_comp(&r.r.domain, &want))
            << rec << "\n wrote " << domain_text(want) << "\n  read " << domain_text(r.r.domain);
    }
    GRD_close(rfd);
}

TEST_F(WrittenDomains, NetcdfFileWithoutParametersReadsThemMissing)
{
    if (!peer::tool("ncgen")) GTEST_SKIP() << "ncgen (netcdf-bin) not installed";
    // A schema file as written before the parameters were stored: its
    // record reads with no parameters and a sphere, whatever the report
    // held before.
    std::string cdl = "netcdf old {\ndimensions:\n grid = UNLIMITED ;\n x = 2 ;\n y = 2 ;\n string_len = 50 ;\n"
                      "variables:\n float values(grid, x, y) ;\n short proj(grid) ;\n float lat1(grid) ;\n"
                      " float lat2(grid) ;\n float lon1(grid) ;\n float lon2(grid) ;\n float dx(grid) ;\n"
                      " float dy(grid) ;\n char datim(grid, string_len) ;\n char info(grid, string_len) ;\n";
    for (const char *v : {"source", "version", "model", "type", "ltype", "level", "time", "var", "nx", "ny"})
        cdl += std::string(" short ") + v + "(grid) ;\n";
    cdl += ":grid_type = 0s ;\n :year = 2003s ;\n :month = 7s ;\n :day = 4s ;\n :hour = 6s ;\n"
           "data:\n values = 1, 2, 3, 4 ;\n proj = 2 ;\n lat1 = 40 ;\n lat2 = 40 ;\n lon1 = -100 ;\n"
           " lon2 = -100 ;\n dx = 1 ;\n dy = 1 ;\n datim = \"d\" ;\n info = \"i\" ;\n source = 7 ;\n"
           " version = 1 ;\n model = 10 ;\n type = 1 ;\n ltype = 100 ;\n level = 500 ;\n time = 0 ;\n"
           " var = 4 ;\n nx = 2 ;\n ny = 2 ;\n}\n";
    const std::string src = write("old.cdl", cdl), nc = path("old.nc");
    ASSERT_EQ(std::system(("ncgen -o " + nc + " " + src).c_str()), 0);
    int type = 0;
    const int fd = GRD_open(nc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid r;
    r.r.domain.param[0] = 25.0f;
    r.r.domain.ellipse = 1;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &r.r, 0, &num), 0);
    GRD_close(fd);
    for (float v : r.r.domain.param) EXPECT_EQ(v, -9999.0f);
    EXPECT_EQ(r.r.domain.ellipse, 0);
    EXPECT_EQ(r.r.domain.proj, 2);
    EXPECT_EQ(r.at(3), 4.0f);
}
