// Sequential Huffman DCT JPEG decoder, 8- and 12-bit samples.
//
// Follows ITU-T T.81 (ISO/IEC 10918-1): markers and segments of annex B,
// Huffman decoding of annex F.2.2, restart intervals.  The inverse DCT is the
// scaled separable one of Arai, Agui and Nakajima (1988) in single precision,
// with the dequantisation carrying the scale factors; results agree with an
// exact integer IDCT within one sample unit.
//
// Every length the stream claims is checked against the bytes present;
// damaged entropy-coded data end the decoding with a message, data that end
// early leave the rest of the picture flat.
#include "satellite/jpeg_seq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "core/mess.h"

namespace {

// Decodes a whole sequential Huffman JPEG held in memory into interleaved 16-bit samples.
// Decoder::run walks the markers: table segments fill the Huffman and dequantisation tables, the
// frame header allocates one sample plane per component, and a scan entropy-decodes, dequantises
// and inverse-transforms block after block into those planes. Tables must therefore come before
// the scan that uses them, and the frame header before any scan. Once the markers are done,
// output() crops the padded planes, upsamples them and converts three components to RGB.
// JSEQ_precision is a separate light walk over the headers that lets a caller choose a decoder
// first.
constexpr M_type kWarn = 192;
// Counts width x height x components before padding to whole MCUs; at two bytes a sample the limit
// is 512 MiB.
constexpr uint64_t kMaxSamples = uint64_t(1) << 28;  // largest picture accepted

// Natural (row-major) position of each zig-zag index; 16 guard entries keep
// a damaged run inside the block.
constexpr int kZigzag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Markers (second byte after 0xFF).
constexpr int kSOF0 = 0xC0, kSOF1 = 0xC1, kDHT = 0xC4, kDAC = 0xCC, kRST0 = 0xD0, kSOI = 0xD8,
              kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB, kDNL = 0xDC, kDRI = 0xDD;

// Sizes the look-up tables at 512 entries each. A longer code has look_len 0 and takes the
// length-by-length search in decode_symbol.
constexpr int kLookBits = 9;  // Huffman codes up to this length decode by one table look-up

// One Huffman table in two forms: direct look-up on the next kLookBits bits, and the canonical
// per-length bounds for longer codes. read_dht builds both from the same code counts, so they must
// change together.
struct Huff {
    bool defined = false;
    uint8_t look_len[1 << kLookBits];  // 0: the code is longer
    uint8_t look_sym[1 << kLookBits];
    int32_t maxcode[18];               // largest code of each length, -1 none
    // Codes of one length are consecutive, so a code's symbol is vals[valptr[l] + code -
    // mincode[l]]. With two codes of length 2 (00, 01) and one of length 3 (100), mincode[3] is 4
    // and valptr[3] is 2, so 100 gives vals[2].
    int32_t mincode[17];
    int32_t valptr[17];
    uint8_t vals[256];
    // Whole AC coefficients whose code and extra bits fit the look-ahead:
    // zero run, value and bits taken (0: use the general path).
    struct Fast {
        int16_t value;
        uint8_t run;
        uint8_t len;
    } fast[1 << kLookBits];
};

// A component's plane is stored at its own resolution and padded to whole MCUs, so bw * 8 is the
// row stride and can exceed the picture width. The table selectors are overwritten by each scan
// header that names the component.
struct Component {
    int id = 0;
    int h = 1, v = 1;     // sampling factors
    int tq = 0;           // quantisation table
    int bw = 0, bh = 0;   // plane size in blocks
    std::vector<uint16_t> plane;  // bw*8 x bh*8 samples
    int dc_pred = 0;
    int td = 0, ta = 0;   // Huffman tables of the current scan
};

// Bit reader over entropy-coded data: removes the stuffed zero bytes, stops
// at a marker and feeds zero bits past it or past the end of the data.
struct Bits {
    const unsigned char *p = nullptr, *end = nullptr;
    // Bits are left-aligned: the next bit to read is the top one, and consuming means shifting
    // left and lowering n by the same amount.
    uint64_t buf = 0;
    int n = 0;           // valid bits at the top of buf
    // Not lowered when bits are consumed. Zero bytes always enter behind the real ones, so once
    // fake * 8 exceeds n some of them have been used: with n = 60, fake = 7 (56 bits) is still
    // read-ahead, while fake = 8 (64 bits) means 4 were taken.
    int fake = 0;        // zero bytes fed in place of data
    bool marker = false;

