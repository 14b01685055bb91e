// The raster image record and the package image file: a four-line text
// header ("ZEVIMG" magic with flag characters, date label, description,
// geometry) followed by one byte per pixel, raw or as a sequence of complete
// zlib streams of 10000 pixel bytes each ("ZEVIMGZ").
#include "zevimg.h"
#include "zevgks.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

#include "core/files.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr M_type LEV_ERR = 192;
constexpr M_type LEV_ZTRACE = 0x40000000;
constexpr size_t CHUNK = 10000;     // pixel bytes per zlib stream
constexpr size_t OUT_CHUNK = 12000; // room for one compressed chunk
constexpr size_t HEAD_LINE_MAX = 1024;   // longest header line kept

// Waiting rule of inflate_pixels, shared by the whole process and changed through
// IMG_set_inflate_wait. The defaults allow ten waits of 1.0 for one file.
struct State {
    int inflate_retries = 10;
    float inflate_wait = 1.0f;
};
State st;

using FilePtr = FILE_ptr;

// Copies at most size-1 characters of `src` into the fixed field `dst`.
void copy_text(char *dst, size_t size, const std::string &src)
{
    // A longer text is cut without notice; the result is terminated in either case.
    size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Reads one line without its newline (which is consumed); keeps at most
// HEAD_LINE_MAX characters.  false at the end of the stream with nothing read.
bool read_line(FILE *f, std::string &line)
{
    // An empty line gives true with an empty string, which tells it from the end of the stream.
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters past the limit are read and dropped, so the next call still starts at the
        // next line.
        if (line.size() < HEAD_LINE_MAX) line.push_back(static_cast<char>(c));
    }
    return any;
}

// Reads `n` bytes into `dst`; the number actually read.
size_t read_bytes(FILE *f, unsigned char *dst, size_t n)
{
    return std::fread(dst, 1, n, f);
}

// Reads instead of seeking, so it also works on a stream that cannot seek. False when the data
// ends early.
bool skip_bytes(FILE *f, long n)
{
    for (long i = 0; i < n; i++)
        if (std::getc(f) == EOF) return false;
    return true;
}

// True when width x height is a pixel count we are willing to allocate.
bool sane_size(long long width, long long height)
{
    // The sides are tested before the product, so huge values are turned down without being
    // multiplied.
    return width > 0 && height > 0 && width <= IMG_MAX_BYTES && height <= IMG_MAX_BYTES &&
           width * height <= IMG_MAX_BYTES;
}

// Decodes the version 3 geometry line into the record.
void decode_geometry(const std::string &line, IMG_report *image)
{
    Domain &dom = image->domain;
    int w = 0, h = 0;
    // The plain form, such as "640 480". A line that starts with a projection word fails this scan
    // at its first letter and goes on below; here the projection stays as DOM_init left it.
    if (std::sscanf(line.c_str(), "%d %d", &w, &h) == 2) {
        image->width = w;
        image->height = h;
        dom.nx = w;
        dom.ny = h;
        return;
    }
    char word[HEAD_LINE_MAX + 1] = "";
    int used = 0;
    // `used` is the offset just behind the word, where the six numbers are scanned further down.
    if (std::sscanf(line.c_str(), "%1024s%n", word, &used) != 1) return;
    float v[5];
    if (!std::strncmp(word, "LL", 2)) {
        dom.proj = 2;
    } else if (!std::strncmp(word, "ME", 2)) {
        dom.proj = 3;
    } else if (!std::strncmp(word, "PS", 2)) {
        dom.proj = 1;
        if (std::sscanf(word, "PS:%f", &v[0]) == 1) dom.plon = v[0];
    } else if (!std::strncmp(word, "LC", 2)) {
        dom.proj = 4;
        // "LC" takes either five values or one. "LC:-95" sets just the reference longitude, and
        // with two to four values the first one is used that way too.
        int n = std::sscanf(word, "LC:%f:%f:%f:%f:%f", &v[0], &v[1], &v[2], &v[3], &v[4]);
        if (n == 5) {
            dom.plat = v[0];
            dom.plon = v[1];
            dom.param[0] = v[2];
            dom.param[1] = v[3];
            dom.param[2] = v[4];
        } else if (n >= 1) {
            dom.plon = v[0];
        }
    } else if (!std::strncmp(word, "SA", 2)) {
        dom.proj = 9;
        int n = std::sscanf(word, "SAT:%f:%f:%f", &v[0], &v[1], &v[2]);
        if (n >= 2) {
            dom.plat = v[0];
            dom.plon = v[1];
        }
        if (n == 3) dom.param[0] = v[2];
    }
    float clat, clon, dx, dy;
    int nx, ny;
    // Stored when the six numbers are complete; otherwise the domain keeps its earlier size, and
    // the size check in IMG_read_zev decides whether the file can be used.
    if (std::sscanf(line.c_str() + used, "%f %f %f %f %d %d", &clat, &clon, &dx, &dy, &nx, &ny) == 6) {
        dom.clat = clat;
        dom.clon = clon;
        dom.dx = dx;
        dom.dy = dy;
        dom.nx = nx;
        dom.ny = ny;
    }
    image->width = dom.nx;
    image->height = dom.ny;
}

