// McIDAS AREA file reader.
//
// Follows the AREA format of the McIDAS programmer's manual: a 64-word
// directory, a navigation block and the image lines.  Three physical forms
// are read, told apart by the byte order of directory word 1 (the format
// version, 4): native (host byte order), byte-swapped, and a big-endian
// stream in which the directory, the navigation block and every line follow
// an eight-byte synchronisation pattern and the lines are nibble-coded.
//
// Every size and offset the file claims is checked against the file itself
// before it is used: a file too short for its directory, its navigation
// block or its image lines is refused with a message.  A compressed stream
// may lose lines (they stay zero), so it is refused only when its records
// could not stand for the raster its directory claims.
#include "satellite/sat_read.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "core/mess.h"

namespace {

constexpr M_type kWarn = 192;
constexpr size_t kDirBytes = 256;
constexpr uint32_t kMaxSize = 100000;        // largest esiz and lsiz
constexpr size_t kChunk = 1 << 16;           // read buffer size
constexpr int kSyncTries = 1024;
constexpr unsigned char kSync[8] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
constexpr uint32_t kVersion = 4;             // directory word 1
// Least bytes of a compressed line record: pattern, line number, line type
// and byte count (the prefix comes on top).
constexpr uint64_t kRecordBytes = 16;
// Most rows one compressed record stands for: itself and the ten lost lines
// a jump in the line numbers may leave before it.
constexpr uint64_t kRowsPerRecord = 11;
// Most values one byte of nibble codes gives (two runs of three).
constexpr uint64_t kValuesPerByte = 6;
// Most octets a compressed line record can take: two searches for the
// synchronisation pattern (each up to kSyncTries starts of up to eight
// octets), the line number octets, the type and count octets and its
// nibble codes (at most three nibbles a value, and a count of 16 bits).
constexpr uint64_t kMaxNibbleBytes = 65536;
constexpr uint64_t record_bytes(uint64_t esiz, uint64_t prefix)
{
    return 2 * 8 * uint64_t{kSyncTries} + 5 + prefix + 4 + std::min(kMaxNibbleBytes, (3 * esiz + 5) / 2);
}

enum class Form { native, swapped, compressed };

// Where each navigation block goes.
enum Slot { kGoes, kGvar, kPs, kTanc, kNav };

// Recognised navigation blocks, tested in this order.  Word 0 (the type
// text) is never swapped, nor are the last eight words of a 512-byte block
// (its memo text).
struct NavType {
    const char *text;
    size_t cmp;      // characters compared
    size_t bytes;    // block size
    Slot slot;
    int last_swap;   // words 1 .. last_swap are integers
};
constexpr NavType kNavTypes[] = {
    {"GOES", 4, 512, kGoes, 119},
    {"GVAR", 4, 2560, kGvar, 639},
    {"PS", 2, 512, kPs, 119},
    {"MOLL", 4, 512, kNav, 119},
    {"MSAT", 4, 512, kPs, 119},
    {"RECT", 4, 512, kNav, 119},
    {"MERC", 4, 512, kNav, 119},
    {"LAMB", 4, 512, kNav, 119},
    {"TANC", 4, 512, kTanc, 119},
};

// Directory words that hold characters: the comment card and the source and
// calibration type texts.  Writers store them byte by byte, so they read the
// same in either byte order.
bool is_text_word(int w) { return (w >= 24 && w <= 31) || w == 51 || w == 52; }

void swap_word(unsigned char *p) { std::reverse(p, p + 4); }

// Buffered forward reader over the open file.  It knows the file's length
// when the file is a regular one (-1 for pipes) and never moves backwards.
class Stream {
public:
    void start(FILE *f)
    {
        f_ = f;
        std::fseek(f_, 0, SEEK_SET);   // fails harmlessly on a pipe
        std::clearerr(f_);
        buf_.assign(kChunk, 0);
        beg_ = 0;
        len_ = pos_ = 0;
        struct stat sb;
        flen_ = (fstat(fileno(f_), &sb) == 0 && S_ISREG(sb.st_mode)) ? static_cast<int64_t>(sb.st_size) : -1;
    }

    int64_t length() const { return flen_; }

