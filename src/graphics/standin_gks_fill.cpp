// Stand-in for fill areas until the module lands; calls are recorded for the
// tests (graphics/standin_graphics.h).
#include "graphics/gks_fill.h"
#include "graphics/standin_graphics.h"

Gint gfill_area(Gint num_pt, Gpt *array_pt)
{
    std::vector<float> args{static_cast<float>(num_pt)};
    for (int i = 0; array_pt && i < num_pt; ++i) {
        args.push_back(array_pt[i].x);
        args.push_back(array_pt[i].y);
    }
    STANDIN_record("gfill_area", std::move(args));
    return 0;
}

Gint gset_fill_colr_ind(Gint fill_colr_ind)
{
    STANDIN_record("gset_fill_colr_ind", {static_cast<float>(fill_colr_ind)});
    return 0;
}

// Every pattern but solid stands in as a checkerboard: a pixel is set when
// x + y is odd.
int gfill_test(int pat, int x, int y)
{
    if (pat == 0) return 1;
    return ((x + y) & 1) != 0;
}
