// GRIB product framing: the WMO bulletin wrappers around products, the
// search for the next indicator section, the offset of the next product,
// the date of a file's first product and a product's raw bytes.
//
// Follows the WMO Manual on Codes (FM 92 GRIB editions 1 and 2: indicator
// section) and the WMO abbreviated heading of bulletins.  Edition 0 carries
// no length in its indicator: its end is found by scanning for "7777".
//
// The decoder's process-wide state (section buffer, heading, edition)
// lives here; see grib_intern.h.
#include "gridfile/grib.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kPrint = 15;

// Heading given to bare products.
constexpr char kRawHeading[] = "GRIB01 KXXX 010000";
// Bytes of the heading handed out by GRIB_get_WMO_header.
constexpr int kHeadingCopy = 18;

// ---- Indicator section (octets from 1) ----
constexpr int kIndLetters = 4;      // "GRIB", "GRID" or "BUFR"
constexpr int kOctLength1 = 5;      // edition 1: total length, 24 bits
constexpr int kOctDiscipline = 7;   // edition 2: discipline
constexpr int kOctEdition = 8;      // edition number
constexpr int kOctLength2 = 13;     // edition 2: total length, low 32 bits (9-12 unused)
constexpr int kInd1Size = 8;        // indicator length of edition 1
constexpr int kInd2Size = 16;       // indicator length of edition 2
constexpr int kEndSize = 4;         // "7777"

// ---- Date of the first product ----
constexpr int kInfoBytes = 40;      // bytes read after the indicator
// Product definition section of editions 0 and 1 (octets from 1).
constexpr int kPdsCentre = 5;
constexpr int kPdsYear = 13;        // year of the century
constexpr int kPdsMonth = 14;
constexpr int kPdsDay = 15;
constexpr int kPdsHour = 16;
constexpr int kCentreEcmwf = 98;
constexpr int kGridEcmwfEd0 = 10;   // `grid` of an edition-0 ECMWF file
// Identification section of edition 2 (octets from 1).
constexpr int kIdYear = 13;         // 16 bits
constexpr int kIdMonth = 15;
constexpr int kIdDay = 16;
constexpr int kIdHour = 17;
constexpr int kIdMinute = 18;

// Bytes added after a product's end by each wrapper style: the trailer
// before the next wrapper begins.
constexpr int kTrailer1[5] = {0, 1, 4, 0, 0};  // edition 1, by style
constexpr int kTrailer2[5] = {0, 4, 4, 0, 0};  // edition 2, by style

constexpr char kETX = 0x03;

GRIB_decoder fresh_decoder()
{
    GRIB_decoder d;
    std::memset(&d, 0, sizeof d);
    d.data_ptr = GRIB_IND_POS;
    d.version = -1;
    d.discipline = -1;
    d.ind_start = -1;
    d.unknown_edition = 0;
    d.unknown_disc = d.unknown_cat = d.unknown_num = -1;
    return d;
}

GRIB_decoder dec = fresh_decoder();

// The open GRIB stream of slot `grd_fd`, or NULL.
FILE *grib_stream(int grd_fd, GRD_file **gfp = nullptr)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    if (gfp) *gfp = gf;
    return gf ? gf->file : nullptr;
}

unsigned char *indicator() { return dec.data + GRIB_IND_POS; }

bool letters_are(const char *word) { return std::memcmp(indicator(), word, kIndLetters) == 0; }

void clear_indicator()
{
    std::memset(indicator(), 0, kInd2Size);
    dec.data_ptr = GRIB_IND_POS;
}

void set_heading(const char *text)
{
    std::snprintf(dec.heading, sizeof dec.heading, "%s", text);
}

