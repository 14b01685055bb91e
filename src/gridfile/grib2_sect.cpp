// GRIB edition 2 sections: the walk from section header to section header
// inside a message, the section buffer the decoders read their bodies into,
// and the identification section (originating centre and reference time).
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2: every section opens
// with its length (4 octets) and number (1 octet); the message ends with
// "7777".  Octet numbers below are those of the published templates.
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib_intern.h"
#include "gridfile/grib2_drs.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x80000000;

// ---- Indicator section (octets from 1) ----
constexpr int kIndSize = 16;
constexpr int kIndLength = 9;        // total length of the message, 64 bits
constexpr int kEndSize = 4;          // "7777"

// ---- Identification section (octets from 1) ----
constexpr int kIdsCentre = 6;        // 16 bits
constexpr int kIdsYear = 13;         // 16 bits
constexpr int kIdsMonth = 15;
constexpr int kIdsDay = 16;
constexpr int kIdsHour = 17;
constexpr int kIdsMinute = 18;       // the seconds (19) are not kept
constexpr int kIdsLength = kIdsMinute;

// A body longer than this is not held (the longest lists of sections 3 to 5
// take a few ten thousand octets).
constexpr long kBodyMax = 1L << 26;

GRIB2_state fresh_state()
{
    GRIB2_state s;
    s.data.assign(GRIB_DATA_SIZE, 0);
    s.sect = 0;
    s.slen = 0;
    s.msg_end = -1;
    s.cut_reported = false;
    s.source = 0;
    s.date = Date{};
    std::memset(&s.dv, 0, sizeof s.dv);
    s.grid_type = 0;
    s.ydir = 0;
    s.xalt = 0;
    s.thin = 0;
    s.grid_temp = -1;
    s.scan = 0;
    return s;
}

GRIB2_state state = fresh_state();

FILE *stream(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    return gf ? gf->file : nullptr;
}

