// Builders of small AREA files for the reader tests: the native and
// byte-swapped forms and the sync-framed compressed stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/mess.h"

namespace areafix {

// Directory word numbers.
enum Word {
    kType = 1, kNdate = 3, kNtime = 4, kLcor = 5, kEcor = 6, kLsiz = 8, kEsiz = 9, kZsiz = 10,
    kLres = 11, kEres = 12, kPrefix = 14, kFiltmap = 18, kNavkey = 33, kStartscan = 47,
};

using Bytes = std::vector<unsigned char>;

struct Spec {
    // Words are held as host-order numbers, word i going to byte 4 * i of the directory. Values
    // set for the text words are ignored by header(), which takes those from the strings below.
    uint32_t w[64] = {};
    std::string comments = "TEST IMAGE";
    std::string stype = "VISR", ctype = "BRIT";
    std::string nav = "RECT";     // navigation type text (padded to 4)
    size_t nav_bytes = 512;
    Bytes data;                   // image data as stored after the block

    Spec(uint32_t esiz, uint32_t lsiz, uint32_t zsiz = 1)
    {
        w[kType] = 4;
        w[kNdate] = 99123;
        w[kNtime] = 181500;
        w[kLsiz] = lsiz;
        w[kEsiz] = esiz;
        w[kZsiz] = zsiz;
        w[kLres] = 2;
        w[kEres] = 3;
        w[kLcor] = 100;
        w[kEcor] = 200;
        w[kFiltmap] = 0x10;
        w[kNavkey] = 768;
    }
};

// Words 24 to 31 are bytes 96 to 127, the comments; words 51 and 52 are bytes 204 and 208, stype
// and ctype.
inline bool text_word(int i) { return (i >= 24 && i <= 31) || i == 51 || i == 52; }

// Overwrites four bytes in place and never grows the vector, so at + 4 must lie within it.
inline void put_word(Bytes &b, size_t at, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i) {
        int shift = big ? 24 - 8 * i : 8 * i;
        b[at + i] = static_cast<unsigned char>(v >> shift);
    }
}

inline bool host_big() { const uint16_t x = 1; return *reinterpret_cast<const unsigned char *>(&x) == 0; }

// Directory and navigation block; `big` gives the byte order of the integer
// words (text words are stored as characters).
inline Bytes header(const Spec &s, bool big)
{
    // The block must have at least 4 bytes, since the type text is copied to its start whatever
    // nav_bytes is.
    Bytes b(256 + s.nav_bytes, 0);
    for (int i = 0; i < 64; ++i)
        if (!text_word(i)) put_word(b, 4 * i, s.w[i], big);
    std::memcpy(&b[96], s.comments.data(), std::min<size_t>(32, s.comments.size()));
    std::memcpy(&b[204], s.stype.data(), std::min<size_t>(4, s.stype.size()));
    std::memcpy(&b[208], s.ctype.data(), std::min<size_t>(4, s.ctype.size()));
    std::string t = s.nav;
    // Cuts longer text as well as padding shorter text with blanks, so "PS" becomes "PS" and two
    // blanks.
    t.resize(4, ' ');
    std::memcpy(&b[256], t.data(), 4);
    size_t words = s.nav_bytes / 4;
    // Each word has its own value, so a test can tell a word that was swapped from one that was
    // not: word 5 is 1005, word 639 is 1639.
    for (size_t i = 1; i < words; ++i) put_word(b, 256 + 4 * i, static_cast<uint32_t>(1000 + i), big);
    // These 32 characters fill bytes 480 to 511 of a 512-byte block. They replace the numbers
    // there, so a reader that swaps them spoils the text.
    if (s.nav_bytes == 512) std::memcpy(&b[256 + 480], "MEMO TEXT OF THE BLOCK KEPT AS IS", 32);
    return b;
}

// Native (host order) or byte-swapped file.
inline Bytes plain(const Spec &s, bool swapped)
{
    // The inequality works as an exclusive or: on a little-endian host a swapped file is
    // big-endian, on a big-endian host little-endian.
    Bytes b = header(s, host_big() != swapped);
    // Zeros fill the gap up to a larger navkey. A smaller one moves nothing: the data still follow
    // the block.
    if (s.w[kNavkey] > b.size()) b.resize(s.w[kNavkey], 0);
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// One line record of the compressed stream.
struct Line {
    uint32_t num;
    std::vector<int> nibbles;
    uint16_t type = 0;
    bool stray_zero = false;      // a 0 byte right before the record's pattern
};

inline void sync(Bytes &b)
{
    static const unsigned char p[8] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    b.insert(b.end(), p, p + 8);
}

// The directory is big-endian on every host, and s.data is not used. A record takes 16 bytes plus
// the prefix and the packed nibbles.
inline Bytes compressed(const Spec &s, const std::vector<Line> &lines)
{
    Bytes h = header(s, true);
    Bytes b;
    sync(b);
    b.insert(b.end(), h.begin(), h.begin() + 256);
    sync(b);
    b.insert(b.end(), h.begin() + 256, h.end());
    for (const Line &l : lines) {
        if (l.stray_zero) b.push_back(0);
        sync(b);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(l.num >> (24 - 8 * i)));
        b.insert(b.end(), s.w[kPrefix], 0x77);
        Bytes nib;
        for (size_t i = 0; i < l.nibbles.size(); i += 2) {
            // An odd count is filled up with code 13, which repeats the last value once more; on a
            // line not yet full that adds a value.
            int lo = i + 1 < l.nibbles.size() ? l.nibbles[i + 1] : 13;
            nib.push_back(static_cast<unsigned char>(l.nibbles[i] << 4 | lo));
        }
        b.push_back(static_cast<unsigned char>(l.type >> 8));
        b.push_back(static_cast<unsigned char>(l.type));
        // The count is in bytes, not nibbles, and has 16 bits, so a line can hold at most 65535
        // bytes of codes.
        b.push_back(static_cast<unsigned char>(nib.size() >> 8));
        b.push_back(static_cast<unsigned char>(nib.size()));
        b.insert(b.end(), nib.begin(), nib.end());
    }
    return b;
}

// A file in the test's temporary folder, removed at the end.
struct TempFile {
    std::string path;
    explicit TempFile(const Bytes &b, const char *name = "area")
    {
        char tmpl[] = "/tmp/zev_area_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        path += name;
        close(fd);
        unlink(tmpl);
        FILE *f = std::fopen(path.c_str(), "wb");
        // An empty vector may have a null data pointer, so nothing is written and the file stays
        // empty.
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Captures the message printer's output.
struct Captured {
    M_type type;
    std::string text;
};
// One list serves the whole program and outlives each test, so it must be cleared before a test
// looks at it.
inline std::vector<Captured> &captured()
{
    static std::vector<Captured> v;
    return v;
}
inline void capture(M_type type, const std::string &text) { captured().push_back({type, text}); }

// Joins messages of every type, so comparing the result with one message also proves that nothing
// else was printed.
inline std::string all_text()
{
    std::string s;
    for (auto &c : captured()) s += c.text;
    return s;
}

inline bool printed(M_type type, const std::string &text)
{
    for (auto &c : captured())
        if (c.type == type && c.text == text) return true;
    return false;
}

}  // namespace areafix