// The length of the edition 1 product whose indicator was just read (the
// stream stands after it) from its 24-bit total length `coded`.  Messages
// over 8 MB come in two forms that both set the top bit: a plain 24-bit
// length (up to 16 MB), or the form that counts the total in units of 120
// octets, whose data section length field then holds a number r below 120:
// the product ends 4 octets (its end section) after total * 120 - r, and
// its data section runs from its start to there.  A data section length of
// 120 or more is a real one, and the length the plain form.  The sections
// before the data section are passed over to find its length; the stream
// is left where it was.
long ed1_product_length(FILE *f, long coded)
{
    if (!(coded & 0x800000)) return coded;
    const long here = std::ftell(f);
    if (here < 0) return coded;
    const long start = here - kInd1Size;
    long r = -1;
    unsigned char h[8];
    if (std::fread(h, 1, sizeof h, f) == sizeof h) {
        long off = kInd1Size + static_cast<long>(GRIB_be24(h));
        const int flag = h[7];
        bool ok = GRIB_be24(h) >= sizeof h;
        for (int bit : {0x80, 0x40}) {
            if (!ok || !(flag & bit)) continue;
            unsigned char l[3];
            ok = std::fseek(f, start + off, SEEK_SET) == 0 && std::fread(l, 1, 3, f) == 3 && GRIB_be24(l) >= 3;
            if (ok) off += static_cast<long>(GRIB_be24(l));
        }
        unsigned char l[3];
        if (ok && std::fseek(f, start + off, SEEK_SET) == 0 && std::fread(l, 1, 3, f) == 3)
            r = static_cast<long>(GRIB_be24(l));
    }
    std::clearerr(f);
    std::fseek(f, here, SEEK_SET);
    if (r >= 0 && r < 120) return (coded & 0x7FFFFF) * 120 - r + kEndSize;
    return coded;
}

// Reads the indicator octets after its four letters (5-8, and 9-16 for
// edition 2) and notes the edition.  The count of the last read, 0 when
// the product ends before its indicator does (nothing is then kept).
int read_indicator_rest(FILE *f, const char *letters)
{
    clear_indicator();
    std::memcpy(indicator(), letters, kIndLetters);
    if (std::fread(indicator() + kIndLetters, 1, kInd1Size - kIndLetters, f) != kInd1Size - kIndLetters) {
        clear_indicator();
        return 0;
    }
    const int edition = GRIB_ind_octet(kOctEdition);
    const bool grib = letters_are("GRIB");
    if (grib && edition == 2) {
        if (std::fread(indicator() + kInd1Size, 1, kInd2Size - kInd1Size, f) != kInd2Size - kInd1Size) {
            clear_indicator();
            return 0;
        }
        dec.discipline = GRIB_ind_octet(kOctDiscipline);
        dec.version = 2;
        GRIB2_start_message(std::ftell(f));
        return kInd2Size - kInd1Size;
    }
    if (edition == 1 && (grib || letters_are("BUFR"))) dec.version = 1;
    const long here = std::ftell(f);
    dec.ind_start = here >= 0 ? here - kInd1Size : -1;
    const long coded = static_cast<long>(GRIB_be24(indicator() + kOctLength1 - 1));
    dec.ed1_length = grib && edition == 1 ? ed1_product_length(f, coded) : coded;
    return kInd1Size - kIndLetters;
}

// Offset just after the end section of an edition-0 product (no length in
// its indicator): the first run of "777", then on to the character that
// begins what follows: 'G' or 'B' of a next product (its own offset), or
// '*' or ETX closing a bulletin (the offset after it).  -1 at the end of
// the input.
long scan_edition0_end(FILE *f)
{
    int c, run = 0;
    while ((c = std::getc(f)) != EOF) {
        run = c == '7' ? run + 1 : 0;
        if (run == 3) break;
    }
    if (c == EOF) return -1;
    while ((c = std::getc(f)) != EOF) {
        if (c == '*' || c == kETX) return std::ftell(f);
        if (c == 'G' || c == 'B') return std::ftell(f) - 1;
    }
    return -1;
}

}  // namespace

GRIB_decoder &GRIB_dec() { return dec; }

void GRIB_reset()
{
    dec = fresh_decoder();
    GRIB_ed1_reset();
    GRIB_bits_reset();
    GRIB2_reset();
}

