// Deterministic damage for the reader tests: from one valid file, a set of
// damaged copies (cut short, bytes flipped, absurd numbers written into
// header fields, random bytes from a fixed seed).  The same seed always
// gives the same set, so a failing case can be run again by its name.
// ZEV_DAMAGE_SEED, when set, shifts every seed: a longer random campaign is
// the test programs run under many values of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace mutate {

using Bytes = std::vector<unsigned char>;

inline unsigned shifted(unsigned seed)
{
    const char *env = std::getenv("ZEV_DAMAGE_SEED");
    return seed + (env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) * 7919u : 0u);
}

struct Mutant {
    std::string name;  // what was done, for the failure message
    Bytes bytes;
    bool truncated;    // a prefix of the valid file
};

// Binary damage of `valid`.  `header` bytes from the start get every byte
// flipped and 16/32-bit fields set to absurd values at every offset; the
// rest gets flips at random positions.  About `budget` mutants.
inline std::vector<Mutant> binary(const Bytes &valid, size_t header, unsigned seed, size_t budget = 300)
{
    std::vector<Mutant> out;
    std::mt19937 rng(shifted(seed));
    const size_t n = valid.size();
    header = std::min(header, n);

    // Truncations: every length within the header, then evenly spaced.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < std::min<size_t>(n, header + 8); ++i) cuts.push_back(i);
    const size_t step = std::max<size_t>(1, n / (budget / 5 + 1));
    for (size_t i = header; i < n; i += step) cuts.push_back(i);
    if (n > 0) cuts.push_back(n - 1);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t c : cuts) out.push_back({"cut at " + std::to_string(c), Bytes(valid.begin(), valid.begin() + c), true});

    // Every header byte inverted.
    for (size_t i = 0; i < header; ++i) {
        Bytes b = valid;
        b[i] ^= 0xFF;
        out.push_back({"flip byte " + std::to_string(i), b, false});
    }
    // Absurd 16- and 32-bit values at header offsets (both byte orders are
    // covered by the symmetric patterns).
    static const uint32_t absurd[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00FFFFFFu, 0};
    for (size_t i = 0; i + 4 <= header; i += 2) {
        for (uint32_t v : absurd) {
            Bytes b = valid;
            for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
            out.push_back({"word " + std::to_string(v) + " at " + std::to_string(i), b, false});
        }
        Bytes b = valid;
        b[i] = 0xFF;
        b[i + 1] = 0xFF;
        out.push_back({"short 0xFFFF at " + std::to_string(i), b, false});
    }
    // Random flips anywhere and random tails.
    for (size_t k = 0; k < budget / 4 && n > 0; ++k) {
        Bytes b = valid;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int f = 0; f < flips; ++f) b[rng() % n] = static_cast<unsigned char>(rng());
        out.push_back({"random flips #" + std::to_string(k), b, false});
    }
    for (size_t k = 0; k < budget / 10 && n > 0; ++k) {
        Bytes b = valid;
        for (size_t i = rng() % n; i < n; ++i) b[i] = static_cast<unsigned char>(rng());
        out.push_back({"random tail #" + std::to_string(k), b, false});
    }
    for (size_t k = 0; k < 5; ++k) {
        Bytes b(rng() % 2048);
        for (auto &c : b) c = static_cast<unsigned char>(rng());
        out.push_back({"random bytes #" + std::to_string(k), b, false});
    }
    return out;
}

// Runs of 0x00 and 0xFF bytes at random places of `valid`: a zeroed or
// saturated stretch of a header or a table is the commonest damage of a
// file cut off or overwritten on a disk.
inline std::vector<Mutant> runs(const Bytes &valid, unsigned seed, size_t count = 60)
{
    std::vector<Mutant> out;
    std::mt19937 rng(shifted(seed) ^ 0x5bd1e995u);
    const size_t n = valid.size();
    for (size_t k = 0; k < count && n > 0; ++k) {
        Bytes b = valid;
        const size_t at = rng() % n;
        const size_t len = std::min<size_t>(n - at, 1 + rng() % 64);
        const unsigned char v = (k % 2) ? 0xFF : 0x00;
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len), v);
        out.push_back({"run of " + std::to_string(len) + (v ? " 0xFF" : " 0x00") + " at " + std::to_string(at), b, false});
    }
    return out;
}

// A count or length field of a format: its offset and width in bytes and
// its byte order.
struct Field {
    size_t offset;
    int width;        // 1, 2, 3, 4 or 8
    bool big_endian;
};