// Inflates the pixel streams of a compressed file into image->data, storing
// at most width x height bytes.  Waits for a file still being written.
void inflate_pixels(FILE *f, IMG_report *image)
{
    // IMG_read_zev sets bytes_line to the width, so this is one byte per pixel.
    const size_t expected = static_cast<size_t>(image->bytes_line) * static_cast<size_t>(image->height);
    std::vector<unsigned char> inbuf(CHUNK);
    size_t in_len = 0, in_pos = 0, stored = 0;
    int retries = 0;
    z_stream zs{};
    bool inited = false, in_stream = false, broken = false;
    while (stored < expected) {
        // Refills when the buffer is used up and not at the end of a stream: the bytes left behind
        // one stream are the beginning of the next.
        if (in_pos >= in_len) {
            in_len = std::fread(inbuf.data(), 1, CHUNK, f);
            in_pos = 0;
            // End of file may mean that the writer has not finished. clearerr drops the
            // end-of-file mark so that fread tries again; the retries are counted over the whole
            // file and not reset when data arrives.
            if (in_len == 0) {
                if (retries >= st.inflate_retries) break;
                std::clearerr(f);
                ZEV_sleep(st.inflate_wait);
                retries++;
                continue;
            }
        }
        if (!in_stream) {
            // The first stream allocates zlib's state; the ones after it reset and reuse that
            // state.
            int rc = inited ? inflateReset(&zs) : inflateInit(&zs);
            if (rc != Z_OK) {
                broken = true;
                break;
            }
            inited = in_stream = true;
        }
        // Output is limited to the space left in image->data, so a file with too many pixels
        // cannot write past the end.
        const size_t room = expected - stored;
        zs.next_in = inbuf.data() + in_pos;
        zs.avail_in = static_cast<uInt>(in_len - in_pos);
        zs.next_out = image->data + stored;
        zs.avail_out = static_cast<uInt>(room);
        int status = inflate(&zs, Z_PARTIAL_FLUSH);
        MESS_print(LEV_ZTRACE, "Inflate+ %d = %d %d = %d %d - %d %d\n", status, static_cast<int>(zs.avail_in),
                   static_cast<int>(zs.total_in), static_cast<int>(zs.avail_out), static_cast<int>(zs.total_out),
                   static_cast<int>(stored), static_cast<int>(expected));
        // Z_NEED_DICT is a positive code, so the test for negative values alone would let it pass.
        if (status < 0 || status == Z_NEED_DICT) {
            broken = true;
            break;
        }
        // Progress is taken from zlib's counters: with 5000 bytes of room and avail_out at 2000,
        // 3000 pixels were stored.
        stored += room - zs.avail_out;
        in_pos = in_len - zs.avail_in;
        // The next pass starts a new stream at in_pos, in the same input buffer if bytes remain
        // there.
        if (status == Z_STREAM_END) in_stream = false;
    }
    if (inited) inflateEnd(&zs);
    // A short picture is reported but kept; the pixels not reached stay 0, because the caller
    // allocated them cleared.
    if (stored < expected) {
        if (broken)
            MESS_print(LEV_ERR, "IMG_read_zev: Corrupt compressed pixels after %zu of %zu bytes\n", stored, expected);
        else
            MESS_print(LEV_ERR, "IMG_read_zev: Pixel data ends after %zu of %zu bytes\n", stored, expected);
    }
}