// ---- Style readers ----

int GRIB_header_zev(int grd_fd)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f) return -1;
    char head[GRIB_HEADING_MAX + 1] = "";
    // The heading line may follow the CR, LF and ETX closing the bulletin
    // before it.
    int n = std::fscanf(f, "%*[\r\n\003]** %30[^\n]\n", head);
    if (n == EOF) return -1;
    if (n < 1) {
        n = std::fscanf(f, "** %30[^\n]\n", head);
        if (n == EOF) return -1;
        if (n < 1) return 0;
    }
    // The heading line ends in " **".
    const size_t len = std::strlen(head);
    head[len >= 3 ? len - 3 : 0] = '\0';
    set_heading(head);
    gf->itype = GRIB_WRAP_ZEV;
    // A heading with no product after it is the end of the input.
    return GRIB_search(grd_fd) > 0 ? 1 : -1;
}

int GRIB_header_ldm(int grd_fd, long old_pos)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f || std::ftell(f) != old_pos) return 0;
    char head[GRIB_HEADING_MAX + 1] = "";
    int n = std::fscanf(f, "\001\r\r\n%*d\r\r\n%30[^\r\n]\r\r\n", head);
    // The bulletin before may leave its LF ETX in front of the SOH.
    if (n != 1 && std::ftell(f) == old_pos) n = std::fscanf(f, "\n\003\001\r\r\n%*d\r\r\n%30[^\r\n]\r\r\n", head);
    if (n != 1) return 0;
    set_heading(head);
    gf->itype = GRIB_WRAP_LDM;
    return GRIB_search(grd_fd) > 0 ? 1 : 0;
}

int GRIB_header_old_zev(int grd_fd)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f) return -1;
    long size = 0;
    const int n = std::fscanf(f, "GRIB: %ld\n", &size);
    if (n == EOF) return -1;
    if (n != 1) return 0;
    const long here = std::ftell(f);
    // A size that would overflow the end offset is no product: GRIB_next
    // refuses an end that far ahead.
    dec.old_zev_end = size >= 0 && here >= 0 && size <= LONG_MAX - here ? here + size : -1;
    char head[GRIB_HEADING_MAX + 1] = "";
    (void)std::fscanf(f, "\001\r\r\n%*[^\n]\n%30[^\r\n]\r\r\n", head);
    set_heading(head);
    gf->itype = GRIB_WRAP_OLD_ZEV;
    return GRIB_search(grd_fd) > 0 ? 1 : -1;
}

int GRIB_header_raw(int grd_fd, long old_pos)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f) return 0;
    gf->itype = GRIB_WRAP_RAW;
    set_heading(kRawHeading);
    // Failed wrapper attempts may have consumed the start of a bare product
    // (a "GRIB: size" attempt takes its four letters): search again from
    // where GRIB_header began, so that the indicator is read whole.
    const long pos = std::ftell(f);
    if (old_pos >= 0 && pos != old_pos && std::fseek(f, old_pos, SEEK_SET) != 0) {
        // A stream that cannot go back: four bytes consumed were the letters.
        if (pos - old_pos == kIndLetters) return read_indicator_rest(f, "GRIB") > 0 ? 1 : 0;
    }
    return GRIB_search(grd_fd) > 0 ? 1 : 0;
}

// ---- Choosing the style ----

