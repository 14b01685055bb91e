// Plot labels: the store of the six label positions with their overlays,
// the label type, template expansion with date and forecast-time escapes,
// and the label layout that draws them around the plot viewport.
#include "maps/plt_labl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

#include "zevgks.h"
#include "core/date.h"
#include "core/flag.h"
#include "core/resrc.h"
#include "core/string.h"
#include "display/cont.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/plt_tool.h"

namespace {
constexpr int NUM_POS = 6;
constexpr int NUM_OVER = 6;
constexpr int LAST_OVER = NUM_OVER - 1;
// A stored text may have at most this many characters.
constexpr size_t MAX_STORED = 68;
// An appended text must end before this column.
constexpr size_t MAX_APPEND = 59;

struct State {
    char label[NUM_POS][NUM_OVER][PLT_LABEL_LEN] = {};
    int label_ind[NUM_POS] = {};
    int overlay = 0;
    int over_base = 0;
    int num_over = 0;
    int lab_type = PLT_LAB_NORMAL;
    Date date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    long fhour = 0;
    int label_bar = 0;
};
State st;
// Returned for a position or overlay out of range.
char no_label[1];

bool valid_pos(int lab) { return lab >= 0 && lab < NUM_POS; }

int post(int lab, const char *str)
{
    if (st.lab_type < 0 && st.overlay > 0) return PLT_label_strcat(lab, str);
    if (st.overlay >= 0) return PLT_label_strcpy(lab, str);
    return 0;
}

// Output of one template expansion, cut to the caller's buffer.
class Out {
public:
    Out(char *str, size_t size) : str_(str), size_(size) { str_[0] = '\0'; }
    void put(char c)
    {
        if (len_ + 1 < size_) str_[len_++] = c;
        str_[len_] = '\0';
    }
    void put(const char *s)
    {
        while (*s) put(*s++);
    }
    // Exactly `width` characters of `s`: a shorter text is padded with
    // blanks, a longer one cut.
    void put_fixed(const char *s, size_t width)
    {
        for (size_t i = 0; i < width; ++i) put(*s ? *s++ : ' ');
    }
    // A two-digit field: the value printed with "%2.2d" of which only the
    // first two characters are kept (a missing -9999 shows as "-9").
    void put_two(int val)
    {
        char tmp[16];
        std::snprintf(tmp, sizeof tmp, "%2.2d", val);
        put_fixed(tmp, 2);
    }

private:
    char *str_;
    size_t size_;
    size_t len_ = 0;
};
}  // namespace

int PLT_get_label_type() { return st.lab_type; }

int PLT_set_label_type(int val)
{
    st.lab_type = val;
    return 0;
}

int PLT_init_labels()
{
    std::memset(st.label, 0, sizeof st.label);
    std::fill(std::begin(st.label_ind), std::end(st.label_ind), 0);
    st.num_over = 0;
    return 0;
}

int PLT_set_overlay(int ind)
{
    ind = std::min(ind, LAST_OVER);
    st.num_over = std::max(st.num_over, ind);
    st.overlay = ind;
    return 0;
}

int PLT_set_overlay_base(int ind)
{
    ind = std::clamp(ind, 0, LAST_OVER);
    st.num_over = std::max(st.num_over, ind);
    st.over_base = ind;
    return 0;
}

int PLT_get_overlay_base() { return st.over_base; }

int PLT_set_num_overlay(int ind)
{
    if (ind < 0) st.num_over = ind < -NUM_OVER ? NUM_OVER : -ind;
    else st.num_over = std::max(st.num_over, std::min(ind, NUM_OVER));
    return 0;
}

int PLT_get_num_over() { return st.num_over; }

int PLT_next_overlay()
{
    if (st.overlay >= LAST_OVER) return -1;
    ++st.overlay;
    if (st.lab_type > 0) ++st.lab_type;
    else if (st.lab_type < 0) --st.lab_type;
    for (int i = 0; i < NUM_POS; ++i) st.label_ind[i] = static_cast<int>(std::strlen(st.label[i][0]));
    st.num_over = std::max(st.num_over, st.overlay);
    return st.overlay;
}

char *PLT_get_label(int lab, int over)
{
    if (!valid_pos(lab) || over < 0 || over >= NUM_OVER) {
        no_label[0] = '\0';
        return no_label;
    }
    return st.label[lab][over];
}

int PLT_label_strcpy(int lab, const char *str)
{
    if (!valid_pos(lab)) return -1;
    if (!str || st.overlay < 0 || std::strlen(str) > MAX_STORED) return 0;
    std::snprintf(st.label[lab][st.overlay], PLT_LABEL_LEN, "%s", str);
    return 0;
}

