// A small sequential JPEG encoder for the decoder tests: one grey
// component, 8- or 12-bit samples, an exact floating-point DCT, one
// quantisation value for every coefficient, Huffman tables made here (short
// and long codes, so both decoding paths are used) and optional restart
// intervals.  Also LRIT files built record by record.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace jpegfix {

using Bytes = std::vector<unsigned char>;

constexpr int kZig[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                          12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                          35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Canonical code table from code lengths given per symbol.
struct Table {
    int counts[17] = {};
    std::vector<int> vals;
    uint32_t code[256] = {};
    int len[256] = {};
};

// DC symbols 0..15, all of length 5; AC symbols 0x00..0x3F of length 8
// (decoded by the look-up table), the rest of length 12 (the slow path).
inline Table dc_table()
{
    Table t;
    for (int s = 0; s < 16; ++s) t.vals.push_back(s);
    t.counts[5] = 16;
    return t;
}
inline Table ac_table()
{
    Table t;
    for (int s = 0; s < 256; ++s) t.vals.push_back(s);
    t.counts[8] = 64;
    t.counts[12] = 192;
    return t;
}
inline void assign_codes(Table &t)
{
    uint32_t code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < t.counts[l]; ++i, ++k, ++code) {
            t.code[t.vals[k]] = code;
            t.len[t.vals[k]] = l;
        }
        code <<= 1;
    }
}

struct BitWriter {
    Bytes &out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t v, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc = (acc << 1) | ((v >> i) & 1);
            if (++n == 8) {
                out.push_back(static_cast<unsigned char>(acc));
                if (acc == 0xFF) out.push_back(0);
                acc = 0;
                n = 0;
            }
        }
    }
    void flush()
    {
        while (n) put(1, 1);
    }
};

inline int category(int v)
{
    int a = v < 0 ? -v : v, s = 0;
    while (a) {
        ++s;
        a >>= 1;
    }
    return s;
}

inline void segment(Bytes &o, int marker, const Bytes &body)
{
    o.push_back(0xFF);
    o.push_back(static_cast<unsigned char>(marker));
    const size_t len = body.size() + 2;
    o.push_back(static_cast<unsigned char>(len >> 8));
    o.push_back(static_cast<unsigned char>(len));
    o.insert(o.end(), body.begin(), body.end());
}

// Encodes `pix` (w x h samples, row after row) with precision 8 (frame
// type 0) or 12 (frame type 1), quantisation value q and a restart marker
// every `restart` blocks (0: none).
inline Bytes encode(const std::vector<uint16_t> &pix, int w, int h, int precision, int q, int restart = 0)
{
    Table dc = dc_table(), ac = ac_table();
    assign_codes(dc);
    assign_codes(ac);
    Bytes o = {0xFF, 0xD8};
    Bytes dqt = {static_cast<unsigned char>(precision == 12 ? 0x10 : 0x00)};
    for (int k = 0; k < 64; ++k) {
        if (precision == 12) dqt.push_back(static_cast<unsigned char>(q >> 8));
        dqt.push_back(static_cast<unsigned char>(q));
    }
    segment(o, 0xDB, dqt);
    segment(o, precision == 12 ? 0xC1 : 0xC0,
            {static_cast<unsigned char>(precision), static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
             static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w), 1, 1, 0x11, 0});
    for (int cls = 0; cls < 2; ++cls) {
        const Table &t = cls ? ac : dc;
        Bytes b = {static_cast<unsigned char>(cls << 4)};
        for (int l = 1; l <= 16; ++l) b.push_back(static_cast<unsigned char>(t.counts[l]));
        for (int v : t.vals) b.push_back(static_cast<unsigned char>(v));
        segment(o, 0xC4, b);
    }
    if (restart) segment(o, 0xDD, {static_cast<unsigned char>(restart >> 8), static_cast<unsigned char>(restart)});
    segment(o, 0xDA, {1, 1, 0x00, 0, 63, 0});

    const int bw = (w + 7) / 8, bh = (h + 7) / 8;
    const double centre = precision == 12 ? 2048 : 128;
    BitWriter bits{o};
    int pred = 0, count = 0, rst = 0;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            if (restart && count > 0 && count % restart == 0) {
                bits.flush();
                o.push_back(0xFF);
                o.push_back(static_cast<unsigned char>(0xD0 + (rst++ & 7)));
                pred = 0;
            }
            ++count;
            double s[64];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Edge blocks repeat the last column and row.
                    const int sx = std::min(bx * 8 + x, w - 1), sy = std::min(by * 8 + y, h - 1);
                    s[y * 8 + x] = pix[size_t(sy) * w + sx] - centre;
                }
            int coef[64];
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            sum += s[y * 8 + x] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                                   std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                    const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                    coef[v * 8 + u] = static_cast<int>(std::lround(sum * cu * cv / 4 / q));
                }
            const int diff = coef[0] - pred;
            pred = coef[0];
            int c = category(diff);
            bits.put(dc.code[c], dc.len[c]);
            if (c) bits.put(static_cast<uint32_t>(diff < 0 ? diff + (1 << c) - 1 : diff), c);
            int run = 0;
            for (int k = 1; k < 64; ++k) {
                const int v = coef[kZig[k]];
                if (v == 0) {
                    ++run;
                    continue;
                }
                while (run > 15) {
                    bits.put(ac.code[0xF0], ac.len[0xF0]);
                    run -= 16;
                }
                c = category(v);
                const int rs = (run << 4) | c;
                bits.put(ac.code[rs], ac.len[rs]);
                bits.put(static_cast<uint32_t>(v < 0 ? v + (1 << c) - 1 : v), c);
                run = 0;
            }
            if (run) bits.put(ac.code[0], ac.len[0]);
        }
    }
    bits.flush();
    o.push_back(0xFF);
    o.push_back(0xD9);
    return o;
}

