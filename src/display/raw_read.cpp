// Point-data text files: the slot table, opening (also by a name carrying a
// field and a plot format), the header and field list, and reading records
// whole, by field or value by value.
#include "display/raw_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "display/raw_intern.h"

namespace {
constexpr int line_len = 400;    // record line buffer, with its end
constexpr int token_len = 80;    // value token, with its end
constexpr int max_search = 1000; // value tokens looked at for "name="
constexpr M_type level_error = 192;

struct Reader {
    std::array<std::unique_ptr<RAW_file>, RAW_MAX_FILES> slots;
    // The line of the record being read, shared by every file: a
    // value-by-value reading keeps its line here between calls.
    char line[line_len] = {};
    int line_size = 0;
};
Reader st;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads one line of at most max characters into `out` without its LF; the
// rest of a longer line is passed over.  false at the end of the file.
bool read_line(FILE *f, std::string &out, size_t max)
{
    out.clear();
    int c = getc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc(f))
        if (out.size() < max) out += static_cast<char>(c);
    return true;
}

void skip_line(FILE *f)
{
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {}
}

// The next whitespace-separated token of a stream (across lines), at most
// max characters kept; false at the end of the file.
bool read_token(FILE *f, std::string &out, size_t max)
{
    out.clear();
    int c;
    while ((c = getc(f)) != EOF && std::isspace(c)) {}
    if (c == EOF) return false;
    for (; c != EOF && !std::isspace(c); c = getc(f))
        if (out.size() < max) out += static_cast<char>(c);
    if (c != EOF) ungetc(c, f);
    return true;
}

// The token of the shared line starting at or after `pos`: its start and
// its end; start == end when the line has no more tokens.
struct Span {
    int start, end;
};
Span token_at(int pos)
{
    pos = std::clamp(pos, 0, st.line_size);
    while (pos < st.line_size && is_blank(st.line[pos])) ++pos;
    int end = pos;
    while (end < st.line_size && !is_blank(st.line[end])) ++end;
    return {pos, end};
}
std::string text_of(Span s, int max)
{
    return std::string(st.line + s.start, std::min(s.end - s.start, max));
}

// A location number: an optional '-', digits with at most one '.', an
// optional exponent; "-" alone stands for missing.
bool is_loc_number(const std::string &t)
{
    size_t i = 0;
    if (t == "-") return true;
    if (i < t.size() && t[i] == '-') ++i;
    int digits = 0, dots = 0;
    for (; i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.'); ++i) {
        if (t[i] == '.')
            ++dots;
        else
            ++digits;
    }
    if (digits == 0 || dots > 1) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        int exp = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}
float loc_value(const std::string &t)
{
    if (t == "-") return MISSING_F;
    const float v = std::strtof(t.c_str(), nullptr);
    return std::isfinite(v) ? v : MISSING_F;
}

// Splits a field-list token name:info:format into entry `k`.
void set_field(RAW_file &f, int k, const std::string &tok)
{
    const size_t c1 = tok.find(':');
    RAW_copy(f.field[k], tok.substr(0, c1).c_str());
    std::string info, fmt;
    if (c1 != std::string::npos) {
        const size_t c2 = tok.find(':', c1 + 1);
        info = tok.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
        if (c2 != std::string::npos) fmt = tok.substr(c2 + 1);
    }
    std::replace(info.begin(), info.end(), '_', ' ');
    RAW_copy(f.field_info[k], info.c_str());
    RAW_copy(f.field_fmt[k], fmt.c_str());
}

// Leading tokens of a record: id and latitude/longitude, id and pressure,
// the id alone, or (no field list) a location only when the line has one.
int location_layout(const RAW_file &f)
{
    if (f.num_field >= 4 && (!stricmp(f.field[1].data(), "lat") || !stricmp(f.field[1].data(), "x")))
        return 3;
    if (f.num_field >= 3 && (!stricmp(f.field[1].data(), "p") || !stricmp(f.field[1].data(), "pres")))
        return 2;
    return f.num_field > 0 ? 1 : 0;
}