// Output with every write checked.
struct Writer {
    // Not owned: IMG_write keeps the file and closes it.
    FILE *f;
    bool ok = true;
    void put(const void *p, size_t n)
    {
        // After the first failure later writes do nothing, so the caller can write a series of
        // pieces and look at `ok` once at the end.
        if (ok && n && std::fwrite(p, 1, n, f) != n) ok = false;
    }
    void puts(const std::string &s) { put(s.data(), s.size()); }
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Returns the length the full text would need, which can exceed the buffer; the min below then
    // cuts to the 511 characters really present.
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// The geometry line of the writer; projections the reader has no word for
// are written with width and height only.
std::string geometry_line(const IMG_report *image)
{
    const Domain &d = image->domain;
    std::string word;
    switch (d.proj) {
    case 2: word = "LL "; break;
    case 3: word = "ME "; break;
    case 1:
        // The longitude is written when it is known and differs from the centre; otherwise the
        // bare word is enough.
        word = (d.plon != MISSING_F && d.plon != d.clon) ? format("PS:%f ", d.plon) : "PS ";
        break;
    case 4:
        // Writes the five-value form when the first parameter is known, else the one-value form,
        // matching the two forms decode_geometry accepts. The blank after the word ends it for the
        // reader's %s.
        if (d.param[0] != MISSING_F)
            word = format("LC:%f:%f:%f:%f:%f ", d.plat, d.plon, d.param[0], d.param[1], d.param[2]);
        else if (d.plon != MISSING_F)
            word = format("LC:%f ", d.plon);
        else
            word = "LC ";
        break;
    case 9:
        word = format("SAT:%f:%f", d.plat, d.plon);
        if (d.param[0] != MISSING_F) word += format(":%f", d.param[0]);
        word += " ";
        break;
    default:
        return format("%d %d\n", image->width, image->height);
    }
    // The reader takes the image size from the last two numbers: they must
    // count the pixels that follow, whatever the domain holds.
    return word + format("%f %f %f %f %d %d\n", d.clat, d.clon, d.dx, d.dy, image->width, image->height);
}

// How the pixels of a record are stored.
enum class Form { p32, p24, p16, p8, p4, p1, unknown };

Form storage_form(const IMG_report *image)
{
    // Tested before the depth, because pixels of depth 24 are often stored in 32 bits and would
    // otherwise be stepped through 3 bytes at a time.
    if (image->bits_pixel == 32) return Form::p32;
    switch (image->depth) {
    case 24: return Form::p24;
    // Depth 15 also occupies two bytes per pixel.
    case 15:
    case 16: return Form::p16;
    case 8: return Form::p8;
    case 4: return Form::p4;
    case 1: return Form::p1;
    default: break;
    }
    // Falls back on the storage size when the depth names no known form.
    switch (image->bits_pixel) {
    case 24: return Form::p24;
    case 16: return Form::p16;
    case 8: return Form::p8;
    default: return Form::unknown;
    }
}

// 0 for an unknown form, which row_positions tests before dividing.
int form_bits(Form form)
{
    switch (form) {
    case Form::p32: return 32;
    case Form::p24: return 24;
    case Form::p16: return 16;
    case Form::p8: return 8;
    case Form::p4: return 4;
    case Form::p1: return 1;
    default: return 0;
    }
}

// Pixel positions in a stored row.
long row_positions(const IMG_report *image, Form form)
{
    int bits = form_bits(form);
    // Counts padding as well: a row of 644 bytes has 644 positions at 8 bits even when the picture
    // is 641 wide. Callers compare the result or the position with the width themselves.
    return bits ? static_cast<long>(image->bytes_line) * 8 / bits : 0;
}

// The value of position x of a stored row as the GIF and PNG palettes see it.
inline unsigned int pixel_value(const unsigned char *row, long x, Form form, int order)
{
    const unsigned char *p;
    switch (form) {
    case Form::p32:
        p = row + 4 * x;
        // A nonzero order means the most significant byte comes first. The unused byte of a 32-bit
        // pixel is then p[0], otherwise p[3], and it is left out of the value.
        return order ? (p[1] << 16 | p[2] << 8 | p[3]) : (p[2] << 16 | p[1] << 8 | p[0]);
    case Form::p24:
        p = row + 3 * x;
        return order ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
    case Form::p16:
        p = row + 2 * x;
        // Bytes 0x12 0x34 give 0x1234 with a nonzero order and 0x3412 with 0.
        return order ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    case Form::p8: return row[x];
    case Form::p4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case Form::p1: return (row[x >> 3] >> (x & 7)) & 1;
    default: return 0;
    }
}

// The byte the package writer stores for position x of a stored row.
inline unsigned char pixel_byte(const unsigned char *row, long x, Form form, int order)
{
    const unsigned char *p;
    switch (form) {
    case Form::p32:
        p = row + 4 * x;
        // The mean of the three colour bytes, rounded down: 30, 60 and 90 are stored as 60.
        return static_cast<unsigned char>(order ? (p[1] + p[2] + p[3]) / 3 : (p[0] + p[1] + p[2]) / 3);
    // The 24-bit and 16-bit forms keep the low eight bits of the value that pixel_value would
    // give; the byte order decides where they lie.
    case Form::p24: p = row + 3 * x; return order ? p[2] : p[0];
    case Form::p16: p = row + 2 * x; return order ? p[1] : p[0];
    default: return static_cast<unsigned char>(pixel_value(row, x, form, order));
    }
}

// Colour component of a true-colour value through `mask`, scaled to 8 bits.
struct MaskShift {
    int shift = 0; // lowest set bit
    int width = 0; // bits in the mask
};

// For mask 0x07E0 the result is shift 5 and width 6. A zero mask returns before the first loop,
// which needs a set bit to stop; the limit of 32 in the second keeps the shift count valid for
// masks that reach the top bit.
MaskShift mask_shift(unsigned int mask)
{
    MaskShift m;
    if (!mask) return m;
    while (!((mask >> m.shift) & 1)) m.shift++;
    while (m.shift + m.width < 32 && ((mask >> (m.shift + m.width)) & 1)) m.width++;
    return m;
}

// Narrow components are shifted up and wide ones down to 8 bits. Through mask 0xF800 a full
// component is 31, which becomes 31 << 3 = 248, not 255. A zero mask gives 0.
inline unsigned char mask_component(unsigned int value, unsigned int mask, MaskShift m)
{
    unsigned int c = (value & mask) >> m.shift;
    int up = 8 - m.width;
    c = up >= 0 ? c << up : c >> -up;
    return static_cast<unsigned char>(std::min(c, 255u));
}

inline unsigned char unit_byte(float v)
{
    // Written as a negated test so that NaN gives 0 as well; converting it to an integer would be
    // undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<unsigned char>(v * 255.0f);
}

} // namespace

