// Builders of small GINI files for the reader tests: the 512-octet product
// header, the plain form (heading, header, raw or PNG body) and the
// zlib-blocked form (heading lines, then one zlib stream per block), and a
// minimal PNG writer.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace ginifix {

using Bytes = std::vector<unsigned char>;

// Header fields a test varies.
struct Head {
    int entity = 15, sector = 1, channel = 6;
    int yy = 105, month = 9, day = 12, hour = 22, minute = 40, second = 7;
    int proj = 3;
    int nx = 8, ny = 6;
    uint32_t lat1 = 163691, lon1 = 0x800000 | 1131333;  // signed angles, 1e-4 degrees
    uint32_t oct28 = 0x800000 | 950000;                  // orientation or last latitude
    uint32_t oct31 = 81271;                              // Dx or last longitude
    uint32_t dy = 81271;
    int flag37 = 0, flag38 = 0;
    uint32_t latin = 250000;
};

// Signed angle field of `deg` degrees.
inline uint32_t gangle(double deg)
{
    const uint32_t v = static_cast<uint32_t>(std::lround(std::fabs(deg) * 10000.0));
    return deg < 0 ? (0x800000 | v) : v;
}

inline void put3(Bytes &b, size_t octet, uint32_t v)
{
    b[octet - 1] = static_cast<unsigned char>(v >> 16);
    b[octet] = static_cast<unsigned char>(v >> 8);
    b[octet + 1] = static_cast<unsigned char>(v);
}

// The 512 header octets.
inline Bytes header(const Head &h)
{
    Bytes b(512, 0);
    b[0] = 1;
    b[1] = static_cast<unsigned char>(h.entity);
    b[2] = static_cast<unsigned char>(h.sector);
    b[3] = static_cast<unsigned char>(h.channel);
    b[8] = static_cast<unsigned char>(h.yy);
    b[9] = static_cast<unsigned char>(h.month);
    b[10] = static_cast<unsigned char>(h.day);
    b[11] = static_cast<unsigned char>(h.hour);
    b[12] = static_cast<unsigned char>(h.minute);
    b[13] = static_cast<unsigned char>(h.second);
    b[15] = static_cast<unsigned char>(h.proj);
    b[16] = static_cast<unsigned char>(h.nx >> 8);
    b[17] = static_cast<unsigned char>(h.nx);
    b[18] = static_cast<unsigned char>(h.ny >> 8);
    b[19] = static_cast<unsigned char>(h.ny);
    put3(b, 21, h.lat1);
    put3(b, 24, h.lon1);
    put3(b, 28, h.oct28);
    put3(b, 31, h.oct31);
    put3(b, 34, h.dy);
    b[36] = static_cast<unsigned char>(h.flag37);
    b[37] = static_cast<unsigned char>(h.flag38);
    put3(b, 39, h.latin);
    return b;
}

inline const std::string kHeading = "TIGE06 KNES 122240\r\r\n";   // 21 bytes

// Pixels 0, 1, 2, ... (mod 251) of an nx x ny image.
inline Bytes ramp(int nx, int ny)
{
    Bytes p(static_cast<size_t>(nx) * ny);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>(i % 251);
    return p;
}

// Pixels that do not compress (a fixed pseudo-random sequence), so that
// the zlib form of a small image is as long as a real one's first read.
inline Bytes noise(int nx, int ny)
{
    Bytes p(static_cast<size_t>(nx) * ny);
    uint32_t v = 12345;
    for (auto &c : p) {
        v = v * 1103515245u + 12345u;
        c = static_cast<unsigned char>(v >> 16);
    }
    return p;
}

// Plain form: heading, header, body.
inline Bytes plain(const Head &h, const Bytes &body, const std::string &heading = kHeading)
{
    Bytes b(heading.begin(), heading.end());
    const Bytes hd = header(h);
    b.insert(b.end(), hd.begin(), hd.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes deflate_block(const Bytes &in)
{
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    Bytes out(n);
    compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 6);
    out.resize(n);
    return out;
}

// zlib form: heading line, one stream of heading + header, then one stream
// per `rows_per_block` rows of `pixels`.
inline Bytes zlib_form(const Head &h, const Bytes &pixels, int rows_per_block = 2)
{
    Bytes b(kHeading.begin(), kHeading.end());
    Bytes first(kHeading.begin(), kHeading.end());
    const Bytes hd = header(h);
    first.insert(first.end(), hd.begin(), hd.end());
    const Bytes z = deflate_block(first);
    b.insert(b.end(), z.begin(), z.end());
    const size_t step = static_cast<size_t>(h.nx) * rows_per_block;
    for (size_t at = 0; at < pixels.size(); at += step) {
        const Bytes rows(pixels.begin() + at, pixels.begin() + std::min(pixels.size(), at + step));
        const Bytes zr = deflate_block(rows);
        b.insert(b.end(), zr.begin(), zr.end());
    }
    return b;
}

inline void chunk(Bytes &b, const char *type, const Bytes &data)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(n >> (8 * i)));
    Bytes td(type, type + 4);
    td.insert(td.end(), data.begin(), data.end());
    b.insert(b.end(), td.begin(), td.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, td.data(), static_cast<uInt>(td.size())));
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(crc >> (8 * i)));
}

// An 8-bit PNG of colour type `ctype` (0 grey: one sample, 2 RGB: the
// pixel value in all three), not interlaced.
inline Bytes png(int w, int h, const Bytes &pixels, int ctype = 0)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                  static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                  static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                  static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h),
                  8, static_cast<unsigned char>(ctype), 0, 0, 0};
    chunk(b, "IHDR", ihdr);
    const int spp = ctype == 2 ? 3 : 1;
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);   // filter none
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < spp; ++s) raw.push_back(pixels[static_cast<size_t>(y) * w + x]);
    }
    chunk(b, "IDAT", deflate_block(raw));
    chunk(b, "IEND", {});
    return b;
}

}  // namespace ginifix