// Damage where the format has its structure: a cut at each section or record
// boundary (and one byte either side of it), and each count or length field
// set to 0, to all ones (-1), to its largest positive value and to a value
// just past the file's size.
inline std::vector<Mutant> structured(const Bytes &valid, const std::vector<size_t> &boundaries,
                                      const std::vector<Field> &fields)
{
    std::vector<Mutant> out;
    const size_t n = valid.size();
    for (size_t b : boundaries) {
        for (size_t c : {b - 1, b, b + 1}) {
            if (b == 0 && c > b + 1) continue;  // b - 1 wrapped
            if (c >= n) continue;
            out.push_back({"cut at boundary " + std::to_string(c), Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(c)), true});
        }
    }
    for (const Field &f : fields) {
        if (f.width <= 0 || f.width > 8 || f.offset + static_cast<size_t>(f.width) > n) continue;
        const int bits = 8 * f.width;
        const uint64_t all = bits == 64 ? ~0ull : ((1ull << bits) - 1);
        const uint64_t values[] = {0, all, all >> 1, static_cast<uint64_t>(n) + 1};
        const char *names[] = {"0", "-1", "max", "size+1"};
        for (int v = 0; v < 4; ++v) {
            Bytes b = valid;
            for (int k = 0; k < f.width; ++k) {
                const int shift = 8 * (f.big_endian ? f.width - 1 - k : k);
                b[f.offset + static_cast<size_t>(k)] = static_cast<unsigned char>((values[v] & all) >> shift);
            }
            out.push_back({"field at " + std::to_string(f.offset) + " set to " + names[v], b, false});
        }
    }
    return out;
}

// Text damage of `valid`: cuts at every line end and within lines, numbers
// replaced by absurd ones, fields dropped or doubled, random characters.
inline std::vector<Mutant> text(const std::string &valid, unsigned seed, size_t budget = 200)
{
    std::vector<Mutant> out;
    std::mt19937 rng(shifted(seed));
    auto as_bytes = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    const size_t n = valid.size();
    const size_t step = std::max<size_t>(1, n / (budget / 4 + 1));
    for (size_t c = 0; c < n; c += step) out.push_back({"cut at " + std::to_string(c), as_bytes(valid.substr(0, c)), true});
    for (size_t c = 0; c < n; ++c)
        if (valid[c] == '\n' || valid[c] == ' ') out.push_back({"cut at " + std::to_string(c), as_bytes(valid.substr(0, c)), true});

    // Every number (a run of digits) in turn replaced by absurd texts.
    static const char *const numbers[] = {"99999999999999999999", "-2147483648", "2147483647", "-1", "0",
                                          "1e38", "nan", "-inf", "x"};
    for (size_t i = 0; i < n;) {
        if (!std::isdigit(static_cast<unsigned char>(valid[i]))) { ++i; continue; }
        size_t j = i;
        while (j < n && (std::isdigit(static_cast<unsigned char>(valid[j])) || valid[j] == '.')) ++j;
        for (const char *r : numbers) {
            if (out.size() > budget * 2) break;
            std::string s = valid.substr(0, i) + r + valid.substr(j);
            out.push_back({"number at " + std::to_string(i) + " -> " + r, as_bytes(s), false});
        }
        i = j;
    }
    // A very long line, separators removed, NUL bytes, random characters.
    out.push_back({"long line", as_bytes(valid + std::string(5000, 'A') + "\n"), false});
    out.push_back({"long first line", as_bytes(std::string(5000, '9') + " " + valid), false});
    {
        std::string s = valid;
        for (auto &c : s)
            if (c == ' ' || c == ',') c = '\t';
        out.push_back({"separators as tabs", as_bytes(s), false});
        s = valid;
        s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
        out.push_back({"no line ends", as_bytes(s), false});
    }
    static const char alphabet[] = "0123456789-+.,:;=@#/ \t\n\r eE\"'{}[]()abcxyzXYZ%*";
    for (size_t k = 0; k < budget / 3 && n > 0; ++k) {
        std::string s = valid;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 1: s.erase(at, 1 + rng() % 8); break;
            case 2: s.insert(at, s.substr(at, 1 + rng() % 16)); break;
            default: s[at] = static_cast<char>(rng()); break;
            }
            if (s.empty()) s = " ";
        }
        out.push_back({"random edits #" + std::to_string(k), as_bytes(s), false});
    }
    return out;
}

}  // namespace mutate