void IMG_set_inflate_wait(int retries, float seconds)
{
    // A negative count is taken as 0, which makes inflate_pixels give up at the first empty read.
    st.inflate_retries = std::max(retries, 0);
    st.inflate_wait = seconds;
}

// Sets the buffer pointers to null without freeing them, so a record that owns pixels or colours
// must go through IMG_free first.
int IMG_init(IMG_report *image)
{
    image->source = image->type = image->version = 0;
    image->width = image->height = image->depth = 0;
    image->bits_pixel = image->bytes_line = image->num_colors = 0;
    image->datim[0] = '\0';
    image->info[0] = '\0';
    image->byte_order = 1;
    image->color_type = 0;
    image->red = image->grn = image->blu = 0;
    image->trans_color = -1;
    DATE_init(&image->date);
    DOM_init(&image->domain);
    image->colors = nullptr;
    image->data = nullptr;
    return 0;
}

// Both pointers are cleared, so a second call is harmless. The size and depth stay in the record.
int IMG_free(IMG_report *image)
{
    std::free(image->data);
    std::free(image->colors);
    image->data = nullptr;
    image->colors = nullptr;
    image->num_colors = 0;
    return 0;
}

int IMG_print(M_type lev, IMG_report *image)
{
    MESS_print(lev, "Source: %d\n", image->source);
    MESS_print(lev, "Version: %d\n", image->version);
    MESS_print(lev, "Date: %s\n", image->datim);
    MESS_print(lev, "Info: %s\n", image->info);
    MESS_print(lev, "Type: %d\n", image->type);
    MESS_print(lev, "Size: %dx%d\n", image->width, image->height);
    MESS_print(lev, "Resolution: %.2fx%.2f\n", image->xres, image->yres);
    MESS_print(lev, "Offset: %.2fx%.2f\n", image->xoff, image->yoff);
    MESS_print(lev, "Depth: %d\n", image->depth);
    MESS_print(lev, "Bits per pixel: %d\n", image->bits_pixel);
    MESS_print(lev, "Bytes per line: %d\n", image->bytes_line);
    MESS_print(lev, "Bytes order: %d\n", image->byte_order);
    MESS_print(lev, "Number of colors: %d\n", image->num_colors);
    MESS_print(lev, "Tranparent colors: %d\n", image->trans_color);
    DOM_print(lev, &image->domain);
    return 0;
}