    // Tops buf up to at least 57 valid bits, one byte at a time. It never fails: past the data it
    // goes on with zeros, and the caller learns of that through overrun(). The bytes 12 FF 00 34
    // enter as 12 FF 34.
    void fill()
    {
        while (n <= 56) {
            unsigned b = 0;
            if (!marker && p < end) {
                b = *p;
                if (b == 0xFF) {
                    if (p + 1 < end && p[1] == 0) {
                        p += 2;
                    } else {
                        // p stays on the 0xFF, so that the restart handling and run() can find the
                        // marker from there.
                        marker = true;
                        b = 0;
                        ++fake;
                    }
                } else {
                    ++p;
                }
            } else {
                ++fake;
            }
            buf |= uint64_t(b) << (56 - n);
            n += 8;
        }
    }
    // True when bits beyond the real data have been used.
    bool overrun() const { return fake * 8 > n; }
    void reset()
    {
        buf = 0;
        n = 0;
        fake = 0;
        marker = false;
    }
};

// Handed up from block decoding without printing; read_scan turns it into a message.
enum class Cause { none, bad_code, bad_run, no_table };

// Causes of failure and their messages.
const char *cause_text(Cause c)
{
    switch (c) {
    case Cause::bad_code: return "JPEG: bad Huffman code\n";
    case Cause::bad_run: return "JPEG: coefficient run past the end of a block\n";
    case Cause::no_table: return "JPEG: scan uses an undefined table\n";
    default: return "";
    }
}

// Takes one Huffman code off the reader and returns its symbol, or -1 when no code of up to 16
// bits matches. The caller must have at least 16 valid bits in the buffer, as nothing is refilled
// here.
inline int decode_symbol(Bits &bits, const Huff &h)
{
    const unsigned look = static_cast<unsigned>(bits.buf >> (64 - kLookBits));
    const int len = h.look_len[look];
    if (len) {
        bits.buf <<= len;
        bits.n -= len;
        return h.look_sym[look];
    }
    // A look-up miss rules out lengths up to kLookBits, so the search starts one above. Within a
    // length the codes are the smallest values not yet ruled out, hence a value not above
    // maxcode[l] is a match; the -1 of an unused length makes the loop pass over it.
    int l = kLookBits + 1;
    int32_t code = static_cast<int32_t>(bits.buf >> (64 - l));
    while (l <= 16 && code > h.maxcode[l]) {
        ++l;
        code = static_cast<int32_t>(bits.buf >> (64 - l));
    }
    if (l > 16) return -1;
    bits.buf <<= l;
    bits.n -= l;
    // The mask keeps the index inside the 256 entries of vals.
    return h.vals[(h.valptr[l] + code - h.mincode[l]) & 0xFF];
}

// The next s bits as a signed difference (T.81 F.2.2.1 EXTEND).
inline int receive_extend(Bits &bits, int s)
{
    // Also needed for the shift below: 64 - s would be 64, which is undefined for a 64-bit value.
    if (s == 0) return 0;
    int v = static_cast<int>(bits.buf >> (64 - s));
    bits.buf <<= s;
    bits.n -= s;
    // A leading 0 bit marks a negative difference. For s = 3 the bits 101 stay 5, while 010 reads
    // as 2, which is below 4, and becomes 2 + 1 - 8 = -5.
    if (v < (1 << (s - 1))) v += 1 - (1 << s);
    return v;
}

// Scale factors of the AAN inverse DCT: 1 and cos(k pi / 16) sqrt(2).
std::array<float, 8> aan_scale()
{
    std::array<float, 8> s{};
    s[0] = 1.0f;
    for (int k = 1; k < 8; ++k) s[k] = static_cast<float>(std::cos(k * std::numbers::pi / 16.0) * std::sqrt(2.0));
    return s;
}

// One-dimensional AAN inverse DCT of 8 values read at stride `si`, written
// at stride `so`.
inline void idct8(const float *in, int si, float *out, int so)
{
    // The even inputs form one half and the odd inputs the other; each output pair k and 7 - k is
    // then their sum and difference. Inputs must already carry the aan_scale factors, which is why
    // so few multiplications remain here.
    const float e0 = in[0], e1 = in[2 * si], e2 = in[4 * si], e3 = in[6 * si];
    const float t10 = e0 + e2, t11 = e0 - e2;
    const float t13 = e1 + e3;
    const float t12 = (e1 - e3) * 1.414213562f - t13;
    const float a0 = t10 + t13, a3 = t10 - t13, a1 = t11 + t12, a2 = t11 - t12;

    const float o4 = in[si], o5 = in[3 * si], o6 = in[5 * si], o7 = in[7 * si];
    const float z13 = o6 + o5, z10 = o6 - o5, z11 = o4 + o7, z12 = o4 - o7;
    const float b7 = z11 + z13;
    const float b11 = (z11 - z13) * 1.414213562f;
    const float z5 = (z10 + z12) * 1.847759065f;
    const float b10 = z5 - z12 * 1.082392200f;
    const float b12 = z5 - z10 * 2.613125930f;
    const float b6 = b12 - b7;
    const float b5 = b11 - b6;
    const float b4 = b10 - b5;

    out[0] = a0 + b7;
    out[7 * so] = a0 - b7;
    out[so] = a1 + b6;
    out[6 * so] = a1 - b6;
    out[2 * so] = a2 + b5;
    out[5 * so] = a2 - b5;
    out[3 * so] = a3 + b4;
    out[4 * so] = a3 - b4;
}

// Decodes one stream; the data are borrowed and must outlive the object. Inside a segment handler
// pos_ stands on the two length bytes, so the payload starts at pos_ + 2. An object serves for one
// run only, because output() may move a plane out of it.
class Decoder {
public:
    Decoder(const unsigned char *data, size_t size) : d_(data), size_(size) {}

