// Stand-in for the contour drawing until it lands: no contours are drawn;
// band shapes are drawn as given, without the map-seam split.
#include "display/cont.h"
#include "display/cont_intern.h"

#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"

int CONT_draw(GRD_report *) { return 0; }
int CONT_draw_contour(GRD_report *) { return 0; }
int CONT_format_decode_attrib(Gattribs *) { return 0; }
int CONT_draw_labels(GRD_report *) { return 0; }
int CONT_draw_maxmin(GRD_report *) { return 0; }

int CONT_draw_lines(int type, int num_pt, Gpt *pts)
{
    const CONT_state &st = CONT_st();
    if (st.fill_attrib[st.con_off].color == -1) return -1;
    if (type == 15 || type == 16) gfill_area(num_pt, pts);
    if ((type == 12 || type == 16) && num_pt >= 2) gpolyline(2, pts);
    return 0;
}