int IMG_copy(IMG_report *image1, IMG_report *image2)
{
    // Copying a record onto itself would lose its own buffers in the steps below.
    if (image1 == image2) return 0;
    *image1 = *image2;
    // The structure assignment has just copied image2's pointers. They are cleared before anything
    // can fail, so the two records never share a buffer that both would free. Buffers image1 held
    // before are not freed here.
    image1->data = nullptr;
    image1->colors = nullptr;
    if (image2->data && image2->bytes_line > 0 && image2->height > 0) {
        size_t n = static_cast<size_t>(image2->bytes_line) * static_cast<size_t>(image2->height);
        image1->data = static_cast<unsigned char *>(std::malloc(n));
        if (!image1->data) return -1;
        std::memcpy(image1->data, image2->data, n);
    }
    if (image2->colors && image2->num_colors > 0) {
        size_t n = static_cast<size_t>(image2->num_colors);
        image1->colors = static_cast<IMG_color *>(std::malloc(n * sizeof(IMG_color)));
        if (!image1->colors) {
            // Gives back the pixels already copied, so a failed copy owns nothing.
            IMG_free(image1);
            return -1;
        }
        std::memcpy(image1->colors, image2->colors, n * sizeof(IMG_color));
    }
    return 0;
}

// Chooses the reader from the first six bytes, not from the file name. The file is closed before
// the chosen reader runs, since that reader receives the name. Returns 1, or 0 with the buffers
// freed.
int IMG_read(const char *filename, IMG_report *image, int type)
{
    FilePtr f(FILE_open(filename, "r"));
    if (!f) {
        MESS_print(LEV_ERR, "IMG_read: Unable to open image file: %s\n", filename ? filename : "");
        return 0;
    }
    // Zero-filled, so a file shorter than six bytes still compares predictably.
    unsigned char head[6] = {0};
    read_bytes(f.get(), head, 6);
    IMG_init(image);
    // The X Window Dump reader takes this as the deepest dump it accepts;
    // without an X window (none open, or a file device) any depth a dump can
    // have is fine.
    image->depth = gchk_graphics() && gtype_is_WIN_PIX() ? gget_win_depth() : 0;
    if (image->depth <= 0) image->depth = 32;
    if (!std::memcmp(head, "** ", 3)) {
        // Skip the rest of the first line (it may end within the six bytes
        // already read) and the white space after it.
        std::string rest;
        // Looks for the line end among the three bytes after the marker. For "** a" followed by a
        // newline and "G", it is found at offset 4 and `rest` becomes "G".
        const unsigned char *nl = static_cast<const unsigned char *>(std::memchr(head + 3, '\n', 3));
        int c;
        if (nl) {
            rest.assign(reinterpret_cast<const char *>(nl + 1), reinterpret_cast<const char *>(head + 6));
        } else {
            while ((c = std::getc(f.get())) != EOF && c != '\n') {}
        }
        size_t k = 0;
        while (k < rest.size() && std::isspace(static_cast<unsigned char>(rest[k]))) k++;
        rest.erase(0, k);
        // Nothing useful is left of the six bytes, so white space is skipped in the file, and the
        // first other character has to be kept because it already belongs to the signature.
        if (rest.empty()) {
            while ((c = std::getc(f.get())) != EOF && std::isspace(c)) {}
            if (c != EOF) rest.push_back(static_cast<char>(c));
        }
        std::memset(head, 0, sizeof head);
        // Rebuilds the six signature bytes from what was kept plus the missing number from the
        // file: one kept byte is followed by five read ones.
        std::memcpy(head, rest.data(), rest.size());
        read_bytes(f.get(), head + rest.size(), 6 - rest.size());
    }
    f.reset();
    int ok;
    if (!std::memcmp(head, "GIF", 3))
        ok = GIF_read(filename, image, type);
    else if (!std::memcmp(head + 1, "PNG", 3))
        ok = PNG_read(filename, image, type);
    else if (!std::memcmp(head, "ZEV", 3))
        ok = IMG_read_zev(filename, image, type) == 1;
    else
        ok = XWD_read(filename, image, type);
    // A reader may have failed after allocating, so the buffers are released here and the caller
    // has nothing to free.
    if (!ok) {
        IMG_free(image);
        return 0;
    }
    return 1;
}

// Replaces a projection that holds a NaN or an infinity by the initial one and returns 1; 0 when
// the values are finite. `who` is the reader's name for the message.
int IMG_check_domain(IMG_report *image, const char *who)
{
    Domain &d = image->domain;
    bool sound = true;
    for (float v : {d.plat, d.plon, d.clat, d.clon, d.dx, d.dy, d.param[0], d.param[1], d.param[2]})
        sound = sound && std::isfinite(v);
    if (sound) return 0;
    MESS_print(LEV_ERR, "%s: Invalid image navigation\n", who);
    // The pixel counts describe the data and not the navigation, so they survive the reset.
    const int nx = d.nx, ny = d.ny;
    DOM_init(&d);
    d.nx = nx;
    d.ny = ny;
    return 1;
}

