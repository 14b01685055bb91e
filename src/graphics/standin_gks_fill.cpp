#include "graphics/standin_graphics.h"
// Stand-in for the fill module: no fill state to set up yet.
#include "graphics/gks_fill.h"

int greset_fill() { return 0; }
int ginit_fill(Gint) { return 0; }
int gdel_fill_pat() { return 0; }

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