int PLT_label_strcat(int lab, const char *str)
{
    if (!valid_pos(lab)) return -1;
    if (!str) return 0;
    const size_t at = static_cast<size_t>(st.label_ind[lab]);
    if (at + std::strlen(str) > MAX_APPEND) return 0;
    std::snprintf(st.label[lab][0] + at, PLT_LABEL_LEN - at, " %s", str);
    return 0;
}

int PLT_label_up_left(const char *str) { return post(PLT_UP_LEFT, str); }
int PLT_label_up_center(const char *str) { return post(PLT_UP_CENTER, str); }
int PLT_label_up_right(const char *str) { return post(PLT_UP_RIGHT, str); }
int PLT_label_low_left(const char *str) { return post(PLT_LOW_LEFT, str); }
int PLT_label_low_center(const char *str) { return post(PLT_LOW_CENTER, str); }
int PLT_label_low_right(const char *str) { return post(PLT_LOW_RIGHT, str); }

int PLT_label_date(Date *datim)
{
    if (datim) st.date = *datim;
    return 0;
}

int PLT_label_for_time(long val)
{
    st.fhour = val;
    return 0;
}

int PLT_label_format(const char *form, char *str, size_t size)
{
    if (!form || !str || size == 0) return -1;
    Out out(str, size);
    char tmp[96];
    const int fhour = static_cast<int>(st.fhour);
    for (const char *p = form; *p; ++p) {
        if (*p == '_') {
            out.put(' ');
            continue;
        }
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        if (!*++p) break;  // '%' ends the template
        switch (*p) {
        case 'D': {
            // The date label repairs its argument: give it a copy.
            Date d = st.date;
            DATE_make_label(&d, tmp);
            out.put(tmp);
            break;
        }
        case 'W':
            st.date.hour = MISSING;
            [[fallthrough]];
        case 'V':
            DATE_make_label_valid_time(fhour, &st.date, tmp);
            out.put(tmp);
            break;
        case 'y': out.put_two(st.date.year % 100); break;
        case 'm': out.put_two(st.date.month); break;
        case 'h': out.put_two(st.date.hour); break;
        case 'd': out.put_two(st.date.day); break;
        case 'n': out.put_two(st.date.min); break;
        case 'b': out.put_fixed(DATE_month(st.date.month), 3); break;
        case 'f': out.put(DATE_fhour_label(tmp, fhour, 0)); break;
        case 'F': out.put(DATE_fhour_label(tmp, fhour, 1)); break;
        case '%': out.put('%'); break;
        default: break;  // unknown escapes give nothing
        }
    }
    return 0;
}

int PLT_set_label_bar(int val)
{
    st.label_bar = val;
    return 0;
}

int PLT_get_label_bar() { return st.label_bar; }

void PLT_labels_reset()
{
    st = State{};
}

// ---- label layout ----

namespace {
using PostFn = int (*)(const char *);
const PostFn posters[NUM_POS] = {PLT_label_up_left,  PLT_label_up_center,  PLT_label_up_right,
                                 PLT_label_low_left, PLT_label_low_center, PLT_label_low_right};
const char *const prefixes[NUM_POS] = {"ul", "uc", "ur", "ll", "lc", "lr"};

// Applies one item of the resource "label"; marks fixed positions in `done`.
void user_label(const char *item, int *done)
{
    char text[PLT_LABEL_FORMAT_LEN];
    PLT_set_overlay(0);
    for (int pos = 0; pos < NUM_POS; ++pos) {
        if (strnicmp(item, prefixes[pos], 2) != 0 || item[2] != ':') continue;
        PLT_label_format(item + 3, text, sizeof text);
        posters[pos](text);
        done[pos] = 1;
        return;
    }
    for (int pos = 0; pos < NUM_POS; ++pos) {
        if (strnicmp(item, prefixes[pos], 2) != 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(item[2])) || item[3] != ':') continue;
        PLT_label_format(item + 4, text, sizeof text);
        PLT_set_overlay(item[2] - '0');
        posters[pos](text);
        PLT_set_overlay(0);
        return;
    }
}

void apply_user_labels(int *done)
{
    RES_each_value("label", [done](const char *item) { user_label(item, done); });
}

// 1 when position `pos` is to be drawn: its draw switch is on and no colour
// bar or vector legend takes its place below the plot.
bool position_shown(int pos)
{
    if (!FLAG_getplot(DRAW_UL + pos)) return false;
    const bool bar = CONT_get_bar() >= 1 || PLT_get_label_bar() >= 1;
    if ((pos == PLT_LOW_LEFT || pos == PLT_LOW_CENTER) && bar) return false;
    if (pos == PLT_LOW_RIGHT && VECT_get_vect() >= 1) return false;
    return true;
}

// The texts of one row of labels: left, centre and right.
struct Row {
    std::string text[3];
};