// Reads the header lines in order, skips optional blocks, then loads the pixels. Returns 1 when
// the record is filled, even if pixel data ran short, 0 when memory is lacking and -1 for the
// other failures; IMG_read therefore compares with 1.
int IMG_read_zev(const char *filename, IMG_report *image, int)
{
    FilePtr f(FILE_open(filename, "r"));
    if (!f) {
        MESS_print(LEV_ERR, "Unable to open: %s\n", filename ? filename : "");
        return -1;
    }
    std::string line;
    if (!read_line(f.get(), line) || line.compare(0, 6, "ZEVIMG") != 0) {
        MESS_print(LEV_ERR, "IMG_read_zev: Invalid image type\n");
        return -1;
    }
    // The flags are the characters behind the magic, in any order: "ZEVIMGZ" leaves "Z", a plain
    // "ZEVIMG" an empty string.
    const std::string flags = line.substr(6);
    const bool v4 = flags.find('4') != std::string::npos;
    const bool external = flags.find('*') != std::string::npos;
    const bool zipped = flags.find('Z') != std::string::npos;
    const bool skip_v = flags.find('V') != std::string::npos;
    const bool skip_c = flags.find('C') != std::string::npos;

    IMG_init(image);
    image->source = 50;
    read_line(f.get(), line);
    copy_text(image->datim, sizeof image->datim, line);
    DATE_decode_label(image->datim, &image->date);
    read_line(f.get(), line);
    copy_text(image->info, sizeof image->info, line);

    read_line(f.get(), line);
    if (v4) {
        DOM_decode(line.c_str(), &image->domain);
        image->width = image->domain.nx;
        image->height = image->domain.ny;
    } else {
        decode_geometry(line, image);
    }
    image->depth = 8;
    image->bits_pixel = 8;
    image->bytes_line = image->width;
    // Must come before the allocation: the size is read from the file and may be negative, zero or
    // huge.
    if (!sane_size(image->width, image->height)) {
        MESS_print(LEV_ERR, "IMG_read_zev: Invalid image size: %dx%d\n", image->width, image->height);
        return -1;
    }
    // "nan" and "inf" read as numbers in the projection line: no caller
    // should place the image with them.
    IMG_check_domain(image, "IMG_read_zev");

    if (skip_v) skip_bytes(f.get(), 1024);
    if (skip_c) {
        // The second of these two bytes counts the entries that follow, 2 bytes each: a count of
        // 16 skips another 32 bytes.
        unsigned char two[2] = {0, 0};
        skip_bytes(f.get(), 2);
        read_bytes(f.get(), two, 2);
        skip_bytes(f.get(), 2L * two[1]);
    }

    FilePtr pix;
    if (external) {
        char name[HEAD_LINE_MAX + 1] = "";
        // With the '*' flag the text after the header names a second file that holds the pixels;
        // the field width matches the buffer, leaving room for the terminator.
        if (std::fscanf(f.get(), " %1024s", name) != 1) return -1;
        pix.reset(FILE_open(name, "r"));
        if (!pix) return -1;
    }

    const size_t total = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    // Cleared memory, so that pixels missing from a short file read as 0.
    image->data = static_cast<unsigned char *>(std::calloc(total, 1));
    if (!image->data) return 0;

    // Pixels in a second file are read raw, even when the 'Z' flag is set too.
    if (external || !zipped) {
        size_t got = read_bytes(external ? pix.get() : f.get(), image->data, total);
        if (got < total)
            MESS_print(LEV_ERR, "IMG_read_zev: Pixel data ends after %zu of %zu bytes\n", got, total);
    } else {
        inflate_pixels(f.get(), image);
    }
    return 1;
}