int GRIB_header(int grd_fd)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f) return -1;
    const long old_pos = std::ftell(f);
    if (dec.backup_itype) {
        gf->itype = dec.backup_itype;
        dec.backup_itype = 0;
    }
    int result = 0;
    switch (gf->itype) {
    case GRIB_WRAP_ZEV: result = GRIB_header_zev(grd_fd); break;
    case GRIB_WRAP_LDM: result = GRIB_header_ldm(grd_fd, old_pos); break;
    case GRIB_WRAP_OLD_ZEV:
        result = GRIB_header_old_zev(grd_fd);
        MESS_print(kPrint, "old ZEV: %d\n", result);
        break;
    default: break;
    }
    if (gf->itype >= GRIB_WRAP_ZEV && gf->itype <= GRIB_WRAP_OLD_ZEV && result == 0) {
        // The remembered style failed on this product: the full order frames
        // it, and the next call tries the remembered style first again.
        dec.backup_itype = gf->itype;
        gf->itype = GRIB_WRAP_NONE;
    }
    if (gf->itype == GRIB_WRAP_RAW) {
        result = GRIB_header_raw(grd_fd, old_pos);
        if (result == 0) gf->itype = GRIB_WRAP_NONE;
    }
    if (gf->itype != GRIB_WRAP_NONE) return result;

    if ((result = GRIB_header_zev(grd_fd)) != 0) return result;
    if ((result = GRIB_header_ldm(grd_fd, old_pos)) != 0) return result;
    // The raw search would take the "GRIB" of a "GRIB: size" line for a
    // product: where the stream can go back, the size line is tried first
    // (the raw reader then searches again from old_pos).
    if (old_pos >= 0 && (result = GRIB_header_old_zev(grd_fd)) != 0) return result;
    if ((result = GRIB_header_raw(grd_fd, old_pos)) != 0) return result;
    // The raw search fails only at the end of the input.
    return old_pos >= 0 ? -1 : GRIB_header_old_zev(grd_fd);
}

// ---- Indicator search ----

int GRIB_search(int grd_fd)
{
    FILE *f = grib_stream(grd_fd);
    clear_indicator();
    if (!f) return 0;
    // A sliding window of four bytes: an indicator that begins inside a
    // false start ("GGRIB") is found at its first byte.
    char win[kIndLetters] = {};
    int have = 0, c;
    while ((c = std::getc(f)) != EOF) {
        std::memmove(win, win + 1, kIndLetters - 1);
        win[kIndLetters - 1] = static_cast<char>(c);
        if (++have < kIndLetters) continue;
        if (std::memcmp(win, "GRIB", 4) == 0 || std::memcmp(win, "GRID", 4) == 0 ||
            std::memcmp(win, "BUFR", 4) == 0)
            return read_indicator_rest(f, win);
    }
    return 0;
}

// ---- Next product ----

int GRIB_next(int grd_fd, int where)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f) return -1;
    const long p = std::ftell(f);
    if (p < 0) return -1;
    long result;
    if (gf->itype == GRIB_WRAP_OLD_ZEV) {
        // An end behind the stream would frame the same product again.
        if (dec.old_zev_end < p || dec.old_zev_end - p > GRIB_MAX_PRODUCT) return -1;
        result = dec.old_zev_end + 1;
    } else {
        const int edition = GRIB_ind_octet(kOctEdition);
        const int style = gf->itype >= 0 && gf->itype <= GRIB_WRAP_RAW ? gf->itype : 0;
        if (letters_are("GRIB") && edition == 2) {
            const unsigned long size = GRIB_be32(indicator() + kOctLength2 - 1);
            if (size < kInd2Size + kEndSize) {
                MESS_print(kError, "Invalid product size: %d\n", static_cast<int>(size));
                return 0;
            }
            result = p + static_cast<long>(size) - kInd2Size + kTrailer2[style];
        } else if ((letters_are("GRIB") || letters_are("BUFR")) && edition == 1) {
            const long size = dec.ed1_length;
            // A size shorter than the indicator and the end section would
            // step back onto the same product.
            if (size > GRIB_MAX_PRODUCT || size < kInd1Size + kEndSize) {
                MESS_print(kError, "Invalid product size: %ld\n", size);
                return 0;
            }
            result = p + size - kInd1Size + kTrailer1[style];
        } else {
            result = scan_edition0_end(f);
            dec.version = 0;
            if (!where) {
                std::fseek(f, p, SEEK_SET);
                return static_cast<int>(result);
            }
            // The stream goes to the offset given, so that a next product
            // found by its 'G' keeps it.
            if (result >= 0) std::fseek(f, result, SEEK_SET);
            return result > INT_MAX ? -1 : static_cast<int>(result);
        }
    }
    if (result > INT_MAX) return -1;
    if (where) std::fseek(f, result, SEEK_SET);
    return static_cast<int>(result);
}