    // Reads the rest of a stream whose length is unknown (a pipe) into the
    // buffer, so that its length is known before anything is sized by it;
    // at most to offset `most`.  False when the stream goes on past it (the
    // buffer then holds no more than that).
    bool slurp(uint64_t most)
    {
        if (flen_ >= 0) return true;
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        beg_ += pos_;
        len_ -= pos_;
        pos_ = 0;
        // One octet past the most, to tell a stream that goes on.
        const uint64_t room = most >= beg_ ? most - beg_ + 1 : 1;
        while (len_ < room) {
            if (len_ == buf_.size())
                buf_.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{buf_.size()} * 2, room)));
            size_t got = std::fread(buf_.data() + len_, 1, buf_.size() - len_, f_);
            if (got == 0) break;
            len_ += got;
        }
        if (len_ >= room) return false;
        flen_ = static_cast<int64_t>(beg_ + len_);
        return true;
    }
    uint64_t offset() const { return beg_ + pos_; }
    const unsigned char *here() const { return buf_.data() + pos_; }
    size_t avail() const { return len_ - pos_; }
    void advance(size_t n) { pos_ += n; }

    // Next byte 0..255, or -1 at end of data.
    int byte()
    {
        if (pos_ == len_ && !refill()) return -1;
        return buf_[pos_++];
    }

    // Makes `n` bytes available contiguously at here(); false when the file
    // ends first (avail() then tells how many there are).
    bool ensure(size_t n)
    {
        if (len_ - pos_ >= n) return true;
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        beg_ += pos_;
        len_ -= pos_;
        pos_ = 0;
        if (buf_.size() < n) buf_.resize(n);
        while (len_ < n) {
            size_t got = std::fread(buf_.data() + len_, 1, buf_.size() - len_, f_);
            if (got == 0) break;
            len_ += got;
        }
        return len_ >= n;
    }

    // Moves forward to absolute offset `off`; false when the data end first.
    bool seek(uint64_t off)
    {
        if (off < offset()) return false;
        if (off <= beg_ + len_) {
            pos_ = static_cast<size_t>(off - beg_);
            return true;
        }
        if (flen_ >= 0) {
            if (off > static_cast<uint64_t>(flen_)) return false;
            if (fseeko(f_, static_cast<off_t>(off), SEEK_SET) != 0) return false;
            beg_ = off;
            len_ = pos_ = 0;
            return true;
        }
        beg_ += len_;
        len_ = pos_ = 0;
        while (beg_ < off) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(buf_.size(), off - beg_));
            size_t got = std::fread(buf_.data(), 1, want, f_);
            if (got == 0) return false;
            beg_ += got;
        }
        return true;
    }

    // Copies the next `n` bytes into `dst`: what the buffer holds, then large
    // remainders straight from the file.  Returns the count copied.
    size_t read(unsigned char *dst, size_t n)
    {
        size_t done = 0;
        while (done < n) {
            if (pos_ == len_) {
                size_t want = n - done;
                if (want >= buf_.size()) {
                    beg_ += len_;
                    len_ = pos_ = 0;
                    size_t got = std::fread(dst + done, 1, want, f_);
                    beg_ += got;
                    done += got;
                    break;
                }
                if (!refill()) break;
            }
            size_t k = std::min(n - done, len_ - pos_);
            std::memcpy(dst + done, buf_.data() + pos_, k);
            pos_ += k;
            done += k;
        }
        return done;
    }

private:
    bool refill()
    {
        beg_ += len_;
        pos_ = 0;
        len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        return len_ > 0;
    }

    FILE *f_ = nullptr;
    std::vector<unsigned char> buf_;
    uint64_t beg_ = 0;   // file offset of buf_[0]
    size_t len_ = 0;     // valid bytes in buf_
    size_t pos_ = 0;     // read position in buf_
    int64_t flen_ = -1;
};

struct State {
    Stream in;
    int bshift = 0;                     // kept for the life of the process
    std::vector<unsigned char> scan;    // the compressed line being decoded
    int nib_bytes = 0;                  // nibble bytes consumed in the line
    int low = 0;                        // 1: next nibble is the low half

    void reset_line()
    {
        nib_bytes = 0;
        low = 0;
    }
};
State st;

// Applies the bit shift to a sample of `bits` bits and keeps the 8 bits
// just below its top byte boundary: (v << shift) >> (bits - 8), low 8 bits.
inline unsigned char shifted(uint64_t v, int shift, int drop)
{
    if (shift >= 0)
        v = shift >= 48 ? 0 : v << shift;
    else
        v = -shift >= 48 ? 0 : v >> -shift;
    return static_cast<unsigned char>((v >> drop) & 0xFF);
}

