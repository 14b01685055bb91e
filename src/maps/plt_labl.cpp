// Plot labels: the label type that decides how much the variable labels say.
#include "maps/plt_labl.h"

namespace {
struct State {
    int label_type = 0;  // normal labels
};
State st;
}  // namespace

int PLT_get_label_type() { return st.label_type; }

int PLT_set_label_type(int val)
{
    st.label_type = val;
    return 0;
}