// Bytes of the file after stream position `pos`, or -1 when unknown.
long bytes_after(FILE *f, long pos)
{
    struct stat sb;
    if (pos < 0 || fstat(fileno(f), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
    return static_cast<long>(sb.st_size) - pos;
}

// Reports a message that the file ends inside, once a message.
void cut_short()
{
    if (!state.cut_reported) MESS_print(kError, "%s", GRIB2_refusal_text(GRIB2_refusal::CutShort).c_str());
    state.cut_reported = true;
}

}  // namespace

GRIB2_state &GRIB2_st() { return state; }

std::string GRIB2_refusal_text(GRIB2_refusal cause, long a, long b)
{
    static constexpr struct {
        GRIB2_refusal cause;
        const char *text;  // printf format of the numbers a and b
    } kTexts[] = {
        {GRIB2_refusal::CutShort, "GRIB_read_section: Message cut short\n"},
        {GRIB2_refusal::SectionLength, "GRIB_read_section: Invalid section length: %ld\n"},
        {GRIB2_refusal::NoSection1, "GRD_read: GRIB field without its own section 1\n"},
        {GRIB2_refusal::NoSection3, "GRD_read: GRIB field without its own section 3\n"},
        {GRIB2_refusal::NoSection4, "GRD_read: GRIB field without its own section 4\n"},
        {GRIB2_refusal::NoSection5, "GRD_read: GRIB field without its own section 5\n"},
        {GRIB2_refusal::BitmapNotHeld, "GRD_read: GRIB field reuses a bitmap its message does not hold\n"},
        {GRIB2_refusal::BitmapPredefined, "GRD_read: GRIB field with predefined bitmap %ld\n"},
        {GRIB2_refusal::BitmapShort, "GRD_read: GRIB bitmap of %ld points for a grid of %ld\n"},
    };
    for (const auto &t : kTexts) {
        if (t.cause != cause) continue;
        char buf[160];
        std::snprintf(buf, sizeof buf, t.text, a, b);
        return buf;
    }
    return "";
}

void GRIB2_reset()
{
    state = fresh_state();
    GRIB2_pack_reset();
}

long GRIB2_message_end(const unsigned char *indicator, long after_indicator)
{
    unsigned long long total = 0;
    for (int k = 0; k < 8; ++k) total = total << 8 | indicator[kIndLength - 1 + k];
    // A length the offsets cannot hold leaves the end unknown.
    if (after_indicator < kIndSize || total > static_cast<unsigned long long>(1) << 62) return -1;
    return after_indicator - kIndSize + static_cast<long>(total);
}

void GRIB2_start_message(long after_indicator)
{
    state.cut_reported = false;
    state.msg_end = GRIB2_message_end(&GRIB_dec().data[GRIB_IND_POS], after_indicator);
}

GRIB2_head GRIB2_check_head(const unsigned char *h, long after, long msg_end)
{
    if (GRIB2_is_end(h)) return GRIB2_head::End;
    if (h[4] > 8) return GRIB2_head::Beyond;
    const unsigned long length = GRIB_be32(h);
    // A length below the header would step back onto this header; one past
    // the end section would read the next message as this section; one
    // above INT_MAX (possible in a message that claims a vast length)
    // would be taken as negative by the section readers.
    const bool too_long = msg_end >= 0 && after >= 0 &&
                          static_cast<long long>(after) + static_cast<long long>(length) - GRIB2_HEADER >
                              msg_end - kEndSize;
    if (length < GRIB2_HEADER || length > INT_MAX || too_long) return GRIB2_head::Invalid;
    return GRIB2_head::Section;
}

int GRIB_read_section(int grd_fd)
{
    FILE *f = stream(grd_fd);
    if (!f) return 0;
    unsigned char *h = state.data.data();
    const size_t got = std::fread(h, 1, 4, f);
    if (got == 4 && GRIB2_is_end(h)) {
        state.sect = GRIB2_SECT_END;
        return 0;
    }
    if (got < 4 || std::fread(h + 4, 1, 1, f) != 1) {
        // The input ends: inside a message whose end is known, the file was
        // cut short.
        const long here = std::ftell(f);
        if (state.msg_end >= 0 && here >= 0 && here < state.msg_end) cut_short();
        state.sect = GRIB2_SECT_NONE;
        return 0;
    }
    state.slen = static_cast<int>(GRIB_be32(h));
    state.sect = h[4];
    const long here = std::ftell(f);
    MESS_print(kTrace, "section: %d %d - %d\n", state.sect, state.slen, static_cast<int>(here));
    const GRIB2_head head = GRIB2_check_head(h, here, state.msg_end);
    if (head == GRIB2_head::Beyond) return 0;
    if (head == GRIB2_head::Invalid) {
        MESS_print(kError, "%s", GRIB2_refusal_text(GRIB2_refusal::SectionLength, state.slen).c_str());
        state.sect = GRIB2_SECT_NONE;
        return 0;
    }
    return 1;
}

int GRIB_get_sect() { return state.sect; }

int GRIB_get_slen() { return state.slen; }

int GRIB_skip_section(int grd_fd)
{
    FILE *f = stream(grd_fd);
    if (f && state.slen > GRIB2_HEADER) {
        std::fseek(f, static_cast<long>(state.slen) - GRIB2_HEADER, SEEK_CUR);
        MESS_print(kTrace, "skip section: %d - %d\n", state.slen, static_cast<int>(std::ftell(f)));
    }
    return 1;
}

bool GRIB2_read_body(int grd_fd)
{
    FILE *f = stream(grd_fd);
    if (!f || state.slen < GRIB2_HEADER) return false;
    const long n = static_cast<long>(state.slen) - GRIB2_HEADER;
    if (static_cast<size_t>(state.slen) > state.data.size()) {
        // Only a body that is there is given room.
        if (n > kBodyMax) {
            MESS_print(kError, "%s", GRIB2_refusal_text(GRIB2_refusal::SectionLength, state.slen).c_str());
            return false;
        }
        const long left = bytes_after(f, std::ftell(f));
        if (left >= 0 && n > left) {
            cut_short();
            return false;
        }
        state.data.resize(static_cast<size_t>(state.slen));
    }
    if (std::fread(state.data.data() + GRIB2_HEADER, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n))
        return true;
    cut_short();
    return false;
}

int GRIB_IDS(int grd_fd, GRD_report *grd)
{
    if (!GRIB2_read_body(grd_fd) || state.slen < kIdsLength) return 0;
    grd->version = GRIB_dec().version;
    state.source = static_cast<int>(GRIB_be16(&state.data[kIdsCentre - 1]));
    grd->source = state.source;
    Date d{};
    d.year = static_cast<int>(GRIB_be16(&state.data[kIdsYear - 1]));
    d.month = GRIB2_octet(kIdsMonth);
    d.day = GRIB2_octet(kIdsDay);
    d.hour = GRIB2_octet(kIdsHour);
    d.min = GRIB2_octet(kIdsMinute);
    state.date = d;
    grd->date = d;
    grd->type = 0;
    return 1;
}
