// GRIB edition 2 messages made in the tests: sections filled octet by octet
// (numbered from 1 as in the published templates), messages around them,
// and a fixture that reads them through a grid-file slot.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>

#include "core/resrc.h"
#include "core/var_intern.h"
#include "gridfile/grib_intern.h"
#include "grib_fixture.h"

namespace g2 {

class Section {
public:
    Section(int number, size_t length) : b(length, '\0')
    {
        u32(1, static_cast<unsigned long>(length));
        u8(5, static_cast<unsigned>(number));
    }
    Section &u8(int k, unsigned v)
    {
        b.at(static_cast<size_t>(k - 1)) = static_cast<char>(v & 0xFF);
        return *this;
    }
    Section &u16(int k, unsigned v) { return u8(k, v >> 8).u8(k + 1, v); }
    Section &u32(int k, unsigned long v) { return u16(k, static_cast<unsigned>(v >> 16)).u16(k + 2, v & 0xFFFF); }
    // Sign and magnitude, as GRIB 2 writes signed numbers.
    Section &s8(int k, int v) { return u8(k, v < 0 ? 0x80u | static_cast<unsigned>(-v) : static_cast<unsigned>(v)); }
    Section &s32(int k, long v)
    {
        return u32(k, v < 0 ? 0x80000000UL | static_cast<unsigned long>(-v) : static_cast<unsigned long>(v));
    }
    // Degrees in millionths.
    Section &deg(int k, double d) { return s32(k, std::lround(d * 1e6)); }
    // Claims another length than the bytes it has.
    Section &claim(unsigned long length) { return u32(1, length); }
    std::string b;
};

// Identification: centre 7, reference time 2024-03-15 12:30:45.
inline Section ids(int centre = 7)
{
    Section s(1, 21);
    s.u16(6, static_cast<unsigned>(centre)).u16(13, 2024).u8(15, 3).u8(16, 15).u8(17, 12).u8(18, 30).u8(19, 45);
    return s;
}

// A latitude/longitude grid (template 3.0) of ni x nj data points.
inline Section latlon(unsigned long ni, unsigned long nj, double la1, double lo1, double la2, double lo2,
                      unsigned scan = 0)
{
    Section s(3, 72);
    s.u32(7, ni * nj).u16(13, 0).u32(31, ni).u32(35, nj).deg(47, la1).deg(51, lo1).deg(56, la2).deg(60, lo2).u8(72, scan);
    return s;
}

// A Lambert conformal grid (template 3.30) with true latitudes 25 and grid
// lengths in metres.
inline Section lambert(unsigned long nx, unsigned long ny, double la1, double lo1, double lov, double d_m,
                       unsigned scan = 0x40, unsigned centre_flag = 0)
{
    Section s(3, 81);
    s.u32(7, nx * ny).u16(13, 30).u32(31, nx).u32(35, ny).deg(39, la1).deg(43, lo1).deg(48, 25).deg(52, lov);
    s.u32(56, static_cast<unsigned long>(d_m * 1000)).u32(60, static_cast<unsigned long>(d_m * 1000));
    s.u8(64, centre_flag).u8(65, scan).deg(66, 25).deg(70, 25);
    return s;
}

// A product section of template 4.`number` for temperature (0, 0, 0) from
// model 96, forecast hour 6, at 500 hPa.
inline Section product(int number, size_t length = 0)
{
    const size_t len = length ? length
                              : number == 0 ? 34
                              : number == 1 ? 37
                              : number == 2 ? 36
                              : number == 5 ? 47
                              : number == 8 ? 58
                              : number == 9 ? 71
                              : number == 11 ? 61
                              : number == 12 ? 60
                                             : 34;
    Section s(4, len);
    s.u16(8, static_cast<unsigned>(number)).u8(10, 0).u8(11, 0).u8(12, 2).u8(14, 96).u8(18, 1).u32(19, 6);
    s.u8(23, 100).u8(24, 0).u32(25, 50000).u8(29, 255).u8(30, 255).u32(31, 0xFFFFFFFFUL);
    return s;
}

// Simple packing of `points` values of 0 bits (each the reference, 0).
inline Section data_rep(unsigned long points = 0) { return Section(5, 21).u32(6, points); }
// A bitmap section of indicator 255: no bitmap.
inline Section bitmap() { return Section(6, 6).u8(6, 255); }
inline Section data() { return Section(7, 12); }

// A message of these section bytes with its indicator and end section.
inline std::string message(const std::string &body, int discipline = 0)
{
    const unsigned long long total = 16 + body.size() + 4;
    std::string m = "GRIB";
    m += std::string(2, '\0');
    m += static_cast<char>(discipline);
    m += '\x02';
    for (int i = 7; i >= 0; --i) m += static_cast<char>(total >> (8 * i) & 0xFF);
    return m + body + "7777";
}

// Message `m` with its indicator claiming `total` octets instead.
inline std::string claim_total(std::string m, unsigned long long total)
{
    for (int i = 0; i < 8; ++i) m.at(static_cast<size_t>(8 + i)) = static_cast<char>(total >> (8 * (7 - i)) & 0xFF);
    return m;
}

inline std::string message(std::initializer_list<Section> sections, int discipline = 0)
{
    std::string body;
    for (const Section &s : sections) body += s.b;
    return message(body, discipline);
}

// The sections of one field after the grid.
inline std::string field(const Section &pds)
{
    return pds.b + data_rep().b + bitmap().b + data().b;
}

// Reads GRIB files through a grid-file slot with the project's lookup
// files along "file_path".
class Grib2Test : public gridfix::GribTest {
protected:
    // Opens a GRIB file and reads its information: the slot, or -1 when
    // the file gives no information.
    int open(const std::string &path)
    {
        int t = GRD_GRIB;
        const int fd = GRD_open(path.c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        if (fd >= 0 && GRD_getinfo(fd, &info) != 0) {
            GRD_close(fd);
            return -1;
        }
        return fd;
    }
    // Reads record `n` of a file holding `bytes` (header only unless
    // rep_type says otherwise): the result of GRD_read.
    int read(const std::string &bytes, gridfix::Grid &g, int n = 0, int rep_type = 1)
    {
        const int fd = open(write("m.grb2", bytes));
        EXPECT_GE(fd, 0);
        if (fd < 0) return -1;
        int result = -1;
        for (int i = 0; i <= n; ++i) {
            int num = i;
            result = GRD_read(fd, &g.r, rep_type, &num);
            if (result != 0) break;
        }
        GRD_close(fd);
        return result;
    }
    // Header-only reads of every record of `path`: the count read before
    // the first failure.
    int walk(const std::string &path, int rep_type = 1)
    {
        const int fd = open(path);
        if (fd < 0) return 0;
        gridfix::Grid g;
        int n = 0;
        for (; n < 100000; ++n) {
            int num = n;
            if (GRD_read(fd, &g.r, rep_type, &num) != 0) break;
        }
        GRD_close(fd);
        return n;
    }
};

}  // namespace g2