// The text cut at its end, with "..." after it, to the widest that is at
// most `room` wide in the current font; empty when not even that fits.
std::string shortened(const std::string &text, float room)
{
    if (gget_text_width(text.c_str()) <= room) return text;
    for (size_t n = text.size(); n-- > 0;) {
        const std::string s = text.substr(0, n) + "...";
        if (gget_text_width(s.c_str()) <= room) return n > 0 ? s : std::string();
    }
    return std::string();
}

// Makes room in a row so that no label runs over another: the right one
// (the date, on most plots) stays whole, the centre one gives way to it and
// the left one (a description or a field title) to both.  `xs` are the
// anchor points of the three (start, middle, end), `gap` the space kept
// between two labels.  Without a stroke font no width is known and the row
// is left as it is.
void fit_row(Row &row, const float xs[3], float gap)
{
    if (gget_text_width("M") <= 0.0f) return;
    const float right_start = row.text[2].empty() ? HUGE_VALF : xs[2] - gget_text_width(row.text[2].c_str());
    if (!row.text[1].empty() && right_start < HUGE_VALF)
        row.text[1] = shortened(row.text[1], 2.0f * (right_start - gap - xs[1]));
    float limit = right_start;
    if (!row.text[1].empty()) limit = xs[1] - 0.5f * gget_text_width(row.text[1].c_str());
    if (!row.text[0].empty() && limit < HUGE_VALF) row.text[0] = shortened(row.text[0], limit - gap - xs[0]);
}
}  // namespace

int PLT_labels()
{
    int done[NUM_POS] = {};
    apply_user_labels(done);

    Gattribs attrib;
    ATTRIB_init(&attrib);
    ATTRIB_get("color_text", gget_inverse() ? "black" : "white", &attrib);
    PLT_mess("Labels");
    gsel_norm_tran(1);
    Glim dis_size{}, dis_view{};
    GPH_get_view_size(&dis_size);
    PLT_get_view(&dis_view);
    GPH_line_attr(nullptr);
    GPH_text_attr(nullptr, 1.0f);
    GPH_text_font(nullptr);
    GPH_line_attr(&attrib);

    const int full_lab = PLT_get_full_lab();
    const float ysize = dis_view.y_max - dis_view.y_min;
    const float xsize = dis_view.x_max - dis_view.x_min;
    const float psize = full_lab ? 0.06f : dis_view.y_min - dis_size.y_min;

    if (PLT_get_border() == 1 && FLAG_getplot(DRAW_BORDER)) GPH_border(&dis_view);
    if (psize < 0.005f) return -1;
    if (!FLAG_getplot(DRAW_TEXT)) return 0;

    const int num = (PLT_get_label_type() < 0 || PLT_get_num_over() == 0) ? 1 : PLT_get_num_over();
    const float size = std::min(psize / static_cast<float>(num), 0.03f * ysize);
    GPH_text_attr(&attrib, 0.75f * size);
    const float yy = full_lab ? -0.2f * size - static_cast<float>(num) * size : 0.2f * size;
    const float base = static_cast<float>(PLT_get_overlay_base()) * size;
    const float y_up = dis_view.y_max + yy + base;
    const float y_low = dis_view.y_min - yy - static_cast<float>(num - 1) * size + base;
    const float xs[3] = {dis_view.x_min + 0.01f * xsize, 0.5f * (dis_view.x_min + dis_view.x_max),
                         dis_view.x_max - 0.01f * xsize};
    const int aligns[3] = {GLEFT_HOR, GCENTER_HOR, GRIGHT_HOR};

    // The texts of each row (one overlay of the three upper or the three
    // lower positions), fitted so that none runs over another.
    std::string fitted[NUM_POS][NUM_OVER];
    for (int group = 0; group < 2; ++group)
        for (int over = 0; over < num; ++over) {
            Row row;
            for (int col = 0; col < 3; ++col) {
                const int pos = group * 3 + col;
                if (position_shown(pos) && !(done[pos] && over > 0)) row.text[col] = PLT_get_label(pos, over);
            }
            fit_row(row, xs, gget_char_ht());
            for (int col = 0; col < 3; ++col) fitted[group * 3 + col][over] = row.text[col];
        }

    for (int pos = 0; pos < NUM_POS; ++pos) {
        if (!position_shown(pos)) continue;
        const bool upper = pos < PLT_LOW_LEFT;
        GPH_text_align(aligns[pos % 3], upper ? GBASE_VERT : GCAP_VERT);
        Gpt pt{xs[pos % 3], upper ? y_up : y_low};
        for (int over = 0; over < num; ++over) {
            const std::string &text = fitted[pos][over];
            if (!text.empty()) GPH_pprint(&pt, text.c_str());
            if (done[pos]) break;
            pt.y += size;
        }
    }
    return 0;
}