// ---- File date ----

int GRIB_get_info(int grd_fd, GRD_info *info)
{
    GRD_file *gf;
    FILE *f = grib_stream(grd_fd, &gf);
    if (!f || !info) return -1;
    const bool grib = letters_are("GRIB");
    if (!grib && !letters_are("GRID") && !letters_are("BUFR")) return -1;   // nothing framed
    const int edition = GRIB_ind_octet(kOctEdition);
    const bool ed2 = grib && edition == 2;
    unsigned char *after = indicator() + (ed2 ? kInd2Size : kInd1Size);
    if (std::fread(after, 1, kInfoBytes, f) != kInfoBytes) return -1;
    gf->grid = edition;

    Date date = info->date;
    if (!ed2) {
        // Octet k of the product definition; an edition-0 product has no
        // indicator octets 5-8, so its section begins right after "GRIB".
        unsigned char *pds = indicator() + (edition == 0 ? kIndLetters : kInd1Size) - 1;
        if (edition == 0 && pds[kPdsCentre] == kCentreEcmwf) gf->grid = kGridEcmwfEd0;
        if (pds[kPdsMonth] > 12) pds[kPdsMonth] = 1;
        int year = pds[kPdsYear];
        if (year <= 49) year += 2000;
        if (year <= 199) year += 1900;
        date.year = year;
        date.month = pds[kPdsMonth];
        date.day = pds[kPdsDay];
        date.hour = pds[kPdsHour];
        date.min = 0;
    } else {
        const unsigned char *id = after - 1;
        date.year = static_cast<int>(GRIB_be16(id + kIdYear));
        date.month = id[kIdMonth];
        date.day = id[kIdDay];
        date.hour = id[kIdHour];
        date.min = id[kIdMinute];
    }
    info->date = date;
    DATE_make_label(&info->date, info->datim);
    return 0;
}

int GRIB_get_version() { return dec.version; }

int GRIB_get_WMO_header(int, char *header)
{
    if (!header) return -1;
    std::memcpy(header, dec.heading, kHeadingCopy);
    return 0;
}

char GRIB_get_type(int)
{
    if (dec.data_ptr < 0 || dec.data_ptr + 3 >= GRIB_DATA_SIZE) return '\0';
    return static_cast<char>(dec.data[dec.data_ptr + 3]);
}

// ---- Raw product ----

int GRIB_get_raw(int grd_fd, unsigned char **data, int *size)
{
    FILE *f = grib_stream(grd_fd);
    if (!f || !data || !size) return -1;
    const long start = GRD_get_pos(grd_fd);
    if (std::fseek(f, start, SEEK_SET) != 0) return -1;
    if (GRIB_header(grd_fd) <= 0) return -1;
    const long end = GRIB_next(grd_fd, 1);
    if (std::fseek(f, start, SEEK_SET) != 0) return -1;
    const long n = end - start;
    if (end < 0 || n <= 0 || n > GRIB_MAX_PRODUCT) return -1;
    // A product that claims more than the file holds is not allocated for.
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) - start < n || std::fseek(f, start, SEEK_SET) != 0) {
        std::fseek(f, start, SEEK_SET);
        return -1;
    }
    *size = static_cast<int>(n);
    const bool owned = *data == nullptr;
    if (owned) {
        *data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n)));
        if (!*data) return -1;
    }
    const size_t got = std::fread(*data, 1, static_cast<size_t>(n), f);
    if (got != static_cast<size_t>(n)) {
        // A product cut short by the end of the file is not handed out.
        if (owned) {
            std::free(*data);
            *data = nullptr;
        }
        return -1;
    }
    return static_cast<int>(got);
}