// Next nibble 0..15, high half of a byte first; -1 at end of data.
int getnib()
{
    if (!st.in.ensure(1)) return -1;
    int b = *st.in.here();
    if (!st.low) {
        st.low = 1;
        return b >> 4;
    }
    st.in.advance(1);
    st.nib_bytes++;
    st.low = 0;
    return b & 0x0F;
}

// Looks for the synchronisation pattern: 1 found (positioned after it),
// 0 not within kSyncTries attempts, -1 at end of data.  A byte that breaks
// a partial match is not taken again as the start of a pattern.
int getsync()
{
    for (int t = 0; t < kSyncTries; ++t) {
        int b = st.in.byte();
        if (b < 0) return -1;
        if (b != 0) continue;
        int i = 1;
        for (; i < 8; ++i)
            if (st.in.byte() != kSync[i]) break;
        if (i == 8) return 1;
    }
    return 0;
}

int fail(const char *text) { MESS_print(kWarn, "SAT_read_AREA: %s\n", text); return -1; }

void *copy_block(const unsigned char *src, size_t n)
{
    void *p = std::malloc(n);
    if (p) std::memcpy(p, src, n);
    return p;
}

// Reads the lines of the native and swapped forms.  Multi-byte elements are
// taken high byte first whatever the form of the file.
int read_plain(const MC_area_dir &d, unsigned char *img)
{
    const size_t esiz = d.esiz, lsiz = d.lsiz, zsiz = d.zsiz;
    const int sh = st.bshift;
    unsigned char lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = shifted(static_cast<uint64_t>(i), sh, 0);

    if (zsiz == 1 && d.yzprefix == 0) {
        // Contiguous lines: one block.
        size_t n = esiz * lsiz;
        if (st.in.read(img, n) != n) return fail("File ends before its last image line");
        if (sh != 0)
            for (size_t i = 0; i < n; ++i) img[i] = lut[img[i]];
        return 0;
    }

    std::vector<unsigned char> line(esiz * zsiz);
    for (size_t row = 0; row < lsiz; ++row) {
        unsigned char *out = img + row * esiz;
        if (!st.in.seek(st.in.offset() + d.yzprefix) || st.in.read(line.data(), line.size()) != line.size())
            return fail("File ends before its last image line");
        const unsigned char *p = line.data();
        if (zsiz == 1) {
            for (size_t e = 0; e < esiz; ++e) out[e] = lut[p[e]];
        } else if (zsiz == 2) {
            if (sh == 0) {
                for (size_t e = 0; e < esiz; ++e) out[e] = p[2 * e];
            } else {
                for (size_t e = 0; e < esiz; ++e)
                    out[e] = shifted(static_cast<uint64_t>(p[2 * e]) << 8 | p[2 * e + 1], sh, 8);
            }
        } else {
            for (size_t e = 0; e < esiz; ++e) {
                const unsigned char *q = p + 4 * e;
                uint64_t v = static_cast<uint64_t>(q[0]) << 24 | static_cast<uint64_t>(q[1]) << 16 |
                             static_cast<uint64_t>(q[2]) << 8 | q[3];
                out[e] = shifted(v, sh, 24);
            }
        }
    }
    return 0;
}

// Change of the running value for nibble codes 1 to 12.
constexpr int kDelta[13] = {0, -6, 6, -5, 5, -4, 4, -3, 3, -2, 2, -1, 1};

// Decodes one compressed line of at most `n` nibble bytes into st.scan.
void decode_line(int n, size_t esiz)
{
    st.reset_line();
    size_t ind = 0;
    int v = 0;
    auto store = [&](int times) {
        for (int i = 0; i < times; ++i, ++ind)
            if (ind < esiz) st.scan[ind] = static_cast<unsigned char>(v);
    };
    while (st.nib_bytes < n) {
        int c = getnib();
        if (c < 0 || ind >= esiz) break;
        if (c == 0) {
            int hi = getnib();
            int lo = hi < 0 ? -1 : getnib();
            if (lo < 0) break;
            v = hi << 4 | lo;
            store(1);
        } else if (c <= 12) {
            v = (v + kDelta[c]) & 0xFF;
            store(1);
        } else {
            store(c - 12);
        }
    }
}

