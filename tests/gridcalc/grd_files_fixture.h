// Shared pieces of the tests of grid input and output: a fixture with a
// temporary folder that serves as "file_path" (holding an empty "name_conv"
// table, so conventions are their own names) and "grid_path", fresh file
// naming, flags and variable table, and grid files written with the
// package's writers.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grd_fixture.h"
#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/var_tool.h"

namespace gridcalc_test {

namespace fs = std::filesystem;

// 12Z 15 March 2024, the date of the grids written here.
inline Date test_date()
{
    Date d;
    DATE_init(&d);
    d.year = 2024;
    d.month = 3;
    d.day = 15;
    d.hour = 12;
    d.min = 0;
    return d;
}

class GridFileTest : public GridCalcTest {
protected:
    fs::path dir;
    void SetUp() override
    {
        GridCalcTest::SetUp();
        GRD_reset();
        FILE_reset_names();
        FLAG_reset(-9999);
        VAR_reset();
        VAR_init();
        char tmpl[] = "/tmp/zev_grdio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        text("name_conv", "# conventions are their own names\n");
        RES_put("file_path", dir.c_str());
        RES_put("grid_path", dir.c_str());
    }
    void TearDown() override
    {
        GRD_reset();
        FILE_reset_names();
        FLAG_reset(-9999);
        VAR_reset();
        VAR_init();
        std::error_code ec;
        fs::remove_all(dir, ec);
        GridCalcTest::TearDown();
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    // The current file-name convention.
    static std::string convention()
    {
        char buf[FILE_NAME_CONV_LEN] = "";
        FILE_get_name_conv(buf);
        char conv[FILE_NAME_CONV_LEN] = "";
        std::sscanf(buf, "%*d %s", conv);
        return conv;
    }
    std::string text(const std::string &name, const std::string &body) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out << body;
        return path(name);
    }
    // Writes the grids as one file of `type` with the package's writer.
    std::string save(const std::string &name, int type, const std::vector<GRD_report *> &grids) const
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        if (!grids.empty()) GRD_set_info(&info, &grids[0]->date, &grids[0]->domain);
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        int n = 0;
        for (GRD_report *g : grids) EXPECT_EQ(GRD_write(fd, g, 0, &n), 0);
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
    // Record `num` of file `name` through GRD_open, GRD_getinfo and
    // GRD_read, the file type detected or, when `type` is not 0, given:
    // GRD_read's result, -2 when the file does not open.
    int read_record(const std::string &name, int num, GRD_report *g, int type = 0) const
    {
        const int fd = GRD_open(path(name).c_str(), 0, &type);
        if (fd < 0) return -2;
        GRD_info info{};
        int r = GRD_getinfo(fd, &info);
        if (r == 0) r = GRD_read(fd, g, 0, &num);
        GRD_close(fd);
        return r;
    }
    // Variable-table entry `ind`: a plain grid variable asking for
    // variable `var` at isobaric level `level`, hour `time`.
    static void grid_var(int ind, const char *name, int var, int level, int time = 12)
    {
        if (VAR_get_num() <= ind) VAR_set_num(ind + 1);
        VAR_data *v = VAR_get_var(ind);
        VAR_data_init(v);
        std::snprintf(v->name, sizeof v->name, "%s", name);
        v->type = 10;
        v->flag = 0;
        v->var[0] = var;
        v->time = time;
        v->ltype = 100;
        v->level = level;
    }
};

// A grid of the test date with value(i) at point i.
template <class F>
void dated_grid(Grid &g, int nx, int ny, F value, int var = 11, int level = 500, int type = 212)
{
    make_grid(g, nx, ny, value);
    g.r.date = test_date();
    g.r.var = var;
    g.r.level = level;
    g.r.type = type;
    std::strcpy(g.r.units, "K");
}

// The values grib_get_data prints (its third column) for the command line
// `cmd`; empty when it cannot be run.
inline std::vector<float> grib_data_values(const std::string &cmd)
{
    std::vector<float> v;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return v;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        double lat, lon, val;
        if (std::sscanf(line, "%lf %lf %lf", &lat, &lon, &val) == 3) v.push_back(static_cast<float>(val));
    }
    pclose(p);
    return v;
}

}  // namespace gridcalc_test
