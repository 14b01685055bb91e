// Replay of a text metafile: every record becomes the kernel call that
// wrote it, on whatever device is open and under the current
// transformations (which the file's own "TR", "WIN" and "VP" records set).
#include "graphics/gks_meta.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/mess.h"

namespace {

// A point list longer than this is taken for a damaged count.
constexpr int MAX_POINTS = 1 << 24;
// Characters of a text record kept.
constexpr int MAX_TEXT = 100;

struct Reader {
    FILE *f;
    const char *filename;
    bool bad = false;
    bool not_finite = false;  // a number of the current record is NaN or infinite

    void skip_line()
    {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {
        }
    }
    // Reports a record cut short or unreadable; the replay stops.
    void damaged(const char *keyword)
    {
        if (!bad) MESS_print(192, "gread_metafile: damaged %s record in %s\n", keyword, filename);
        bad = true;
    }
    bool get_int(const char *keyword, int *v)
    {
        if (std::fscanf(f, "%d", v) == 1) return true;
        damaged(keyword);
        return false;
    }
    bool get_float(const char *keyword, float *v)
    {
        if (std::fscanf(f, "%f", v) == 1) {
            if (!std::isfinite(*v)) not_finite = true;
            return true;
        }
        damaged(keyword);
        return false;
    }
    bool get_point(const char *keyword, Gpt *p)
    {
        if (std::fscanf(f, "%f ,%f", &p->x, &p->y) == 2) {
            if (!std::isfinite(p->x) || !std::isfinite(p->y)) not_finite = true;
            return true;
        }
        damaged(keyword);
        return false;
    }
    // True when every number of the record just read is finite; a record
    // with a NaN or an infinity is reported and skipped, and the replay
    // goes on with the next one.
    bool finite(const char *keyword)
    {
        if (!not_finite) return true;
        MESS_print(192, "gread_metafile: %s record with a number out of range in %s skipped\n", keyword, filename);
        not_finite = false;
        return false;
    }
    bool get_lim(const char *keyword, Glim *lim)
    {
        return get_float(keyword, &lim->x_min) && get_float(keyword, &lim->y_min) &&
               get_float(keyword, &lim->x_max) && get_float(keyword, &lim->y_max);
    }
    // The point list of a "PL", "FA" or "PM" record.
    bool get_points(const char *keyword, std::vector<Gpt> *pts)
    {
        int n = 0;
        if (!get_int(keyword, &n)) return false;
        if (n <= 0 || n > MAX_POINTS) {
            MESS_print(192, "gread_metafile: invalid number of points %d in %s\n", n, filename);
            bad = true;
            return false;
        }
        pts->clear();
        // Grown as points arrive: the count alone does not size the array.
        pts->reserve(static_cast<size_t>(n < 4096 ? n : 4096));
        for (int i = 0; i < n; i++) {
            Gpt p;
            if (!get_point(keyword, &p)) return false;
            pts->push_back(p);
        }
        return true;
    }
    // The text of a "TE" record: blanks skipped, then at most MAX_TEXT
    // characters to the end of the line; the rest of the line is dropped.
    void get_text(char *text)
    {
        int c = std::getc(f);
        while (c == ' ' || c == '\t') c = std::getc(f);
        int n = 0;
        while (c != EOF && c != '\n') {
            if (n < MAX_TEXT && c != '\r') text[n++] = static_cast<char>(c);
            c = std::getc(f);
        }
        text[n] = '\0';
    }
};

// Replays one attribute record; false when `word` is none.
bool attribute(Reader &r, const char *w)
{
    int i = 0;
    float v = 0.0f;
    auto is = [w](const char *k) { return std::strcmp(w, k) == 0; };
    auto finite = [&r, w] { return r.finite(w); };
    if (is("PL_CLR")) {
        if (r.get_int(w, &i)) gset_line_colr_ind(i);
    } else if (is("PL_LW")) {
        if (r.get_float(w, &v) && finite()) gset_linewidth(v);
    } else if (is("PL_TYPE")) {
        if (r.get_int(w, &i)) gset_linetype(i);
    } else if (is("PM_CLR")) {
        if (r.get_int(w, &i)) gset_marker_colr_ind(i);
    } else if (is("PM_SIZE")) {
        if (r.get_float(w, &v) && finite()) gset_marker_size(v);
    } else if (is("PM_TYPE")) {
        if (r.get_int(w, &i)) gset_marker_type(i);
    } else if (is("PM_WDTH")) {
        if (r.get_float(w, &v) && finite()) gset_marker_width(v);
    } else if (is("FA_CLR")) {
        if (r.get_int(w, &i)) gset_fill_colr_ind(i);
    } else if (is("FA_INT")) {
        if (r.get_int(w, &i)) {
            if (i >= GHOLLOW && i <= GHATCH) gset_fill_int_style(static_cast<Gfill_int_style>(i));
            else MESS_print(192, "gread_metafile: invalid interior style: %d\n", i);
        }
    } else if (is("FA_ST")) {
        if (r.get_int(w, &i)) gset_fill_style_ind(i);
    } else if (is("TE_CLR")) {
        if (r.get_int(w, &i)) gset_text_colr_ind(i);
    } else if (is("TE_EXP")) {
        if (r.get_float(w, &v) && finite()) gset_expan(v);
    } else if (is("TE_WDTH")) {
        if (r.get_float(w, &v) && finite()) gset_text_width(v);
    } else if (is("TE_HGHT")) {
        if (r.get_float(w, &v) && finite()) gset_char_ht(v);
    } else if (is("TE_SPC")) {
        if (r.get_float(w, &v) && finite()) gset_space(v);
    } else if (is("TE_CSPC")) {
        if (r.get_float(w, &v) && finite()) gset_char_space(v);
    } else if (is("TE_UP")) {
        Gpt up;
        if (r.get_point(w, &up) && finite()) gset_char_up_vec(&up);
    } else if (is("TE_ALGN")) {
        int h = 0, vert = 0;
        if (r.get_int(w, &h) && r.get_int(w, &vert)) {
            if (h < GNORMAL_HOR || h > GRIGHT_HOR || vert < GNORMAL_VERT || vert > GBOTTOM_VERT) {
                MESS_print(192, "gread_metafile: invalid text alignment: %d %d\n", h, vert);
            } else {
                Gtext_align align{};
                align.hor = static_cast<Gtext_hor>(h);
                align.vert = static_cast<Gtext_ver>(vert);
                gset_text_align(&align);
            }
        }
    } else if (is("TE_FNT")) {
        int font = 0, prec = 0;
        if (r.get_int(w, &font) && r.get_int(w, &prec)) {
            Gfontprec fp{};
            fp.font = font;
            fp.prec = (prec >= GSTRING_PREC && prec <= GSTROKE_PREC) ? static_cast<Gtext_prec>(prec) : GSTROKE_PREC;
            gset_fontprec(&fp);
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

int gread_metafile(const char *filename)
{
    FILE *f = filename ? FILE_open(filename, "r") : nullptr;
    if (!f) {
        MESS_print(192, "gread_metafile: Unable to open image file: %s\n", filename ? filename : "");
        return 0;
    }
    FILE_ptr closer(f);
    Reader r{f, filename};
    r.skip_line();

    char word[10];
    std::vector<Gpt> pts;
    while (!r.bad && std::fscanf(f, "%9s", word) == 1) {
        const char *w = word;
        if (std::strcmp(w, "WS_WIN") == 0) {
            int id = 0;
            char skip[10];
            if (!r.get_int(w, &id)) break;
            for (int i = 0; i < 4; i++) {
                if (std::fscanf(f, "%9s", skip) != 1) r.damaged(w);
            }
        } else if (std::strcmp(w, "VP") == 0 || std::strcmp(w, "WIN") == 0) {
            int tran = 0;
            Glim lim{};
            if (!r.get_int(w, &tran) || !r.get_lim(w, &lim)) break;
            if (!r.finite(w)) continue;
            if (w[0] == 'V') gset_vp(tran, &lim);
            else gset_win(tran, &lim);
        } else if (std::strcmp(w, "TR") == 0) {
            int tran = 0;
            if (r.get_int(w, &tran)) gsel_norm_tran(tran);
        } else if (std::strcmp(w, "PL") == 0 || std::strcmp(w, "FA") == 0 || std::strcmp(w, "PM") == 0) {
            if (!r.get_points(w, &pts)) break;
            if (!r.finite(w)) continue;
            const int n = static_cast<int>(pts.size());
            if (w[0] == 'P' && w[1] == 'L') gpolyline(n, pts.data());
            else if (w[0] == 'F') gfill_area(n, pts.data());
            else gpolymarker(n, pts.data());
        } else if (std::strcmp(w, "TE") == 0) {
            Gpt pos;
            char text[MAX_TEXT + 1];
            if (!r.get_point(w, &pos)) break;
            r.get_text(text);
            if (r.finite(w)) gtext(&pos, text);
        } else if (std::strcmp(w, "CLR") == 0) {
            int id = 0, ind = 0;
            Gcolr_rep rep{};
            if (r.get_int(w, &id) && r.get_int(w, &ind) && r.get_float(w, &rep.red) &&
                r.get_float(w, &rep.green) && r.get_float(w, &rep.blue) && r.finite(w))
                gset_colr_rep(1, ind, &rep);
        } else if (!attribute(r, w)) {
            r.skip_line();
        }
    }
    return r.bad ? -1 : 0;
}