// Writes the header and then one byte per pixel, raw or, for type 1, compressed in pieces as
// inflate_pixels expects them. Write errors are gathered in the Writer and reported once at the
// end. Returns 1 or 0.
int IMG_write(const char *filename, IMG_report *image, int type)
{
    FilePtr f(FILE_open(filename, "wb"));
    if (!f) {
        MESS_print(LEV_ERR, "Unable to open: %s\n", filename ? filename : "");
        return 0;
    }
    const int width = image->width, height = image->height;
    // Pixels of depth 8 without a colour table are written as they stand, whatever bits_pixel
    // says.
    const bool raw8 = image->depth == 8 && image->num_colors <= 0;
    const Form form = raw8 ? Form::p8 : storage_form(image);
    // The stored rows must hold at least `width` pixels, or the loops below would read past the
    // end of a row.
    if (!sane_size(width, height) || !image->data || form == Form::unknown ||
        row_positions(image, form) < width) {
        MESS_print(LEV_ERR, "IMG_write: Invalid image: %dx%d, depth %d, %d bytes per line\n", width, height,
                   image->depth, image->bytes_line);
        return 0;
    }

    Writer w{f.get()};
    w.puts(type == 1 ? "ZEVIMGZ\n" : "ZEVIMG\n");
    w.puts(image->datim);
    w.puts("\n");
    w.puts(image->info);
    w.puts("\n");
    w.puts(geometry_line(image));

    // One byte a pixel, width bytes a row; rows padded in the record lose
    // their padding so that the reader finds the pixels where it expects them.
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    const unsigned char *bytes = image->data;
    std::vector<unsigned char> packed;
    // Tightly packed 8-bit rows are written straight from the record; other layouts need the extra
    // buffer.
    if (!raw8 || image->bytes_line != width) {
        packed.resize(total);
        for (int y = 0; y < height; y++) {
            const unsigned char *row = image->data + static_cast<size_t>(y) * image->bytes_line;
            unsigned char *out = packed.data() + static_cast<size_t>(y) * width;
            if (raw8)
                std::memcpy(out, row, static_cast<size_t>(width));
            else
                for (long x = 0; x < width; x++) out[x] = pixel_byte(row, x, form, image->byte_order);
        }
        bytes = packed.data();
    }

    if (type != 1) {
        w.put(bytes, total);
    } else {
        z_stream zs{};
        if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) {
            MESS_print(LEV_ERR, "IMG_write: Unable to compress: %s\n", filename);
            return 0;
        }
        std::vector<unsigned char> out(OUT_CHUNK);
        bool zok = true;
        for (size_t pos = 0; pos < total && zok && w.ok; pos += CHUNK) {
            // The last piece may be shorter: 25000 pixels make streams of 10000, 10000 and 5000.
            size_t n = std::min(CHUNK, total - pos);
            // Makes the next piece a complete stream of its own without allocating the state
            // again.
            deflateReset(&zs);
            zs.next_in = const_cast<unsigned char *>(bytes + pos);
            zs.avail_in = static_cast<uInt>(n);
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            // Z_FINISH has to end the stream in this single call, which is why the output buffer
            // is larger than the input piece; another status counts as failure.
            int status = deflate(&zs, Z_FINISH);
            MESS_print(LEV_ZTRACE, "Deflate+ %d = %d %d = %d %d\n", status, static_cast<int>(zs.avail_in),
                       static_cast<int>(zs.total_in), static_cast<int>(zs.avail_out),
                       static_cast<int>(zs.total_out));
            if (status != Z_STREAM_END) {
                zok = false;
                break;
            }
            w.put(out.data(), out.size() - zs.avail_out);
        }
        deflateEnd(&zs);
        if (!zok) {
            MESS_print(LEV_ERR, "IMG_write: Unable to compress: %s\n", filename);
            return 0;
        }
    }
    // Buffered data may reach the disk no earlier than here, so a full disk can first show in the
    // flush or the close.
    if (std::fflush(f.get()) != 0) w.ok = false;
    // release() takes the file away from the FilePtr, which would otherwise close it a second
    // time.
    if (FILE_close(f.release()) != 0) w.ok = false;
    if (!w.ok) {
        MESS_print(LEV_ERR, "IMG_write: Unable to write: %s\n", filename);
        return 0;
    }
    return 1;
}

// Takes the current picture from the graphics layer, attaches the map domain and the plot labels,
// and writes it raw. Returns 1, or 0 when there is no picture or writing fails.
int IMG_dump(const char *filename)
{
    IMG_report image{};
    if (!gget_image(&image)) return 0;
    if (PLT_get_view_offset() <= 0.7f) {
        MAP_get_domain(&image.domain);
        Domain &d = image.domain;
        if (d.nx != image.width) {
            if (image.width > 1 && d.nx > 1)
                d.dx *= static_cast<float>(d.nx - 1) / static_cast<float>(image.width - 1);
            if (image.height > 1 && d.ny > 1)
                d.dy *= static_cast<float>(d.ny - 1) / static_cast<float>(image.height - 1);
            d.nx = image.width;
            d.ny = image.height;
        }
    }
    // A missing label is passed on as an empty text, since a null pointer must not reach %s.
    const char *ul = PLT_get_label(0, 0), *lr = PLT_get_label(5, 0), *ur = PLT_get_label(2, 0);
    std::snprintf(image.info, sizeof image.info, "%s [%s]", ul ? ul : "", lr ? lr : "");
    std::snprintf(image.datim, sizeof image.datim, "%s", ur ? ur : "");
    int ok = IMG_write(filename, &image, 0);
    IMG_free(&image);
    return ok ? 1 : 0;
}