// Internal view of a selection: a name when not empty, else the code.
int find_field(const RAW_file &f, const std::string &name)
{
    for (int i = 0; i < f.num_field; ++i) {
        const char *n = f.field[i].data();
        if (name == n || (n[0] == '-' && name == n + 1)) return i;
    }
    return -1;
}
int field_index(const RAW_file *f, const RAW_selection &sel)
{
    if (!sel.name.empty()) return f ? find_field(*f, sel.name) : -1;
    if (sel.code == RAW_FIELD_NONE) return -1;
    return sel.code - RAW_FIELD_LOC;
}
// The entry a field function addresses, or -1.
int entry_of(const RAW_file *f, const RAW_selection &sel)
{
    if (!f) return -1;
    const int k = field_index(f, sel);
    return k >= 0 && k < RAW_MAX_FIELDS ? k : -1;
}

void clear_report(RAW_report *r)
{
    r->type = MISSING;
    r->lat = r->lon = MISSING_F;
    r->value[0] = r->value[1] = MISSING_F;
    r->data[0] = 0;
    r->format[0] = 0;
}

// Reads the next record line into the shared buffer; false at the end of
// the data (end of file or an empty line).
bool next_line(RAW_file &f)
{
    std::string text;
    if (!read_line(f.file.get(), text, line_len - 1)) return false;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return false;
    std::memcpy(st.line, text.data(), text.size());
    st.line[text.size()] = 0;
    st.line_size = static_cast<int>(text.size());
    return true;
}

// Parses the id and location of the shared line into `r`; the offset where
// the value tokens begin.
int parse_start(RAW_file &f, RAW_report *r)
{
    const Span id = token_at(0);
    f.field_ind[0] = id.start;
    const std::string ids = text_of(id, sizeof r->id - 1);
    RAW_copy(r->id, ids.c_str());
    if (ids.size() > 4) r->wmo = static_cast<int>(std::strtol(ids.c_str(), nullptr, 10));
    clear_report(r);

    const Span t1 = token_at(id.end);
    f.field_ind[1] = t1.start;
    f.field_ind[2] = t1.start;
    const std::string a = text_of(t1, token_len - 1);
    switch (f.field_off) {
    case 3:
    case 0: {
        const Span t2 = token_at(t1.end);
        f.field_ind[2] = t2.start;
        const std::string b = text_of(t2, token_len - 1);
        const bool both = t1.start < t1.end && t2.start < t2.end && is_loc_number(a) && is_loc_number(b);
        if (both) {
            r->lat = loc_value(a);
            r->lon = loc_value(b);
        }
        // With a field list both tokens are the location even when bad.
        if (both || f.field_off == 3) return t2.end;
        return id.end;
    }
    case 2:
        if (is_loc_number(a)) r->lat = loc_value(a);
        return t1.end;
    default:
        return id.end;
    }
}

int read_selected(RAW_file &f, int raw_fd, RAW_report *r, const RAW_selection &sel, int pos)
{
    // Which token: a list index below field_off is an id or location entry.
    int list = -1;       // list index of an id/location entry
    int nth = -1;        // value token number
    bool search = false;
    if (sel.name.empty()) {
        if (sel.code == RAW_FIELD_ID)
            list = 0;
        else if (sel.code >= RAW_FIELD_VALUE && sel.code <= RAW_FIELD_LAST)
            nth = sel.code - RAW_FIELD_VALUE;
    } else {
        const int i = find_field(f, sel.name);
        if (i >= 0 && i < f.field_off)
            list = i;
        else if (i >= 0)
            nth = i - f.field_off;
        else if (!stricmp(sel.name.c_str(), "id"))
            list = 0;
        else
            search = true;
    }

    if (list >= 0) {
        const Span t = token_at(f.field_ind[std::min(list, 2)]);
        if (t.start < t.end) RAW_dec_line(raw_fd, list, r, text_of(t, token_len - 1).c_str());
        return 0;
    }
    if (nth >= 0) {
        for (int n = 0;; ++n) {
            const Span t = token_at(pos);
            if (t.start == t.end) break;
            if (n == nth) {
                RAW_dec_line(raw_fd, f.field_off + n, r, text_of(t, token_len - 1).c_str());
                break;
            }
            pos = t.end;
        }
        return 0;
    }
    if (search) {
        const std::string key = sel.name + "=";
        for (int n = 0; n < max_search; ++n) {
            const Span t = token_at(pos);
            if (t.start == t.end) break;
            const std::string tok = text_of(t, token_len - 1);
            if (tok.compare(0, key.size(), key) == 0) {
                RAW_dec_line(raw_fd, f.field_off + n, r, tok.c_str());
                break;
            }
            pos = t.end;
        }
    }
    return 0;
}
}  // namespace

