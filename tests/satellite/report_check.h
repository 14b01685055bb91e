// What a satellite reader may give back for a damaged file, and a runner
// that puts every damaged copy of a file through a reader.
//
// A refusal holds no pixels.  A report holds a positive size, a row length
// of at least its width, a pixel buffer of at least row length x height
// bytes, finite domain numbers (missing ones are -9999) and terminated
// texts.  Under the address sanitizer the buffer's size is the size that
// was allocated; without it the last byte of the claimed rows is read.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator: whether a pointer is the start of one
// of its blocks, and the block's size.
extern "C" int __sanitizer_get_ownership(const volatile void *p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
#endif

#include "../support/mutate.h"
#include "zevimg.h"

namespace reportcheck {

inline ::testing::AssertionResult sound_report(const IMG_report &im)
{
    if (im.width < 1 || im.height < 1) return ::testing::AssertionFailure() << "size " << im.width << "x" << im.height;
    if (im.bytes_line < im.width)
        return ::testing::AssertionFailure() << "row of " << im.bytes_line << " bytes for " << im.width << " pixels";
    if (!im.data) return ::testing::AssertionFailure() << "no pixels";
    const size_t need = static_cast<size_t>(im.bytes_line) * static_cast<size_t>(im.height);
#if defined(__SANITIZE_ADDRESS__)
    if (!__sanitizer_get_ownership(im.data)) return ::testing::AssertionFailure() << "pixels not a heap block";
    const size_t have = __sanitizer_get_allocated_size(im.data);
    if (have < need)
        return ::testing::AssertionFailure() << im.bytes_line << " x " << im.height << " bytes claimed, " << have
                                             << " allocated";
#else
    volatile unsigned char last = im.data[need - 1];
    (void)last;
#endif
    const Domain &d = im.domain;
    for (float v : {d.plat, d.plon, d.clat, d.clon, d.dx, d.dy, d.param[0], d.param[1], d.param[2]})
        if (!std::isfinite(v)) return ::testing::AssertionFailure() << "domain number " << v << " (proj " << d.proj << ")";
    if (strnlen(im.info, sizeof im.info) == sizeof im.info) return ::testing::AssertionFailure() << "info unterminated";
    if (strnlen(im.datim, sizeof im.datim) == sizeof im.datim)
        return ::testing::AssertionFailure() << "date label unterminated";
    return ::testing::AssertionSuccess();
}

// The standing damage of one valid file: cuts, flips and absurd words of
// its first `header` bytes and random flips (mutate::binary), runs of 0x00
// and 0xFF (mutate::runs), and cuts and absurd counts at the format's own
// boundaries and count fields (mutate::structured).  The header given to
// mutate::binary is kept short: the fields that matter are named.
inline std::vector<mutate::Mutant> damage_of(const mutate::Bytes &valid, size_t header, unsigned seed,
                                             const std::vector<size_t> &boundaries,
                                             const std::vector<mutate::Field> &fields, size_t budget = 60)
{
    std::vector<mutate::Mutant> all = mutate::binary(valid, header, seed, budget);
    for (auto &m : mutate::runs(valid, seed, 30)) all.push_back(std::move(m));
    for (auto &m : mutate::structured(valid, boundaries, fields)) all.push_back(std::move(m));
    return all;
}

// Writes each mutant to `path` and calls `read`, which reads it into the
// report and says whether the reader accepted it; the report must then be
// sound, and a refusal must hold no pixels.  `said` (when given) tells
// whether the refusal printed its reason.  Returns the number of mutants.
inline size_t run_all(const std::vector<mutate::Mutant> &mutants, const std::string &path,
                      const std::function<bool(const char *, IMG_report *)> &read,
                      const std::function<bool()> &said = nullptr)
{
    for (const mutate::Mutant &m : mutants) {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            ADD_FAILURE() << "cannot write " << path;
            return 0;
        }
        if (!m.bytes.empty()) std::fwrite(m.bytes.data(), 1, m.bytes.size(), f);
        std::fclose(f);
        IMG_report image{};
        IMG_init(&image);
        if (read(path.c_str(), &image)) {
            EXPECT_TRUE(sound_report(image)) << m.name;
        } else {
            EXPECT_EQ(image.data, nullptr) << m.name << ": refused with pixels";
            if (said) {
                EXPECT_TRUE(said()) << m.name << ": refused without a message";
            }
        }
        IMG_free(&image);
        if (::testing::Test::HasFailure()) return 0;
    }
    return mutants.size();
}

}  // namespace reportcheck
