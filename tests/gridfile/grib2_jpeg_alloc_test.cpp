// Failed allocations in the JPEG 2000 unpacker and its read-ahead: each
// C++ allocation made while a field is unpacked fails in turn, and the
// field is then decoded right or refused with a message; nothing is thrown
// out of the unpacker or out of a worker (which would end the program).
//
// The program replaces the global operator new to make the allocations
// fail, so it is a test program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gridfile/grib2_ahead.h"
#include "gridfile/grib2_data.h"
#include "grib2_fixture.h"

namespace {

// While armed, the allocation that brings the count to 0 fails.
std::atomic<bool> armed{false};
std::atomic<long> countdown{-1};
std::atomic<bool> failed_one{false};

void *allocate(std::size_t n)
{
    if (armed && countdown.fetch_sub(1) == 0) {
        failed_one = true;
        throw std::bad_alloc();
    }
    void *p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

using namespace gridfix;

namespace {

const std::string kWave = ZEV_SHARED_DATA "/grib2/gdaswave.t00z.wcoast.0p16.f000.grib2";
constexpr int kFields = 5;

class JpegAlloc : public g2::Grib2Test {
protected:
    void TearDown() override
    {
        armed = false;
        GRIB2_ahead_force_workers(0);
        g2::Grib2Test::TearDown();
    }
};

TEST_F(JpegAlloc, EveryFailedAllocationIsARefusalOrTheRightField)
{
    NEED(kWave);
    GRIB2_ahead_force_workers(1);
    const std::string bytes = slurp(kWave);
    // The fields read as usual, and where their code streams lie.
    std::vector<std::vector<float>> want;
    std::vector<long> at, size;
    {
        const int fd = open(kWave);
        ASSERT_GE(fd, 0);
        Grid g;
        size_t soc = 0;
        for (int n = 0; n < kFields; ++n) {
            int num = n;
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
            want.emplace_back(g.r.grid, g.r.grid + static_cast<size_t>(g.r.domain.nx) * g.r.domain.ny);
            soc = bytes.find("\xFF\x4F\xFF\x51", n ? soc + 1 : 0);
            ASSERT_NE(soc, std::string::npos);
            const unsigned char *h = reinterpret_cast<const unsigned char *>(bytes.data() + soc - 5);
            ASSERT_EQ(h[4], 7);
            at.push_back(static_cast<long>(soc));
            size.push_back(static_cast<long>(GRIB_be32(h)) - 5);
        }
        GRD_close(fd);
    }
    // Round k fails the k-th allocation made while the unpacker runs, until
    // a round passes without one.
    long rounds = 0;
    for (long k = 0; k < 5000; ++k, ++rounds) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        failed_one = false;
        countdown = k;
        const int fd = open(kWave);
        ASSERT_GE(fd, 0);
        std::FILE *f = std::fopen(kWave.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Grid g;
        for (int n = 0; n < kFields; ++n) {
            int num = n;
            // The field's grid, packing and bitmap, as its data section
            // finds them (a header read leaves no bitmap: each decode
            // reads its own field's).
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
            std::vector<float> out(want[static_cast<size_t>(n)].size());
            std::fseek(f, at[static_cast<size_t>(n)], SEEK_SET);
            messages().clear();
            int r = -1;
            armed = true;
            try {
                r = GRIB2_jpeg(f, size[static_cast<size_t>(n)], out.data(), g.r.domain.nx, g.r.domain.ny);
            } catch (...) {
                armed = false;
                ADD_FAILURE() << "exception out of the unpacker, field " << n;
            }
            armed = false;
            if (r == 1) {
                EXPECT_EQ(out, want[static_cast<size_t>(n)]) << "field " << n;
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_NE(all_messages().find("GRIB_DS: Unable to allocate"), std::string::npos)
                    << "field " << n << ": " << all_messages();
            }
        }
        GRIB2_ahead_close(f);
        std::fclose(f);
        GRD_close(fd);
        if (!failed_one) break;
    }
    // The rounds reached past the last allocation of the five fields.
    EXPECT_LT(rounds, 5000);
    EXPECT_GT(rounds, 10);
}

}  // namespace