    int run(JSEQ_image *out);

private:
    const unsigned char *d_;
    size_t size_;
    size_t pos_ = 0;
    int precision_ = 0, width_ = 0, height_ = 0;
    int hmax_ = 1, vmax_ = 1, mcux_ = 0, mcuy_ = 0;
    bool frame_ = false;
    int restart_ = 0;
    bool early_ = false;
    bool dc_only_ = false;  // the last block decoded has no AC coefficient
    std::vector<Component> comps_;
    Huff dc_[4], ac_[4];
    bool qdef_[4] = {};
    uint16_t q_[4][64] = {};
    float qf_[4][64] = {};  // zig-zag order, with the IDCT scale factors
    std::array<float, 8> scale_ = aan_scale();

    // Prints the message and returns -1, so that a caller can report and leave in one statement.
    int fail(const char *text)
    {
        MESS_print(kWarn, "%s", text);
        return -1;
    }
    int u16(size_t at) const { return (d_[at] << 8) | d_[at + 1]; }

    int segment_len(size_t *len);
    int read_frame(size_t len, int marker);
    int read_dht(size_t len);
    int read_dqt(size_t len);
    int read_scan(size_t len);
    Cause decode_scan(std::vector<int> &sc);
    Cause decode_block(Bits &bits, Component &c, float *blk);
    void put_block(float *blk, Component &c, int bx, int by);
    bool next_marker_at(size_t *at);
    void output(JSEQ_image *out);
};

// Reads the length at pos_ without moving pos_. The length includes its own two bytes, hence the
// minimum of 2, and a segment that passes ends within the data, which the table readers rely on
// for their own bounds.
int Decoder::segment_len(size_t *len)
{
    if (pos_ + 2 > size_) return fail("JPEG: data end inside a marker segment\n");
    size_t l = static_cast<size_t>(u16(pos_));
    if (l < 2 || pos_ + l > size_) return fail("JPEG: marker segment longer than the data\n");
    *len = l;
    return 0;
}

// Checks the frame header and allocates the planes. The size limits come before the allocation, so
// a few header bytes cannot claim a huge picture. The limit of 256 samples per data byte is four
// blocks of 64 samples at two bits each.
int Decoder::read_frame(size_t len, int marker)
{
    if (frame_) return fail("JPEG: more than one frame\n");
    if (len < 8) return fail("JPEG: short frame header\n");
    const size_t at = pos_ + 2;
    precision_ = d_[at];
    height_ = u16(at + 1);
    width_ = u16(at + 3);
    const int nf = d_[at + 5];
    if (precision_ != 8 && precision_ != 12) return fail("JPEG: sample precision other than 8 or 12 bits\n");
    if (marker == kSOF0 && precision_ != 8) return fail("JPEG: baseline frame with 12-bit samples\n");
    if (height_ == 0) return fail("JPEG: image height given by a DNL marker is not supported\n");
    if (width_ == 0) return fail("JPEG: image width 0\n");
    if (nf < 1 || nf > 4 || len != 8 + 3 * static_cast<size_t>(nf)) return fail("JPEG: bad frame header\n");
    if (uint64_t(width_) * height_ * nf > kMaxSamples) return fail("JPEG: image too large\n");
    // Every 8 x 8 block takes at least two bits of entropy-coded data.
    if (uint64_t(width_) * height_ > uint64_t(size_) * 256) return fail("JPEG: image larger than its data\n");
    comps_.assign(nf, Component{});
    for (int i = 0; i < nf; ++i) {
        Component &c = comps_[i];
        c.id = d_[at + 6 + 3 * i];
        c.h = d_[at + 7 + 3 * i] >> 4;
        c.v = d_[at + 7 + 3 * i] & 15;
        c.tq = d_[at + 8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return fail("JPEG: bad frame header\n");
        hmax_ = std::max(hmax_, c.h);
        vmax_ = std::max(vmax_, c.v);
    }
    // Rounds up to whole MCUs. A width of 100 with hmax_ = 2 gives (100 + 15) / 16 = 7 MCUs, so a
    // component with h = 2 is 14 blocks wide and one with h = 1 is 7.
    mcux_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    mcuy_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    for (Component &c : comps_) {
        c.bw = mcux_ * c.h;
        c.bh = mcuy_ * c.v;
        c.plane.assign(size_t(c.bw) * 8 * c.bh * 8, 0);
    }
    frame_ = true;
    return 0;
}

// One segment may hold several tables, each a class and slot byte, 16 code counts and the symbols.
// Codes are assigned in canonical order: counting up within a length, then doubled for the next. A
// slot defined again replaces the earlier table for later scans.
int Decoder::read_dht(size_t len)
{
    size_t at = pos_ + 2;
    const size_t stop = pos_ + len;
    while (at < stop) {
        if (at + 17 > stop) return fail("JPEG: bad Huffman table\n");
        const int tc = d_[at] >> 4, th = d_[at] & 15;
        if (tc > 1 || th > 3) return fail("JPEG: bad Huffman table\n");
        int counts[17] = {};
        int total = 0;
        for (int l = 1; l <= 16; ++l) total += counts[l] = d_[at + l];
        if (total > 256 || at + 17 + total > stop) return fail("JPEG: bad Huffman table\n");
        Huff &h = tc == 0 ? dc_[th] : ac_[th];
        std::memcpy(h.vals, d_ + at + 17, total);
        std::memset(h.look_len, 0, sizeof h.look_len);
        int32_t code = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            h.valptr[l] = k;
            h.mincode[l] = code;
            for (int i = 0; i < counts[l]; ++i, ++k, ++code) {
                if (code >= (1 << l)) return fail("JPEG: bad Huffman table\n");   // more codes than bits allow
                if (l <= kLookBits) {
                    const int shift = kLookBits - l;
                    // Every index that begins with this code gets the entry: a 2-bit code leaves 7
                    // free bits and fills 128 entries.
                    for (int f = 0; f < (1 << shift); ++f) {
                        h.look_len[(code << shift) | f] = static_cast<uint8_t>(l);
                        h.look_sym[(code << shift) | f] = h.vals[k];
                    }
                }
            }
            h.maxcode[l] = counts[l] ? code - 1 : -1;
            code <<= 1;
        }
        h.maxcode[17] = INT32_MAX;
        // Precomputes AC coefficients that fit the look-ahead completely. With a 3-bit code for
        // symbol 0x12 (run 1, size 2) followed by the bits 01, v is 1, becomes 1 + 1 - 4 = -2, and
        // len is 5. Symbols of size 0 are left out because they carry no value and end the block
        // or skip zeros.
        for (int look = 0; look < (1 << kLookBits); ++look) {
            Huff::Fast &f = h.fast[look];
            f = Huff::Fast{0, 0, 0};
            const int l = h.look_len[look];
            if (tc == 0 || l == 0) continue;
            const int rs = h.look_sym[look], sz = rs & 15;
            if (sz == 0 || l + sz > kLookBits) continue;
            int v = (look >> (kLookBits - l - sz)) & ((1 << sz) - 1);
            if (v < (1 << (sz - 1))) v += 1 - (1 << sz);
            f = Huff::Fast{static_cast<int16_t>(v), static_cast<uint8_t>(rs >> 4), static_cast<uint8_t>(l + sz)};
        }
        h.defined = true;
        at += 17 + total;
    }
    return 0;
}

// Stores each entry with the inverse DCT's row and column factors and its division by 8 folded in,
// so that dequantising is one multiplication. The entry at k = 2 belongs to position 8 (row 1,
// column 0); a value of 16 becomes 16 x 1.387 x 1 / 8, about 2.774.
int Decoder::read_dqt(size_t len)
{
    size_t at = pos_ + 2;
    const size_t stop = pos_ + len;
    while (at < stop) {
        const int pq = d_[at] >> 4, tq = d_[at] & 15;
        const size_t need = 1 + 64 * (pq ? 2 : 1);
        if (pq > 1 || tq > 3 || at + need > stop) return fail("JPEG: bad quantisation table\n");
        for (int k = 0; k < 64; ++k) {
            q_[tq][k] = static_cast<uint16_t>(pq ? u16(at + 1 + 2 * k) : d_[at + 1 + k]);
            const int n = kZigzag[k];
            qf_[tq][k] = q_[tq][k] * scale_[n / 8] * scale_[n % 8] / 8.0f;
        }
        qdef_[tq] = true;
        at += need;
    }
    return 0;
}

// Decodes one block into blk, dequantised and in row-major order, and sets dc_only_ for the
// put_block call that must follow before the next block. The component's DC predictor is carried
// from block to block, so blocks must be decoded in stream order.
Cause Decoder::decode_block(Bits &bits, Component &c, float *blk)
{
    std::memset(blk, 0, 64 * sizeof(float));
    const Huff &dc = dc_[c.td];
    const Huff &ac = ac_[c.ta];
    const float *q = qf_[c.tq];
    // 32 bits cover the longest step between refills: an AC code of 16 bits with up to 15 extra
    // bits. The DC code and its difference can need 16 each and are refilled separately.
    if (bits.n < 32) bits.fill();
    const int s = decode_symbol(bits, dc);
    if (s < 0 || s > 16) return Cause::bad_code;
    if (bits.n < 32) bits.fill();
    c.dc_pred += receive_extend(bits, s);
    blk[0] = static_cast<float>(c.dc_pred) * q[0];
    dc_only_ = true;
    for (int k = 1; k < 64;) {
        if (bits.n < 32) bits.fill();
        // Tried first, since one look-up yields run, value and length together. A len of 0 means
        // the coefficient needs the general path below.
        const Huff::Fast f = ac.fast[bits.buf >> (64 - kLookBits)];
        if (f.len) {
            k += f.run;
            if (k > 63) return Cause::bad_run;
            blk[kZigzag[k]] = static_cast<float>(f.value) * q[k];
            ++k;
            dc_only_ = false;
            bits.buf <<= f.len;
            bits.n -= f.len;
            continue;
        }
        const int rs = decode_symbol(bits, ac);
        if (rs < 0) return Cause::bad_code;
        const int r = rs >> 4, sz = rs & 15;
        if (sz == 0) {
            // Size 0 with run 15 stands for 16 zeros and decoding goes on; size 0 with another run
            // ends the block, and the rest stays at the zeros set above.
            if (r != 15) break;
            k += 16;
            continue;
        }
        k += r;
        if (k > 63) return Cause::bad_run;
        blk[kZigzag[k]] = static_cast<float>(receive_extend(bits, sz)) * q[k];
        ++k;
        dc_only_ = false;
    }
    return Cause::none;
}

// Transforms one block and writes it at block position bx, by of the component's plane. Without AC
// coefficients the transform is skipped. Otherwise columns are done first into ws, then rows, with
// samples clamped to the precision's range.
void Decoder::put_block(float *blk, Component &c, int bx, int by)
{
    // Moves the signed result to the unsigned range, with the extra half turning truncation into
    // rounding. At 8 bits, a DC sum of 20 with a table entry of 4 gives 20 x 4 / 8 = 10, then
    // 138.5, stored as 138.
    const float shift = static_cast<float>(1 << (precision_ - 1)) + 0.5f;
    const int maxv = (1 << precision_) - 1;
    const size_t stride = size_t(c.bw) * 8;
    uint16_t *dst = c.plane.data() + size_t(by) * 8 * stride + size_t(bx) * 8;
    if (dc_only_) {
        // Without AC coefficients every sample of the block is the DC term.
        const float t = blk[0] + shift;
        const int v = t <= 0.0f ? 0 : static_cast<int>(t);
        const uint16_t u = static_cast<uint16_t>(v > maxv ? maxv : v);
        for (int r = 0; r < 8; ++r, dst += stride) std::fill_n(dst, 8, u);
        return;
    }
    float ws[64];
    for (int col = 0; col < 8; ++col) {
        const float *in = blk + col;
        // A column with only its first coefficient transforms to that constant, so the copy gives
        // the same result as idct8.
        if (in[8] == 0 && in[16] == 0 && in[24] == 0 && in[32] == 0 && in[40] == 0 && in[48] == 0 &&
            in[56] == 0) {
            for (int r = 0; r < 8; ++r) ws[r * 8 + col] = in[0];
            continue;
        }
        idct8(in, 8, ws + col, 8);
    }
    float row[8];
    for (int r = 0; r < 8; ++r, dst += stride) {
        idct8(ws + r * 8, 1, row, 1);
        for (int i = 0; i < 8; ++i) {
            const float t = row[i] + shift;
            const int v = t <= 0.0f ? 0 : static_cast<int>(t);
            dst[i] = static_cast<uint16_t>(v > maxv ? maxv : v);
        }
    }
}

// Position of the next marker at or after *at (0xFF, then a byte neither 0
// nor 0xFF); false when the data end first.
bool Decoder::next_marker_at(size_t *at)
{
    for (size_t i = *at; i + 1 < size_; ++i) {
        if (d_[i] == 0xFF && d_[i + 1] != 0 && d_[i + 1] != 0xFF) {
            *at = i;
            return true;
        }
    }
    *at = size_;
    return false;
}

// Decodes the entropy-coded data at pos_ for the components in sc, indices into comps_, and leaves
// pos_ where the marker search can resume. A bad block returns its cause at once and leaves pos_
// unchanged.
Cause Decoder::decode_scan(std::vector<int> &sc)
{
    Bits bits;
    bits.p = d_ + pos_;
    bits.end = d_ + size_;
    for (int i : sc) comps_[i].dc_pred = 0;
    alignas(16) float blk[64];

    const bool single = sc.size() == 1;
    int nx = mcux_, ny = mcuy_;
    // A scan of one component is not interleaved and covers only the blocks its own samples need,
    // not the MCU padding. With width 100, hmax_ = 2 and h = 2, cw is 100 and nx is 13, although
    // the plane is 14 blocks wide.
    if (single) {
        const Component &c = comps_[sc[0]];
        const int cw = (width_ * c.h + hmax_ - 1) / hmax_;
        const int ch = (height_ * c.v + vmax_ - 1) / vmax_;
        nx = (cw + 7) / 8;
        ny = (ch + 7) / 8;
    }
    int64_t count = 0;
    for (int my = 0; my < ny; ++my) {
        for (int mx = 0; mx < nx; ++mx) {
            // restart_ counts MCUs, which in a scan of one component are single blocks. The
            // interval boundary is checked before the next MCU, so no restart marker is expected
            // after the last one.
            if (restart_ && count > 0 && count % restart_ == 0) {
                // Must come before reset(), which clears the count of fed zero bytes.
                if (bits.overrun()) early_ = true;
                size_t at = static_cast<size_t>(bits.p - d_);
                // Leftover bytes before the marker are skipped. If the next marker is not a
                // restart marker, the reader stays on it and feeds zeros from then on, which
                // overrun() later reports. The restart number itself is not compared.
                if (next_marker_at(&at) && (d_[at + 1] & 0xF8) == kRST0) at += 2;
                bits.reset();
                bits.p = d_ + at;
                for (int i : sc) comps_[i].dc_pred = 0;
            }
            if (single) {
                Component &c = comps_[sc[0]];
                Cause e = decode_block(bits, c, blk);
                if (e != Cause::none) return e;
                put_block(blk, c, mx, my);
            } else {
                for (int i : sc) {
                    Component &c = comps_[i];
                    for (int v = 0; v < c.v; ++v)
                        for (int h = 0; h < c.h; ++h) {
                            Cause e = decode_block(bits, c, blk);
                            if (e != Cause::none) return e;
                            put_block(blk, c, mx * c.h + h, my * c.v + v);
                        }
                }
            }
            ++count;
        }
    }
    if (bits.overrun()) early_ = true;
    // The reader may have buffered bytes beyond the last block, but it never steps over a marker,
    // so the next one is still ahead of this position.
    pos_ = static_cast<size_t>(bits.p - d_);
    return Cause::none;
}

// Resolves the scan header's component ids and table numbers, checks that those tables have been
// defined, and runs the scan. Both a DC and an AC table are required for each component named.
int Decoder::read_scan(size_t len)
{
    if (!frame_) return fail("JPEG: scan before the frame header\n");
    const size_t at = pos_ + 2;
    const int ns = d_[at];
    if (ns < 1 || ns > 4 || len != 6 + 2 * static_cast<size_t>(ns)) return fail("JPEG: bad scan header\n");
    std::vector<int> sc;
    for (int i = 0; i < ns; ++i) {
        const int id = d_[at + 1 + 2 * i];
        const int t = d_[at + 2 + 2 * i];
        auto it = std::find_if(comps_.begin(), comps_.end(), [id](const Component &c) { return c.id == id; });
        if (it == comps_.end()) return fail("JPEG: scan names an unknown component\n");
        it->td = t >> 4;
        it->ta = t & 15;
        if (it->td > 3 || it->ta > 3 || !dc_[it->td].defined || !ac_[it->ta].defined || !qdef_[it->tq])
            return fail(cause_text(Cause::no_table));
        sc.push_back(static_cast<int>(it - comps_.begin()));
    }
    int blocks = 0;
    for (int i : sc) blocks += comps_[i].h * comps_[i].v;
    // The limit of 10 blocks per MCU applies to interleaved scans; with one component the sampling
    // factors do not group blocks.
    if (ns > 1 && blocks > 10) return fail("JPEG: bad scan header\n");
    const int ss = d_[at + 1 + 2 * ns], se = d_[at + 2 + 2 * ns], a = d_[at + 3 + 2 * ns];
    // A sequential scan carries all coefficients, 0 to 63, at full precision; other values belong
    // to progressive coding.
    if (ss != 0 || se != 63 || a != 0) return fail("JPEG: bad scan header\n");
    pos_ += len;
    Cause e = decode_scan(sc);
    if (e != Cause::none) return fail(cause_text(e));
    return 0;
}

void Decoder::output(JSEQ_image *out)
{
    const int nc = static_cast<int>(comps_.size());
    out->width = width_;
    out->height = height_;
    out->components = nc;
    out->precision = precision_;
    if (nc == 1) {
        // The plane becomes the picture: rows moved together in place, so
        // that no second picture-sized buffer is touched.
        Component &c = comps_[0];
        const size_t stride = size_t(c.bw) * 8;
        uint16_t *p = c.plane.data();
        // Row order matters: each row moves towards the start, so its target covers only rows
        // already moved. With width 100 and stride 104, row 1 goes from 104 to 100, overlapping
        // itself, hence memmove.
        for (int y = 1; y < height_; ++y)
            std::memmove(p + size_t(y) * width_, p + y * stride, width_ * sizeof(uint16_t));
        c.plane.resize(size_t(width_) * height_);
        out->samples = std::move(c.plane);
        return;
    }
    out->samples.assign(size_t(width_) * height_ * nc, 0);
    uint16_t *o = out->samples.data();
    // Upsampling by replication; three components are YCbCr.
    const float centre = static_cast<float>(1 << (precision_ - 1));
    const int maxv = (1 << precision_) - 1;
    auto clampv = [maxv](float f) {
        const int v = static_cast<int>(std::lround(f));
        return static_cast<uint16_t>(v < 0 ? 0 : v > maxv ? maxv : v);
    };
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint16_t s[4];
            for (int k = 0; k < nc; ++k) {
                const Component &c = comps_[k];
                // Maps a picture position to the component's own grid, rounding down: with h = 1
                // and hmax_ = 2, columns 4 and 5 both read sample 2.
                const int sx = x * c.h / hmax_, sy = y * c.v / vmax_;
                s[k] = c.plane[size_t(sy) * c.bw * 8 + sx];
            }
            uint16_t *p = o + (size_t(y) * width_ + x) * nc;
            if (nc == 3) {
                // Chroma is stored around the mid value. At 8 bits, the samples 100, 128, 138 give
                // cb = 0 and cr = 10, so the pixel is 114, 93, 100.
                const float yy = s[0], cb = s[1] - centre, cr = s[2] - centre;
                p[0] = clampv(yy + 1.402f * cr);
                p[1] = clampv(yy - 0.344136f * cb - 0.714136f * cr);
                p[2] = clampv(yy + 1.772f * cb);
            } else {
                for (int k = 0; k < nc; ++k) p[k] = s[k];
            }
        }
    }
}