// Collects the distinct pixel values in order of first appearance, at most 256, together with
// their colours. If `index` is given it receives the palette entry of each pixel and needs width x
// height bytes. Returns -1 when the storage form is unknown or there are no pixels.
int IMG_make_palette(const IMG_report *image, IMG_palette *pal, unsigned char *index)
{
    pal->num = 0;
    pal->trans = -1;
    const Form form = storage_form(image);
    if (form == Form::unknown || !image->data) return -1;
    const long positions = row_positions(image, form);
    const int order = image->byte_order;
    // In an indexed image a pixel value is a position in the colour table; otherwise the value
    // itself holds the colour, which the three masks take apart.
    const bool indexed = image->color_type != 0;
    const int ncolors = (image->colors && image->num_colors > 0) ? image->num_colors : 0;
    const unsigned int back = static_cast<unsigned int>(gget_color_ind(-1));
    const MaskShift rs = mask_shift(image->red), gs = mask_shift(image->grn), bs = mask_shift(image->blu);
    if (!indexed)
        MESS_print(LEV_ZTRACE, "mask: %d-%d %d-%d %d-%d\n", rs.shift, 8 - rs.width, gs.shift, 8 - gs.width, bs.shift,
                   8 - bs.width);

    // Values already seen: a direct table for small values, an open-addressed
    // hash for the rest; both give the entry of the first appearance, as a
    // linear search of the palette would.
    short small[256];
    std::fill(std::begin(small), std::end(small), static_cast<short>(-1));
    struct Slot {
        unsigned int value;
        short entry;
    };
    Slot hash[1024];
    for (Slot &s : hash) s.entry = -1;
    // Returns the place where the entry of `v` is kept, -1 there meaning not yet in the palette;
    // `add` writes the new number through this pointer.
    auto lookup = [&](unsigned int v) -> short * {
        if (v < 256) return &small[v];
        // Multiplying spreads neighbouring values, and the top ten bits give a slot from 0 to
        // 1023. At most 256 slots are ever filled, so the search for a free one always ends.
        unsigned int h = (v * 2654435761u) >> 22;
        while (hash[h].entry >= 0 && hash[h].value != v) h = (h + 1) & 1023;
        hash[h].value = v;
        return &hash[h].entry;
    };
    auto add = [&](unsigned int v) -> int {
        // Value 0 stands in for such pixels, which also keeps the reads of colors[v] inside the
        // table.
        if (indexed && static_cast<long>(v) >= ncolors) v = 0; // no colour beyond the table
        short *e = lookup(v);
        if (*e >= 0) return *e;
        // Once 256 entries exist, further new values are shown with entry 0.
        if (pal->num >= 256) return 0;
        int i = pal->num++;
        *e = static_cast<short>(i);
        pal->value[i] = v;
        if (indexed) {
            if (ncolors) {
                pal->r[i] = unit_byte(image->colors[v].r);
                pal->g[i] = unit_byte(image->colors[v].g);
                pal->b[i] = unit_byte(image->colors[v].b);
            } else {
                pal->r[i] = pal->g[i] = pal->b[i] = 0;
            }
        } else {
            pal->r[i] = mask_component(v, image->red, rs);
            pal->g[i] = mask_component(v, image->grn, gs);
            pal->b[i] = mask_component(v, image->blu, bs);
        }
        // Marks the entry that has the background value as transparent; trans stays -1 if that
        // value does not occur.
        if (v == back && pal->trans < 0) pal->trans = i;
        return i;
    };

    for (int y = 0; y < image->height; y++) {
        const unsigned char *row = image->data + static_cast<size_t>(y) * image->bytes_line;
        unsigned char *out = index ? index + static_cast<size_t>(y) * image->width : nullptr;
        // Neighbouring pixels are often equal, so the previous result is reused without a lookup.
        // An entry of -1 at the start of a row marks that nothing is remembered yet.
        unsigned int last = 0;
        int last_entry = -1;
        for (long x = 0; x < positions; x++) {
            // Positions in the row padding count as value 0. They can add an entry for 0 that no
            // visible pixel uses, but they are not written to `index`.
            unsigned int v = x < image->width ? pixel_value(row, x, form, order) : 0;
            int e;
            if (last_entry >= 0 && v == last) {
                e = last_entry;
            } else {
                e = add(v);
                last = v;
                last_entry = e;
            }
            if (out && x < image->width) out[x] = static_cast<unsigned char>(e);
        }
    }
    return 0;
}