RAW_file *RAW_slot(int raw_fd)
{
    if (raw_fd < 0 || raw_fd >= RAW_MAX_FILES) return nullptr;
    return st.slots[raw_fd].get();
}

void RAW_copy(char *dst, const char *src, size_t size)
{
    if (!dst || size == 0) return;
    const size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

int RAW_chktype(const char *file)
{
    FILE_ptr f(FILE_open(file ? file : "", "r"));
    if (!f) return -1;
    return getc(f.get()) == 'Z' ? RAW_TYPE_ZEVRAW : RAW_TYPE_TEXT;
}

int RAW_open(const char *file, int access, int *type)
{
    int slot = 0;
    while (slot < RAW_MAX_FILES && st.slots[slot]) ++slot;
    if (slot == RAW_MAX_FILES) return -1;
    const std::string name = file ? file : "";
    int t = type ? *type : 0;

    if (name.empty() || name == "-" || !stricmp(name.c_str(), "std")) t = RAW_TYPE_ZEVRAW;
    if (!stricmp(name.c_str(), "stdn")) t = RAW_TYPE_TEXT;
    if (t == RAW_TYPE_DETECT && access == 0) t = RAW_chktype(name.c_str());
    if (type) *type = t;
    if (t != RAW_TYPE_ZEVRAW && t != RAW_TYPE_ZEVRAW2 && t != RAW_TYPE_TEXT) return -1;

    const char *mode = nullptr;
    switch (access) {
    case 0: mode = "r"; break;
    case 1: mode = "w"; break;
    case 2:
        // Records are appended only after a header already written.
        if (RAW_chktype(name.c_str()) != RAW_TYPE_ZEVRAW) return -1;
        mode = "a";
        break;
    default: return -1;
    }
    auto f = std::make_unique<RAW_file>();
    f->file.reset(FILE_open(name.c_str(), mode));
    if (!f->file) return -1;
    f->fd = 1;
    f->type = t;
    f->access = access;
    st.slots[slot] = std::move(f);
    return slot;
}

int RAW_file_open(const char *name, RAW_selection *sel, std::string *format, int mode)
{
    std::string file = name ? name : "";
    RAW_selection s;
    std::string fmt;
    // A '-' followed by a '/' before any ':' belongs to a folder of the path
    // ("/data/obs-2024/sfc-T"): field names hold no '/'.
    size_t cut = file.size() > 2 ? file.find_first_of("-:", 2) : std::string::npos;
    while (cut != std::string::npos && file[cut] == '-' && file.find('/', cut) < file.find(':', cut))
        cut = file.find_first_of("-:", cut + 1);
    if (cut != std::string::npos) {
        std::string rest = file.substr(cut + 1);
        const bool field = file[cut] == '-';
        file.resize(cut);
        const size_t colon = field ? rest.find(':') : 0;
        if (colon != std::string::npos) {
            fmt = rest.substr(colon + (field ? 1 : 0));
            rest.resize(colon);
        }
        if (field) {
            // Only field numbers 0 to 65 are codes; any other text is a name.
            const bool digits = !rest.empty() && rest.size() <= 2 &&
                                std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            const int n = digits ? std::atoi(rest.c_str()) : -1;
            if (n >= 0 && n + RAW_FIELD_VALUE <= RAW_FIELD_LAST)
                s.code = static_cast<RAW_field_code>(n + RAW_FIELD_VALUE);
            else if (!rest.empty())
                s.name = rest;
        }
    }
    if (sel) *sel = s;
    if (format) *format = fmt;

    char path[FILE_NAME_LEN];
    FILE_add_path(RES_get("raw_path"), file.c_str(), path);
    int type = mode == 0 ? RAW_TYPE_DETECT : RAW_TYPE_ZEVRAW;
    const int fd = path[0] ? RAW_open(path, mode, &type) : -1;
    if (fd < 0) MESS_print(level_error, "RAW_file_open: Unable to open file:%s\n", path);
    return fd;
}

int RAW_getinfo(int raw_fd, RAW_info *info)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file || f->access != 0 || !info) return 0;
    if (!f->has_header()) return -1;
    FILE *in = f->file.get();
    std::string text;

    skip_line(in);
    info->num_stat = MISSING;
    read_line(in, text, line_len);
    RAW_copy(info->datim, text.c_str());
    wstrim_string(info->datim);
    DATE_decode_label(info->datim, &info->date);
    read_line(in, text, line_len);
    if (!text.empty() && text[0] == '!') {
        text.erase(0, 1);
        f->field_list = true;
    }
    RAW_copy(info->info, text.c_str());
    wstrim_string(info->info);

    f->num_field = 0;
    if (f->field_list) {
        // Tokens past the 75th are passed over up to the '$'.
        while (read_token(in, text, line_len) && text[0] != '$') {
            if (f->num_field < RAW_MAX_FIELDS) set_field(*f, f->num_field++, text);
        }
        skip_line(in);
    }
    f->field_off = location_layout(*f);
    f->num = 0;
    f->ind = 0;
    return 0;
}