// Returns 0, 1 when the picture is complete in size but the data ran out early, or -1. The output
// image is written only after the marker loop, so a return of -1 leaves it untouched.
int Decoder::run(JSEQ_image *out)
{
    if (size_ < 2 || d_[0] != 0xFF || d_[1] != kSOI) return fail("JPEG: no start-of-image marker\n");
    pos_ = 2;
    bool scanned = false;
    for (;;) {
        size_t at = pos_;
        if (!next_marker_at(&at)) {
            if (scanned) break;   // a stream cut after its last scan
            return fail("JPEG: data end before the image\n");
        }
        const int m = d_[at + 1];
        pos_ = at + 2;
        if (m == kEOI) break;
        if ((m & 0xF8) == kRST0) continue;   // stray restart marker
        if (m == 0x01) continue;             // TEM, no segment
        size_t len = 0;
        if (segment_len(&len) < 0) return -1;
        int res = 0;
        if (m == kSOF0 || m == kSOF1) {
            res = read_frame(len, m);
        } else if ((m >= 0xC2 && m <= 0xCF && m != kDHT && m != kDAC) ) {
            MESS_print(kWarn, "JPEG: frame type 0x%02X (progressive, lossless or arithmetic coding) not decoded\n", m);
            return -1;
        } else if (m == kDHT) {
            res = read_dht(len);
        } else if (m == kDQT) {
            res = read_dqt(len);
        } else if (m == kDRI) {
            if (len != 4) return fail("JPEG: bad restart interval\n");
            // Stays in force for later scans until another such segment changes it; 0 turns
            // restarts off.
            restart_ = u16(pos_ + 2);
        } else if (m == kSOS) {
            res = read_scan(len);
            if (res == 0) scanned = true;
            continue;   // pos_ is past the entropy-coded data
        } else if (m == kDNL) {
            // the height is already known
        }
        if (res < 0) return -1;
        // Steps over the whole segment, which is also how segments with no branch above, such as
        // comments, are skipped.
        pos_ += len;
    }
    if (!scanned) return fail("JPEG: no scan in the stream\n");
    output(out);
    if (early_) {
        MESS_print(kWarn, "JPEG: compressed data end early; the rest of the image is flat\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Walks the segments by their lengths up to the first frame header and returns its precision byte,
// which follows the marker and the two length bytes. Returns -1 when a scan, the end of the image
// or the end of the data comes first. It does not check that the value is one the decoder accepts.
int JSEQ_precision(const unsigned char *data, size_t size)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != kSOI) return -1;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return -1;
        const int m = data[at + 1];
        if (m == 0xFF) {
            ++at;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != kDHT && m != kDAC) return at + 4 < size ? data[at + 4] : -1;
        if (m == kSOS || m == kEOI) return -1;
        // Moves on by at least 2 even for a length of 0, so the loop ends on damaged headers too.
        at += 2 + ((data[at + 2] << 8) | data[at + 3]);
    }
    return -1;
}

// A null argument returns -1 without a message; otherwise the result is that of Decoder::run. The
// decoder, with its eight Huffman tables, lives on the heap rather than the stack.
int JSEQ_decode(const unsigned char *data, size_t size, JSEQ_image *out)
{
    if (!data || !out) return -1;
    auto dec = std::make_unique<Decoder>(data, size);
    return dec->run(out);
}
