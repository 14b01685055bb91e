// Shared pieces of the grid-file tests: a temporary folder, captured
// messages, grid reports made and released here, and standard input taken
// from a pipe for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "zevgrd.h"

namespace gridfix {

namespace fs = std::filesystem;

struct Message {
    M_type type;
    std::string text;
};
inline std::vector<Message> &messages()
{
    static std::vector<Message> v;
    return v;
}
inline void capture(M_type type, const std::string &text) { messages().push_back({type, text}); }
inline std::string all_messages()
{
    std::string s;
    for (const Message &m : messages()) s += m.text;
    return s;
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The products of a file of bare edition 2 products back to back, each as
// long as its indicator says; empty when the bytes are not such a file.
inline std::vector<std::string> grib2_products(const std::string &bytes)
{
    std::vector<std::string> products;
    for (size_t at = 0; at < bytes.size();) {
        if (at + 16 > bytes.size() || bytes.compare(at, 4, "GRIB") != 0) return {};
        uint64_t len = 0;
        for (size_t i = 8; i < 16; ++i) len = len << 8 | static_cast<unsigned char>(bytes[at + i]);
        if (len < 16 || len > bytes.size() - at) return {};
        products.push_back(bytes.substr(at, len));
        at += len;
    }
    return products;
}

// An index file's text for `products` laid back to back: line k gives the
// offset of product k and the description `desc(k)`.
template <class Desc>
std::string grib_index(const std::vector<std::string> &products, Desc desc)
{
    std::string index;
    size_t at = 0;
    for (size_t k = 0; k < products.size(); ++k) {
        index += std::to_string(at) + " " + desc(k) + "\n";
        at += products[k].size();
    }
    return index;
}

// A grid report that releases its values.
struct Grid {
    GRD_report r{};
    Grid()
    {
        std::memset(&r, 0, sizeof r);
        GRD_init(&r);
        DOM_init(&r.domain);
    }
    ~Grid() { GRD_free(&r); }
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;
    float at(int i) const { return r.grid[i]; }
};

// Fills `g` with a nx by ny latitude/longitude grid whose values are
// value(i) for point i.
template <class F>
void make_grid(Grid &g, int nx, int ny, F value, int proj = 2)
{
    GRD_free(&g.r);
    g.r.domain.proj = proj;
    g.r.domain.clat = 40.0f;
    g.r.domain.clon = -100.0f;
    g.r.domain.dx = g.r.domain.dy = 0.5f;
    g.r.domain.nx = nx;
    g.r.domain.ny = ny;
    ASSERT_EQ(GRD_alloc(&g.r), 1);
    for (int i = 0; i < nx * ny; ++i) g.r.grid[i] = value(i);
    g.r.source = 7;
    g.r.version = 1;
    g.r.model = 89;
    g.r.type = 212;
    g.r.ltype = 100;
    g.r.level = 500;
    g.r.time = 12;
    g.r.var = 11;
    std::strcpy(g.r.datim, "12Z 15 MAR 24");
    std::strcpy(g.r.info, "500 mb temperature");
}

// The file info of a nx by ny grid of make_grid's date (12Z 15 MAR 24).
inline GRD_info dated_info(int nx, int ny)
{
    GRD_info info{};
    info.max_x = nx;
    info.max_y = ny;
    info.date.year = 2024;
    info.date.month = 3;
    info.date.day = 15;
    info.date.hour = 12;
    return info;
}

// In a child's seam: tells the parent through `ready` (writing `tag`),
// then waits until every writer of `hold` closed it.
inline void tell_and_wait(int ready, int hold, char tag)
{
    (void)!write(ready, &tag, 1);
    char c;
    while (read(hold, &c, 1) > 0) {
    }
}

// Base of the grid-file tests: a fresh layer, a temporary folder and the
// messages captured.
class GridTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        GRD_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        char tmpl[] = "/tmp/zev_grid_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        GRD_reset();
        MESS_set_writer(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string write(const std::string &name, const std::string &bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A schema file of the reports (the first one's size) written by the package.
    std::string save_cdf(const std::string &name, std::vector<GRD_report *> grids) const
    {
        const std::string p = path(name);
        int t = GRD_NETCDF;
        const int fd = GRD_open(p.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        info.max_x = grids[0]->domain.nx;
        info.max_y = grids[0]->domain.ny;
        info.date.year = 2024;
        info.date.month = 3;
        info.date.day = 15;
        info.date.hour = 12;
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        int n = 0;
        for (GRD_report *g : grids) {
            EXPECT_EQ(GRD_write(fd, g, 0, &n), 0);
            ++n;
        }
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
    // Writes the reports as one file of `type`; returns its path.
    std::string save(const std::string &name, int type, std::vector<GRD_report *> grids) const
    {
        const std::string p = path(name);
        int t = type;
        const int fd = GRD_open(p.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        int n = 0;
        for (GRD_report *g : grids) EXPECT_EQ(GRD_write(fd, g, 0, &n), 0);
        EXPECT_EQ(GRD_close(fd), 0);
        return p;
    }
};

// Standard input read from a pipe holding `bytes` for the life of the
// object; the old standard input comes back afterwards.
class PipedStdin {
public:
    explicit PipedStdin(const std::string &bytes)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The content fits the pipe buffer: written whole, then the end is
        // closed so that readers see the end of the file.
        (void)!::write(fds[1], bytes.data(), bytes.size());
        close(fds[1]);
        saved_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        std::clearerr(stdin);
    }
    ~PipedStdin()
    {
        if (saved_ < 0) return;
        __fpurge(stdin);
        dup2(saved_, 0);
        close(saved_);
        std::clearerr(stdin);
    }
    // Bytes still waiting in the pipe.
    std::string rest()
    {
        std::string s;
        int c;
        while ((c = std::getc(stdin)) != EOF) s += static_cast<char>(c);
        return s;
    }

private:
    int saved_ = -1;
};

}  // namespace gridfix