int RAW_rewind(int raw_fd)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file) return 0;
    if (!f->has_header()) return -1;
    if (!f->is_stdio()) {
        FILE *in = f->file.get();
        std::rewind(in);
        for (int i = 0; i < 3; ++i) skip_line(in);
        if (f->field_list) {
            int c;
            while ((c = getc(in)) != EOF && c != '$') {}
            if (c != EOF) skip_line(in);
        }
    }
    f->num = 0;
    return 0;
}

int RAW_read(int raw_fd, RAW_report *report, const RAW_selection &sel, int num)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file || !report) return 0;
    if (!f->has_header() && f->type != RAW_TYPE_TEXT) return -1;
    FILE *in = f->file.get();

    if (in != stdin) {
        if (num == 0 || num < f->num) {
            if (f->ind == 0) RAW_rewind(raw_fd);
        } else {
            ++f->num;
        }
        while (f->num < num && !std::feof(in)) {
            skip_line(in);
            ++f->num;
        }
    }

    const bool start = f->ind == 0;
    int pos;
    if (start) {
        if (!next_line(*f)) return -1;
        pos = parse_start(*f, report);
        f->cur_field = f->field_off;
    } else {
        if (f->ind > 0) ++f->cur_field;
        pos = f->ind;
    }

    if (sel.name.empty() && sel.code == RAW_FIELD_EACH) {
        if (f->ind == -1) {
            f->ind = 0;
            return 0;
        }
        const Span t = token_at(pos);
        if (t.start < t.end) {
            f->ind = t.end;
            RAW_dec_line(raw_fd, f->cur_field, report, text_of(t, token_len - 1).c_str());
            report->type = f->cur_field;
            return 1;
        }
        if (start) {
            f->ind = -1;
            return 1;
        }
        f->ind = 0;
        return 0;
    }

    read_selected(*f, raw_fd, report, sel, pos);
    f->ind = 0;
    return 0;
}

