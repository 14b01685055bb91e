// Ordered dithers: each level of a pattern adds one cell to the previous
// level, in the order of the cell ranks below, so that the two colours of a
// dithered entry mix in the proportion level : (cells - level).
#include "satellite/dither.h"

#include <array>

namespace {
// Order in which the cells turn on (rows x, columns y).
constexpr int rank3[3][3] = {{3, 7, 5}, {8, 1, 9}, {4, 6, 2}};
constexpr int rank5[5][5] = {{2, 17, 7, 21, 12},
                             {20, 10, 14, 4, 24},
                             {11, 25, 1, 16, 6},
                             {15, 5, 22, 9, 19},
                             {13, 18, 3, 23, 8}};

// tone[k][x][y]: cell (x, y) is on at level k.
template <int N>
constexpr auto make_tone(const int (&rank)[N][N])
{
    std::array<std::array<std::array<unsigned char, N>, N>, N * N + 1> tone{};
    for (int k = 0; k <= N * N; ++k)
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y) tone[k][x][y] = rank[x][y] <= k ? 1 : 0;
    return tone;
}
constexpr auto tone3 = make_tone<3>(rank3);
constexpr auto tone5 = make_tone<5>(rank5);

// x mod n in 0 .. n-1, also for negative x.
constexpr int cell(int x, int n) { return ((x % n) + n) % n; }

constexpr int limit(int level, int top) { return level < 0 ? 0 : (level > top ? top : level); }
}  // namespace

int DITHER_val(int pat, int level, int x, int y)
{
    switch (pat) {
    case 3:
        return tone3[limit(level, 9)][cell(x, 3)][cell(y, 3)];
    case 5:
        return tone5[limit(level, 25)][cell(x, 5)][cell(y, 5)];
    default:
        return 0;
    }
}
