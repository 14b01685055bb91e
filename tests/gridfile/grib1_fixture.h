// Small GRIB edition 1 products made in the tests: sections addressed by
// octet number (from 1), sign-magnitude numbers and packed values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grib1fix {

// A section of `n` octets whose octets 1-3 hold its length.
struct Section {
    std::string bytes;
    explicit Section(size_t n = 0) : bytes(n, '\0') { if (n) length(n); }
    unsigned char &operator()(int k) { return reinterpret_cast<unsigned char &>(bytes[size_t(k) - 1]); }
    void u16(int k, unsigned v) { (*this)(k) = v >> 8 & 0xFF; (*this)(k + 1) = v & 0xFF; }
    void u24(int k, unsigned v) { (*this)(k) = v >> 16 & 0xFF; u16(k + 1, v & 0xFFFF); }
    // A 24-bit sign-magnitude value.
    void s24(int k, int v) { u24(k, static_cast<unsigned>(v < 0 ? -v : v) | (v < 0 ? 0x800000u : 0u)); }
    void length(size_t n) { u24(1, static_cast<unsigned>(n)); }
    void append(const std::string &more)
    {
        bytes += more;
        length(bytes.size());
    }
};

// A product definition of 28 octets: centre 7, model 81, grid `grid`,
// parameter 11 at 500 hPa, 2024-03-15 12Z, analysis.
inline Section pds(int grid, int flag)
{
    Section s(28);
    s(4) = 2;
    s(5) = 7;
    s(6) = 81;
    s(7) = static_cast<unsigned char>(grid);
    s(8) = static_cast<unsigned char>(flag);
    s(9) = 11;
    s(10) = 100;
    s.u16(11, 500);
    s(13) = 24;
    s(14) = 3;
    s(15) = 15;
    s(16) = 12;
    s(18) = 1;
    return s;
}

// A latitude/longitude grid description (millidegrees; increments given
// when di > 0).
inline Section latlon_gds(int nx, int ny, int la1, int lo1, int la2, int lo2, int di, int dj, int scan)
{
    Section s(32);
    s(5) = 255;
    s(6) = 0;
    s.u16(7, static_cast<unsigned>(nx));
    s.u16(9, static_cast<unsigned>(ny));
    s.s24(11, la1);
    s.s24(14, lo1);
    s(17) = di > 0 ? 0x80 : 0;
    s.s24(18, la2);
    s.s24(21, lo2);
    s.u16(24, static_cast<unsigned>(di > 0 ? di : 0));
    s.u16(26, static_cast<unsigned>(dj > 0 ? dj : 0));
    s(28) = static_cast<unsigned char>(scan);
    return s;
}

// Values packed `bits` wide, most significant bit first.
inline std::string pack(const std::vector<uint32_t> &values, int bits)
{
    std::string out;
    uint64_t acc = 0;
    int have = 0;
    for (uint32_t v : values) {
        acc = acc << bits | (bits ? v & ((uint64_t{1} << bits) - 1) : 0);
        have += bits;
        while (have >= 8) {
            have -= 8;
            out += static_cast<char>(acc >> have & 0xFF);
        }
    }
    if (have) out += static_cast<char>(acc << (8 - have) & 0xFF);
    return out;
}

// A binary data section: reference value `ref` (IBM float bytes, 0 when
// not given), binary scale 0 (x1), `bits` wide values.
inline Section bds(const std::vector<uint32_t> &values, int bits, const std::string &ref = std::string(4, '\0'))
{
    Section s(11);
    s.bytes.replace(6, 4, ref);
    s(11) = static_cast<unsigned char>(bits);
    s.append(pack(values, bits));
    return s;
}

// A bitmap section over `present` (one flag a point).
inline Section bms(const std::vector<bool> &present)
{
    Section s(6);
    std::vector<uint32_t> flags(present.begin(), present.end());
    s.append(pack(flags, 1));
    return s;
}

// The whole product: indicator, the sections given, "7777".
inline std::string product(const std::vector<Section> &sections)
{
    std::string body;
    for (const Section &s : sections) body += s.bytes;
    const size_t total = 8 + body.size() + 4;
    std::string p = "GRIB";
    p += static_cast<char>(total >> 16 & 0xFF);
    p += static_cast<char>(total >> 8 & 0xFF);
    p += static_cast<char>(total & 0xFF);
    p += '\x01';
    return p + body + "7777";
}

}  // namespace grib1fix