int RAW_read(int raw_fd, RAW_report *report, const char *field, int num)
{
    return RAW_read(raw_fd, report, RAW_select(field), num);
}
int RAW_read(int raw_fd, RAW_report *report, RAW_field_code code, int num)
{
    return RAW_read(raw_fd, report, RAW_select(code), num);
}

int RAW_dec_line(int raw_fd, int ind, RAW_report *report, const char *str)
{
    if (!report) return 0;
    const RAW_file *f = RAW_slot(raw_fd);
    std::string fmt;
    if (f && ind >= 0 && ind < f->num_field && ind < RAW_MAX_FIELDS) fmt = f->field_fmt[ind].data();
    std::string text = str ? str : "";
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        if (!fmt.empty()) fmt += ':';
        fmt.append(text, colon + 1, std::string::npos);
        text.resize(colon);
    }
    RAW_copy(report->format, fmt.c_str());
    const size_t eq = text.find('=');
    if (eq != std::string::npos) text.erase(0, eq + 1);

    report->value[0] = report->value[1] = MISSING_F;
    report->data[0] = 0;
    if (text == "-") return 0;
    const char c = text.empty() ? 0 : text[0];
    if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
        float a = MISSING_F, b = MISSING_F;
        const int n = std::sscanf(text.c_str(), "%f,%f", &a, &b);
        if (n >= 1 && std::isfinite(a)) report->value[0] = a;
        if (n >= 2 && std::isfinite(b)) report->value[1] = b;
    }
    RAW_copy(report->data, text.c_str());
    return 0;
}

int RAW_close(int raw_fd)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f) return 0;
    if (f->access == 1 && f->file) std::fputc('\n', f->file.get());
    st.slots[raw_fd].reset();
    return 0;
}

// ---- the field list ----

int RAW_get_num_field(int raw_fd)
{
    const RAW_file *f = RAW_slot(raw_fd);
    return f ? f->num_field : 0;
}

int RAW_get_field_ind(int raw_fd, const RAW_selection &sel) { return field_index(RAW_slot(raw_fd), sel); }
int RAW_get_field_ind(int raw_fd, const char *field) { return RAW_get_field_ind(raw_fd, RAW_select(field)); }
int RAW_get_field_ind(int raw_fd, RAW_field_code code) { return RAW_get_field_ind(raw_fd, RAW_select(code)); }

namespace {
template <typename Table>
const char *entry_text(int raw_fd, const RAW_selection &sel, Table RAW_file::*table)
{
    const RAW_file *f = RAW_slot(raw_fd);
    const int k = entry_of(f, sel);
    if (k < 0 || k >= f->num_field) return nullptr;
    const char *text = (f->*table)[k].data();
    return text[0] ? text : nullptr;
}
template <typename Table>
int set_entry(int raw_fd, const RAW_selection &sel, Table RAW_file::*table, const char *text)
{
    RAW_file *f = RAW_slot(raw_fd);
    const int k = entry_of(f, sel);
    if (k < 0) return 0;
    RAW_copy((f->*table)[k], text);
    f->num_field = std::max(f->num_field, k + 1);
    return 1;
}
}  // namespace

const char *RAW_get_field_name(int raw_fd, const RAW_selection &sel) { return entry_text(raw_fd, sel, &RAW_file::field); }
const char *RAW_get_field_info(int raw_fd, const RAW_selection &sel) { return entry_text(raw_fd, sel, &RAW_file::field_info); }
const char *RAW_get_field_fmt(int raw_fd, const RAW_selection &sel) { return entry_text(raw_fd, sel, &RAW_file::field_fmt); }

void RAW_set_field_name(int raw_fd, const RAW_selection &sel, const char *name)
{
    set_entry(raw_fd, sel, &RAW_file::field, name);
}
int RAW_set_field_info(int raw_fd, const RAW_selection &sel, const char *info)
{
    return set_entry(raw_fd, sel, &RAW_file::field_info, info);
}
int RAW_set_field_fmt(int raw_fd, const RAW_selection &sel, const char *fmt)
{
    return set_entry(raw_fd, sel, &RAW_file::field_fmt, fmt);
}