// Reads the lines of the compressed stream.  Lost or implausible line
// numbers leave zero rows; they are no failure.
void read_compressed(const MC_area_dir &d, unsigned char *img)
{
    const size_t esiz = d.esiz;
    const int64_t lsiz = d.lsiz;
    st.scan.assign(esiz, 0);
    int64_t prev = 0;
    int64_t rows = 0;
    while (rows < lsiz) {
        std::fill(st.scan.begin(), st.scan.end(), 0);
        int64_t k = lsiz;
        if (getsync() == 1) {
            int b = st.in.byte();
            if (b > 0) {
                getsync();
                b = st.in.byte();
            }
            int b1 = st.in.byte(), b2 = st.in.byte(), b3 = st.in.byte();
            if (b >= 0 && b1 >= 0 && b2 >= 0 && b3 >= 0) {
                k = static_cast<int64_t>(b) << 24 | b1 << 16 | b2 << 8 | b3;
                if ((prev > 0 && k > prev + 10) || k > lsiz || k < prev) k = prev;
            }
        }
        st.in.seek(st.in.offset() + d.yzprefix);
        for (int64_t m = prev; m <= k - 2 && rows < lsiz; ++m) rows++;   // missing lines stay zero
        if (k == lsiz) break;

        int t1 = st.in.byte(), t2 = st.in.byte(), n1 = st.in.byte(), n2 = st.in.byte();
        int type = (t1 < 0 || t2 < 0) ? -1 : t1 << 8 | t2;
        int n = (n1 < 0 || n2 < 0) ? 0 : n1 << 8 | n2;
        decode_line(n, esiz);
        if (type == 6)
            for (auto &c : st.scan) c = static_cast<unsigned char>(c << 2);
        if (st.bshift != 0)
            for (auto &c : st.scan) c = shifted(c, st.bshift, 0);
        if (rows < lsiz) {
            std::memcpy(img + static_cast<size_t>(rows) * esiz, st.scan.data(), esiz);
            rows++;
        }
        prev = k;
    }
}

}  // namespace

int SAT_set_bit_shift(int val)
{
    st.bshift = val;
    return 0;
}

int SAT_free_AREA(MC_area *area)
{
    if (!area) return 0;
    std::free(area->dir);
    std::free(area->navg);
    std::free(area->navgv);
    std::free(area->navps);
    std::free(area->navtanc);
    std::free(area->nav);
    std::free(area->image);
    area->dir = nullptr;
    area->navg = nullptr;
    area->navgv = nullptr;
    area->navps = nullptr;
    area->navtanc = nullptr;
    area->nav = nullptr;
    area->image = nullptr;
    return 0;
}