// ---- LRIT files ----

inline void put16(Bytes &b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
inline void put32(Bytes &b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// One header record: type, length of the whole record, data.
inline Bytes record(int type, const Bytes &data)
{
    Bytes b = {static_cast<unsigned char>(type)};
    put16(b, static_cast<unsigned>(data.size() + 3));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Lrit {
    int bits = 8, ncol = 4, nrow = 3, compress = 0;
    std::string pname = "GEOS(+140.0)";
    // The sub-satellite point near the image's middle.
    int32_t cfac = 10233128, lfac = 10233128, coff = 2, loff = 2;
    std::string annotation = "L-000-TEST";
    int day = 18982;
    uint32_t ms = 33353000;
    int seg = 3, nseg = 6, lseg = 0;
    // With plan_last set, the segment record has the 10-byte layout:
    // satellite, channel, segment seg, planned segments plan_first to
    // plan_last, representation.
    int plan_first = 0, plan_last = 0;
    std::vector<Bytes> extra;   // further records before the segment record
    Bytes data;                 // the image data field
};

inline Bytes structure(int bits, int ncol, int nrow, int compress)
{
    Bytes d = {static_cast<unsigned char>(bits)};
    put16(d, ncol);
    put16(d, nrow);
    d.push_back(static_cast<unsigned char>(compress));
    return record(1, d);
}

inline Bytes navigation(const std::string &name, int32_t cfac, int32_t lfac, int32_t coff, int32_t loff)
{
    Bytes d(32, ' ');
    for (size_t i = 0; i < name.size() && i < 32; ++i) d[i] = static_cast<unsigned char>(name[i]);
    put32(d, static_cast<uint32_t>(cfac));
    put32(d, static_cast<uint32_t>(lfac));
    put32(d, static_cast<uint32_t>(coff));
    put32(d, static_cast<uint32_t>(loff));
    return record(2, d);
}

inline Bytes time_stamp(int day, uint32_t ms)
{
    Bytes d = {0x40};
    put16(d, day);
    put32(d, ms);
    return record(5, d);
}

// The whole file, with the primary header's total length set to the sum of
// the records.
inline Bytes lrit_file(const Lrit &l)
{
    std::vector<Bytes> recs;
    recs.push_back(structure(l.bits, l.ncol, l.nrow, l.compress));
    recs.push_back(navigation(l.pname, l.cfac, l.lfac, l.coff, l.loff));
    recs.push_back(record(4, Bytes(l.annotation.begin(), l.annotation.end())));
    recs.push_back(time_stamp(l.day, l.ms));
    for (const Bytes &e : l.extra) recs.push_back(e);
    Bytes seg;
    if (l.plan_last) {
        put16(seg, 0x520B);
        seg.push_back(4);
        put16(seg, l.seg);
        put16(seg, l.plan_first);
        put16(seg, l.plan_last);
        seg.push_back(0);
    } else {
        seg = {static_cast<unsigned char>(l.seg), static_cast<unsigned char>(l.nseg)};
        put16(seg, l.lseg);
    }
    recs.push_back(record(128, seg));
    size_t total = 16;
    for (const Bytes &r : recs) total += r.size();
    Bytes prim = {0};
    put32(prim, static_cast<uint32_t>(total));
    put32(prim, 0);
    put32(prim, static_cast<uint32_t>(l.data.size() * 8));
    Bytes out = record(0, prim);
    for (const Bytes &r : recs) out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), l.data.begin(), l.data.end());
    return out;
}

}  // namespace jpegfix
