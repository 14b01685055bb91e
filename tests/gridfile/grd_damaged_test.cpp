// Damaged grid files made from good ones (cut short, numbers replaced,
// bytes flipped) read the way the grid calculator reads them: a read must
// fail with -1 and no values, or give a whole array; never crash, hang or
// hand back values it did not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../support/mutate.h"
#include "grid_fixture.h"
#include "zevgrd.h"

// Every allocation is filled with 0xBE, so values a reader never stored show
// up as that pattern (the good files hold no such value).
extern "C" const char *__asan_default_options() { return "malloc_fill_byte=190"; }
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using namespace gridfix;

namespace {

constexpr uint32_t kUnset = 0xBEBEBEBEu;

class DamagedGrid : public GridTest {
protected:
    int count_ = 0;
    // Reads every record as the calculator does (header, then values of the
    // same record) and checks each result.
    void read_all(const std::string &name, const mutate::Bytes &bytes)
    {
        // A new file each time: truncating one is slow on some file systems.
        const std::string p = write("damaged" + std::to_string(++count_), std::string(bytes.begin(), bytes.end()));
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        if (fd < 0) return;
        GRD_info info{};
        if (GRD_getinfo(fd, &info) == 0) {
            Grid g;
            int records = 0;
            for (int n = 0; records < 20; ++n, ++records) {
                int k = n;
                if (GRD_read(fd, &g.r, 1, &k) != 0) {
                    EXPECT_EQ(g.r.grid, nullptr) << name;
                    break;
                }
                if (GRD_read(fd, &g.r, 0, &k) != 0) {
                    EXPECT_EQ(g.r.grid, nullptr) << name;
                    break;
                }
                ASSERT_NE(g.r.grid, nullptr) << name;
                const int64_t count = static_cast<int64_t>(g.r.domain.nx) * g.r.domain.ny;
                ASSERT_GE(count, 1) << name;
                for (int64_t i = 0; i < count; ++i) {
                    uint32_t u;
                    std::memcpy(&u, &g.r.grid[i], 4);
                    ASSERT_NE(u, kUnset) << name << ": value " << i << " not read";
                }
            }
            EXPECT_LT(records, 20) << name << ": more records than the file holds";
        }
        GRD_close(fd);
    }
};

}  // namespace

TEST_F(DamagedGrid, TextAndBinaryFiles)
{
    for (int type : {1, 2, 3}) {
        Grid a, b;
        make_grid(a, 4, 3, [](int i) { return 0.5f * static_cast<float>(i) - 2.0f; }, 4);
        a.r.domain.plat = 25;
        a.r.domain.plon = -95;
        make_grid(b, 3, 2, [](int i) { return static_cast<float>(i); }, 1);
        std::strcpy(b.r.units, "m/s");
        const std::string good = slurp(save("good", type, {&a.r, &b.r}));
        const mutate::Bytes valid(good.begin(), good.end());
        const auto mutants = type == 3 ? mutate::binary(valid, good.find("LC:") + 60, 41u + type)
                                       : mutate::text(good, 41u + type);
        for (const mutate::Mutant &m : mutants) read_all("type " + std::to_string(type) + " " + m.name, m.bytes);
    }
}

TEST_F(DamagedGrid, ExternalAndOldLayoutFiles)
{
    const std::vector<float> v = {1, 2, 3, 4, 5, 6};
    write("vals.bin", std::string(reinterpret_cast<const char *>(v.data()), 24));
    const std::string ext = "VEDOZAV\nd\n4-ext\n1 4 1 0 0 0 0 0\nLL 10 20 1 1 3 2\nB " + path("vals.bin") +
                            " 0 1 1\nd2\n2-next\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 1 1\n5\n";
    for (const mutate::Mutant &m : mutate::text(ext, 47u)) read_all("external " + m.name, m.bytes);

    const std::string old = "VEDOZAV4\n00Z 1 JAN 24\nold text\nll,40,-100,3,2,0.5,0.5\n1.5 -2 3\n4 5 6.25\n"
                            "00Z 2 JAN 24\nsecond\nll,40,-100,3,2,0.5,0.5\n1 2 3 4 5 6\n";
    for (const mutate::Mutant &m : mutate::text(old, 53u)) read_all("old layout " + m.name, m.bytes);
}