int SAT_read_AREA(FILE *file, MC_area *area)
{
    if (!file || !area) return fail("No file");
    Stream &in = st.in;
    in.start(file);

    // Form of the file, from the byte order of word 1.
    if (!in.ensure(8)) return fail("File too short for an AREA directory");
    uint32_t w1;
    std::memcpy(&w1, in.here() + 4, 4);
    Form form = w1 == kVersion ? Form::native
              : w1 == __builtin_bswap32(kVersion) ? Form::swapped : Form::compressed;
    const bool swap = form == Form::swapped ||
                      (form == Form::compressed && std::endian::native == std::endian::little);

    // Directory.
    if (form == Form::compressed && getsync() != 1)
        return fail("No synchronisation pattern before the directory");
    if (!in.ensure(kDirBytes)) return fail("File too short for its directory");
    auto *dir = static_cast<MC_area_dir *>(copy_block(in.here(), kDirBytes));
    if (!dir) return fail("Unable to allocate the directory");
    area->dir = dir;
    if (swap) {
        auto *bytes = reinterpret_cast<unsigned char *>(dir);
        for (int w = 0; w < 64; ++w)
            if (!is_text_word(w)) swap_word(bytes + 4 * w);
    }
    in.advance(kDirBytes);

    // Navigation block.
    if (form == Form::compressed && getsync() != 1)
        return fail("No synchronisation pattern before the navigation block");
    const uint64_t nav_start = in.offset();
    in.ensure(4);
    for (const NavType &t : kNavTypes) {
        if (in.avail() < t.cmp || std::memcmp(in.here(), t.text, t.cmp) != 0) continue;
        if (!in.ensure(t.bytes)) {
            MESS_print(kWarn, "SAT_read_AREA: File too short for its %s navigation block\n", t.text);
            return -1;
        }
        auto *block = static_cast<unsigned char *>(copy_block(in.here(), t.bytes));
        if (!block) return fail("Unable to allocate the navigation block");
        if (swap)
            for (int w = 1; w <= t.last_swap; ++w) swap_word(block + 4 * w);
        switch (t.slot) {
        case kGoes: area->navg = reinterpret_cast<MC_nav_goes *>(block); break;
        case kGvar: area->navgv = reinterpret_cast<MC_nav_gvar *>(block); break;
        case kPs: area->navps = reinterpret_cast<MC_nav_ps *>(block); break;
        case kTanc: area->navtanc = reinterpret_cast<MC_nav_tanc *>(block); break;
        case kNav: area->nav = reinterpret_cast<MC_nav *>(block); break;
        }
        std::snprintf(area->type, sizeof area->type, "%s", t.text);
        break;
    }

    // The image data begin navkey bytes after the directory, taken to start
    // 256 bytes before the navigation block.
    if (dir->navkey < kDirBytes) {
        MESS_print(kWarn, "SAT_read_AREA: Invalid image data offset %u\n", dir->navkey);
        return -1;
    }
    const uint64_t data_start = nav_start + dir->navkey - kDirBytes;

    if (dir->esiz < 1 || dir->esiz > kMaxSize || dir->lsiz < 1 || dir->lsiz > kMaxSize)
        return fail("Invalid image parameters");
    if (form != Form::compressed && dir->zsiz != 1 && dir->zsiz != 2 && dir->zsiz != 4) {
        MESS_print(kWarn, "SAT_read_AREA: Element size %u not supported\n", dir->zsiz);
        return -1;
    }

    // What the file must hold, checked before anything large is allocated
    // (a pipe is checked as it is read, a compressed one read whole first).
    // A compressed stream from a pipe is read at most as far as its raster
    // can use: a record a row, and one more (a stream that goes on is not
    // read until memory runs out).
    if (form == Form::compressed) {
        const uint64_t most = data_start + (uint64_t{dir->lsiz} + 1) * record_bytes(dir->esiz, dir->yzprefix);
        if (!in.slurp(most)) {
            MESS_print(kWarn, "SAT_read_AREA: Stream longer than its image can use (%llu bytes)\n",
                       static_cast<unsigned long long>(most));
            return -1;
        }
    }
    const int64_t flen = in.length();
    if (flen >= 0 && data_start > static_cast<uint64_t>(flen)) {
        MESS_print(kWarn, "SAT_read_AREA: Image data offset %llu beyond end of file\n",
                   static_cast<unsigned long long>(data_start));
        return -1;
    }
    if (form != Form::compressed && flen >= 0) {
        uint64_t need = data_start + static_cast<uint64_t>(dir->lsiz) *
                                         (dir->yzprefix + static_cast<uint64_t>(dir->esiz) * dir->zsiz);
        if (need > static_cast<uint64_t>(flen)) {
            MESS_print(kWarn, "SAT_read_AREA: File too short for its image (%lld of %llu bytes)\n",
                       static_cast<long long>(flen), static_cast<unsigned long long>(need));
            return -1;
        }
    }
    if (form == Form::compressed && flen >= 0) {
        // Lost lines stay zero, but a record stands for at most a few rows
        // and its codes for at most a few values a byte: a raster far larger
        // than that is not a stream cut short but a directory that asks for
        // more than the file can give.
        const uint64_t rows = uint64_t{dir->lsiz} * (kRecordBytes + dir->yzprefix);
        const uint64_t values = uint64_t{dir->esiz} * dir->lsiz / kValuesPerByte;
        const uint64_t need = (std::max(rows, values) + kRowsPerRecord - 1) / kRowsPerRecord;
        const uint64_t held = static_cast<uint64_t>(flen) - data_start;
        if (held < need) {
            MESS_print(kWarn, "SAT_read_AREA: File too short for its image (%llu of %llu bytes)\n",
                       static_cast<unsigned long long>(held), static_cast<unsigned long long>(need));
            return -1;
        }
    }
    if (!in.seek(data_start)) {
        MESS_print(kWarn, "SAT_read_AREA: Image data offset %llu beyond end of file\n",
                   static_cast<unsigned long long>(data_start));
        return -1;
    }

    const size_t npix = static_cast<size_t>(dir->esiz) * dir->lsiz;
    area->image = static_cast<unsigned char *>(std::calloc(npix, 1));
    if (!area->image) {
        MESS_print(kWarn, "SAT_read_AREA: Unable to allocate an image of %u x %u\n", dir->esiz, dir->lsiz);
        return -1;
    }
    if (form == Form::compressed) {
        read_compressed(*dir, area->image);
        return 0;
    }
    return read_plain(*dir, area->image);
}
