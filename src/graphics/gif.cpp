// GIF files (GIF87a and GIF89a, as CompuServe's GIF89a document of 1989 describes
// them) with an LZW decoder and coder of our own.  The writer makes one
// "GIF89a" image with a global colour table of at most 256 entries.
#include "zevimg.h"
#include "zevgks.h"

#include "core/files.h"
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Levels passed to MESS_print: LEV_ERR goes with the failure and early-end messages, LEV_TRACE
// with the dumps of header and extension fields.
constexpr M_type LEV_ERR = 192;
constexpr M_type LEV_TRACE = 0xF0000000;
constexpr int MAX_CODES = 4096;  // 12-bit codes
constexpr int MAX_BITS = 12;
// Room for one decoded string. A string cannot outgrow the 4096 codes of the table, so a valid
// stream stays below this limit.
constexpr int STACK = 5000;
constexpr int SUBBLOCK = 254;    // data bytes in every written sub-block but the last

// Writer options set through GIF_interlace and GIF_transparent. They are process-wide and stay in
// force for later GIF_write calls, including the one made by GIF_dump; both start out off.
struct State {
    int interlace = 0;
    int transparent = 0;
};
State st;

using FilePtr = FILE_ptr;

// Low byte first: the bytes 0x40 0x01 give 0x0140 = 320. The caller must hold two readable bytes
// at p.
inline int get_le16(const unsigned char *p) { return p[0] | p[1] << 8; }

// Row order of the four interlace passes for `height` rows.
std::vector<int> row_order(int height, bool interlaced)
{
    std::vector<int> rows;
    // A negative height reserves nothing, and the loops below then add no rows.
    rows.reserve(static_cast<size_t>(std::max(height, 0)));
    if (!interlaced) {
        for (int y = 0; y < height; y++) rows.push_back(y);
        return rows;
    }
    // For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. Each row turns up exactly
    // once, so the reader and the writer can share this order.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

// ---- decoding ----

// Data sub-blocks of one image read as a stream of codes.
class CodeReader {
public:
    // The file must stand on the length byte of the first sub-block, just after the LZW code size.
    // The reader borrows the file and does not close it.
    explicit CodeReader(FILE *f) : f_(f) {}
    // The next code of `width` bits; -1 when the data ends.
    int read_data(int width)
    {
        // Bytes are added until a whole code is there. With at most 11 bits waiting and 8 coming
        // in, the 32-bit accumulator cannot overflow. A code may span two sub-blocks, since the
        // leftover bits survive the refill.
        while (nbits_ < width) {
            if (pos_ >= len_) {
                if (ended_) return -1;
                int n = std::getc(f_);
                // A zero length byte is the regular terminator of the image data. Either way
                // ended_ is set, so later calls return -1 without reading the file again.
                if (n == EOF || n == 0) {
                    ended_ = true;
                    terminated_ = n == 0;
                    return -1;
                }
                len_ = static_cast<int>(std::fread(block_, 1, static_cast<size_t>(n), f_));
                pos_ = 0;
                // A short read means that the file stops inside the sub-block. The bytes that did
                // arrive are still decoded, and the next refill reports the end.
                if (len_ < n) ended_ = true;
                if (len_ == 0) return -1;
            }
            // Codes are packed from the lowest bit up, so a new byte goes above the bits still
            // waiting and the next code is taken from the bottom.
            acc_ |= static_cast<uint32_t>(block_[pos_++]) << nbits_;
            nbits_ += 8;
        }
        int code = static_cast<int>(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        nbits_ -= width;
        return code;
    }
    // Skips what is left of the image data up to its terminator.
    void skip_rest()
    {
        if (ended_) return;
        int n;
        while ((n = std::getc(f_)) != EOF && n != 0)
            if (std::fseek(f_, n, SEEK_CUR) != 0) break;
    }

private:
    FILE *f_;
    unsigned char block_[256];
    int len_ = 0, pos_ = 0;
    uint32_t acc_ = 0;
    int nbits_ = 0;
    bool ended_ = false;
    bool terminated_ = false;
};

// Pixels of a frame placed into the image rows, clipped to the image.
class PixelSink {
public:
    PixelSink(IMG_report *image, int fw, int fh, bool interlaced)
        : image_(image), fw_(fw), rows_(row_order(fh, interlaced)) {}
    bool done() const { return row_i_ >= rows_.size(); }
    void put(int pix)
    {
        // Surplus pixels are dropped: a string may run past the last row, because the decoder
        // checks done() only between codes.
        if (done()) return;
        int y = rows_[row_i_];
        // Clipped pixels still advance the position below. A frame wider than the image therefore
        // loses its right edge but keeps its later rows aligned.
        if (x_ < image_->width && y < image_->height)
            image_->data[static_cast<size_t>(y) * image_->bytes_line + x_] = static_cast<unsigned char>(pix);
        if (++x_ >= fw_) {
            x_ = 0;
            row_i_++;
        }
    }

private:
    IMG_report *image_;
    int fw_;
    std::vector<int> rows_;
    size_t row_i_ = 0;
    int x_ = 0;
};

// How decoding stopped: an end code or a full frame, no more data, or a code that the table cannot
// explain. In all three cases the pixels placed so far stay in the image.
enum class Decode { complete, data_ended, corrupt };

// LZW decoding of one image into `sink` with minimum code size m.
Decode lzw_decode(CodeReader &in, int m, PixelSink &sink)
{
    // Entry i stands for the string of prefix[i] followed by the pixel suffix[i]. The tables are
    // static to keep them off the stack, and per thread so that parallel decodes do not mix.
    static thread_local std::array<int, MAX_CODES> prefix;
    static thread_local std::array<unsigned char, MAX_CODES> suffix;
    static thread_local std::array<unsigned char, STACK> stack;
    // Codes below clear are plain pixels, and table entries start two above it. For m = 2: pixels
    // 0 to 3, clear 4, end 5, first entry 6, and codes of 3 bits to begin with.
    const int clear = 1 << m, end = clear + 1;
    for (int i = 0; i < MAX_CODES; i++) {
        prefix[i] = -1;
        suffix[i] = static_cast<unsigned char>(i);
    }
    int width = m + 1, next = clear + 2, prev = -1;
    unsigned char first = 0;
    for (;;) {
        // Testing this before reading lets an image without an end code count as complete once its
        // last row is filled.
        if (sink.done()) return Decode::complete;
        int code = in.read_data(width);
        if (code < 0) return Decode::data_ended;
        // Old entries need no wiping: with next back at its start, a code above next is refused,
        // and a lower one has been written anew.
        if (code == clear) {
            width = m + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) return Decode::complete;
        // The first code after a clear has no predecessor to extend, so it must be a plain pixel,
        // and no table entry is made for it. A stream that lacks the opening clear code works too,
        // as the loop starts in this same state.
        if (prev < 0) {
            if (code >= clear) return Decode::corrupt;
            first = static_cast<unsigned char>(code);
            sink.put(code);
            prev = code;
            continue;
        }
        // The coder is one entry ahead of the decoder, so a code may equal next but not exceed it.
        // When the table is full there is no entry still to come.
        if (code > next || (code == next && next >= MAX_CODES)) return Decode::corrupt;
        int sp = 0;
        int c = code;
        // Example with m = 2 and the pixels 1 1 1: the codes are 4, 1, 6, 5. When 6 arrives, next
        // is still 6, so the string is prev (1) plus its first pixel (1), which gives the last two
        // pixels.
        if (code == next) {  // the string of prev followed by its own first pixel
            stack[sp++] = first;
            c = prev;
        }
        // Walks from the last pixel of the string back to its first, hence the stack. A prefix is
        // always an older, smaller code than its entry, so the walk ends at a plain pixel.
        while (c >= clear) {
            if (sp >= STACK - 1) return Decode::corrupt;
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        stack[sp++] = static_cast<unsigned char>(c);
        first = static_cast<unsigned char>(c);
        while (sp > 0) sink.put(stack[--sp]);
        // A full table takes no more entries until the next clear code.
        if (next < MAX_CODES) {
            prefix[next] = prev;
            suffix[next] = first;
            // Codes widen once the last value of the current width is in the table: with 9 bits,
            // storing entry 511 makes the next code 10 bits wide. Coder::out_code must switch at
            // the same code, or the rest of the stream is misread.
            if (next == (1 << width) - 1 && width < MAX_BITS) width++;
            next++;
        }
        prev = code;
    }
}

// Skips the data sub-blocks of an extension up to its terminator; the first
// sub-block is returned in `block` (its length, -1 at the end of the file).
int skip_subblocks(FILE *f, unsigned char *block)
{
    int first_len = -1;
    int n;
    while ((n = std::getc(f)) != EOF) {
        // An extension without any data gives 0, which differs from the -1 for a file that ends
        // early.
        if (n == 0) return first_len < 0 ? 0 : first_len;
        unsigned char buf[256];
        if (std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return -1;
        if (first_len < 0) {
            // The caller's block needs room for 255 bytes, the largest length a sub-block can
            // state. Later sub-blocks are read only to get past them.
            std::memcpy(block, buf, static_cast<size_t>(n));
            first_len = n;
        }
    }
    return -1;
}

// Only prints; decoding does not depend on what the extensions say. The length is checked before
// fields are read, as b holds just len valid bytes.
void trace_extension(int label, const unsigned char *b, int len)
{
    MESS_print(LEV_TRACE, "Extension Label: %2X\n", label);
    if (label == 0xF9) {
        MESS_print(LEV_TRACE, "Control Extension\n");
        MESS_print(LEV_TRACE, "Block size: %d\n", len);
        if (len < 4) return;
        static const char *disposal[4] = {"No disposal specified\n", "Do not dispose. graphic left in tact\n",
                                          "Restore to background color\n", "Restore to previous image\n"};
        // The disposal method is a 3-bit field, so it can be 4 to 7, for which there is no text
        // and nothing is printed.
        int d = (b[0] >> 2) & 7;
        if (d < 4) MESS_print(LEV_TRACE, "%s", disposal[d]);
        MESS_print(LEV_TRACE, (b[0] & 2) ? "User input expected\n" : "User input not expected\n");
        MESS_print(LEV_TRACE, (b[0] & 1) ? "Transparent index given\n" : "Transparent index not given\n");
        int delay = get_le16(b + 1);
        MESS_print(LEV_TRACE, "Delay time: %d %.2f\n", delay, delay / 100.0);
        MESS_print(LEV_TRACE, "Transparent color index: %d\n", b[3]);
    } else if (label == 0xFF) {
        MESS_print(LEV_TRACE, "Application Extension\n");
        MESS_print(LEV_TRACE, "Block size: %d\n", len);
        if (len >= 11) {
            // The bytes have no terminating zero; the precision in %8.8s and %3.3s keeps the print
            // within the 11 bytes checked above.
            MESS_print(LEV_TRACE, "Application identifier: %8.8s\n", reinterpret_cast<const char *>(b));
            MESS_print(LEV_TRACE, "Application authentication: %3.3s\n", reinterpret_cast<const char *>(b + 8));
        }
    } else if (label == 0xFE) {
        MESS_print(LEV_TRACE, "Comment Data\n");
        MESS_print(LEV_TRACE, "Block size: %d\n", len);
    }
}

bool read_colors(FILE *f, int n, IMG_report *image)
{
    std::vector<unsigned char> raw(static_cast<size_t>(3 * n));
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return false;
    // With a null image the table is read and dropped, which still moves the file on to the byte
    // that follows it.
    if (!image) return true;
    // The table is allocated with calloc and handed over to the image. num_colors is set only once
    // the allocation has succeeded.
    image->colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(n), sizeof(IMG_color)));
    if (!image->colors) return false;
    image->num_colors = n;
    for (int i = 0; i < n; i++) {
        // Components are scaled from 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2.
        image->colors[i].r = raw[3 * i] / 255.0f;
        image->colors[i].g = raw[3 * i + 1] / 255.0f;
        image->colors[i].b = raw[3 * i + 2] / 255.0f;
    }
    return true;
}

// ---- coding ----

// LZW coder writing sub-blocks; pairs (prefix, pixel) are looked up in a
// hash table of 4096 slots with a pool of 4096 overflow nodes.
class Coder {
public:
    // Output is appended to `out`, which must outlive the coder. Pixels passed to encode must be
    // below 1 << m, or they would collide with the clear and end codes.
    Coder(std::vector<unsigned char> &out, int m)
        : out_(out), m_(m), clear_(1 << m), end_(clear_ + 1), width_(m + 1), next_(clear_ + 2) {}

    void encode(const unsigned char *pix, size_t n)
    {
        // The stream opens with a clear code, even for an empty image, which then consists of just
        // clear and end.
        clear_table();
        if (n == 0) {
            out_code(end_);
            return;
        }
        // `prefix` is the code of the longest known string that ends at the current pixel. It has
        // not been written yet.
        int prefix = pix[0];
        for (size_t i = 1; i < n; i++) {
            const int c = pix[i];
            // The key is unique for a pair because prefix stays below 4096. The slot also stays
            // below 4096, as c << 4 is at most 4080, but different pairs can share a slot, so the
            // full key is compared.
            const int key = c * MAX_CODES + prefix;
            const int slot = (c << 4) ^ prefix;
            int found = -1;
            Node *nd = &slots_[slot];
            if (nd->key == key) {
                found = nd->code;
            } else if (nd->key >= 0) {
                for (int k = nd->chain; k >= 0; k = pool_[k].chain) {
                    if (pool_[k].key == key) {
                        found = pool_[k].code;
                        break;
                    }
                    // Keeps nd on the last node visited, so that after a failed search a new
                    // overflow node can be linked behind it.
                    nd = &pool_[k];
                }
            }
            if (found >= 0) {
                prefix = found;
                continue;
            }
            // The string cannot be extended by c: its code goes out, a new string starts with c,
            // and the pair (old prefix, c) becomes the next table entry.
            out_code(prefix);
            prefix = c;
            // All 12-bit codes are used up, so the table starts afresh. The pair just met is not
            // stored, while c carries on as the new prefix.
            if (next_ > MAX_CODES - 1) {
                clear_table();
                continue;
            }
            Node *s = &slots_[slot];
            if (s->key < 0) {
                s->key = key;
                s->code = next_;
            } else {
                // nd is the last node of the slot's chain
                int k = pool_used_++;
                pool_[k] = Node{key, next_, -1};
                nd->chain = k;
            }
            next_++;
        }
        out_code(prefix);
        out_code(end_);
    }

private:
    struct Node {
        int key;
        int code;
        int chain;  // next overflow node, -1 none
    };

    void clear_table()
    {
        // The clear code must go out before the width is reset, because the decoder still reads it
        // at the old width.
        out_code(clear_);
        for (Node &s : slots_) s = Node{-1, 0, -1};
        pool_used_ = 0;
        width_ = m_ + 1;
        next_ = clear_ + 2;
    }

    void out_code(int code)
    {
        // Fewer than 8 bits are left over from the previous call, so adding a code of at most 12
        // bits fits easily into 32.
        acc_ |= static_cast<uint32_t>(code) << nbits_;
        nbits_ += width_;
        while (nbits_ >= 8) {
            put_byte(static_cast<unsigned char>(acc_));
            acc_ >>= 8;
            nbits_ -= 8;
        }
        if (code == end_) {
            // The end code pads its last byte with zero bits and flushes the partly filled
            // sub-block. The zero length byte that closes the data is left to GIF_write.
            if (nbits_ > 0) put_byte(static_cast<unsigned char>(acc_));
            acc_ = 0;
            nbits_ = 0;
            // The test comes after the code is written, and next_ is already one entry ahead of
            // the decoder. Once entry 511 exists, one more 9-bit code goes out and then the width
            // becomes 10, in step with lzw_decode.
            flush_block();
        } else if (next_ > (1 << width_) - 1 && width_ < MAX_BITS) {
            width_++;
        }
    }

    void put_byte(unsigned char b)
    {
        block_[block_len_++] = b;
        if (block_len_ == SUBBLOCK) flush_block();
    }

    void flush_block()
    {
        // An empty block must not be written: its length byte 0 would read as the end of the image
        // data.
        if (!block_len_) return;
        out_.push_back(static_cast<unsigned char>(block_len_));
        out_.insert(out_.end(), block_, block_ + block_len_);
        block_len_ = 0;
    }

    std::vector<unsigned char> &out_;
    // The declaration order matters: members are initialised in this order, and end_ and next_ are
    // computed from clear_.
    const int m_, clear_, end_;
    int width_, next_;
    uint32_t acc_ = 0;
    int nbits_ = 0;
    unsigned char block_[SUBBLOCK];
    int block_len_ = 0;
    std::array<Node, MAX_CODES> slots_;
    std::array<Node, MAX_CODES> pool_;
    int pool_used_ = 0;
};

void put_le16(std::vector<unsigned char> &out, int v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

} // namespace

int GIF_interlace(int val)
{
    st.interlace = val;
    return 0;
}

int GIF_transparent(int val)
{
    st.transparent = val;
    return 0;
}

int GIF_read(const char *filename, IMG_report *image, int type)
{
    // Cleared first, so that the early failure returns leave no stale pointers in the caller's
    // image.
    image->data = nullptr;
    image->colors = nullptr;
    FilePtr fp(FILE_open(filename, "rb"));
    if (!fp) {
        MESS_print(LEV_ERR, "GIF_read: Unable to open file\n");
        return 0;
    }
    FILE *f = fp.get();
    unsigned char b[16] = {0};
    size_t got = std::fread(b, 1, 3, f);
    // A file may carry a text line starting with "** " before the GIF data. That line and the
    // white space after it are skipped, and the signature is then read again.
    if (got == 3 && !std::memcmp(b, "** ", 3)) {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {}
        while ((c = std::getc(f)) != EOF && std::isspace(c)) {}
        if (c != EOF) std::ungetc(c, f);
        got = std::fread(b, 1, 3, f);
    }
    if (got != 3 || std::memcmp(b, "GIF", 3) != 0) {
        MESS_print(LEV_ERR, "GIF_read: Not a GIF file\n");
        return 0;
    }
    if (std::fread(b, 1, 10, f) != 10) {
        MESS_print(LEV_ERR, "GIF_read: Not a GIF file\n");
        return 0;
    }
    // The ten bytes start with the three version characters, which are not checked, so the size
    // begins at b[3] and the flags are in b[7].
    const int width = get_le16(b + 3), height = get_le16(b + 5);
    const int packed = b[7];
    // The low three bits give the table size: 0 means 2 colours, 7 means 256. Zero here means that
    // the file has no global table.
    const int global = (packed & 0x80) ? 2 << (packed & 7) : 0;
    image->width = width;
    image->height = height;
    image->depth = 8;
    image->bits_pixel = 8;
    image->bytes_line = width;
    image->color_type = 1;
    std::snprintf(image->info, sizeof image->info, "GIF");
    image->num_colors = global;
    MESS_print(LEV_TRACE, "type: %s\n", image->info);
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    // The product is formed in long long, since 65535 x 65535 does not fit an int.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > IMG_MAX_BYTES) {
        MESS_print(LEV_ERR, "GIF_read: Invalid image size: %dx%d\n", width, height);
        return 0;
    }
    // Type 1 asks for the header only: size, depth and colour count are filled in, while data and
    // colors stay null.
    if (type == 1) return 1;

    // Back to 0 until a table has really been loaded, so the count does not promise colours that
    // are not there.
    image->num_colors = 0;
    if (global) {
        MESS_print(LEV_TRACE, "color table size: %d\n", global);
        if (!read_colors(f, global, image)) {
            MESS_print(LEV_ERR, "GIF_read: Unable to read the colour table\n");
            return 0;
        }
    }
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Zeroed memory is what makes the "pixels set to 0" messages true: whatever is not decoded
    // keeps index 0.
    image->data = static_cast<unsigned char *>(std::calloc(total, 1));
    if (!image->data) {
        MESS_print(LEV_ERR, "Unable to allocate data buffer.\n");
        return 0;
    }

    // Extensions up to the image separator.
    int c;
    while ((c = std::getc(f)) != EOF && c != 0x2C) {
        // Bytes that begin neither an extension (0x21) nor an image (0x2C) are passed over one at
        // a time.
        if (c != 0x21) continue;
        MESS_print(LEV_TRACE, "Graphics Control Extension\n");
        int label = std::getc(f);
        if (label == EOF) break;
        unsigned char block[256];
        int len = skip_subblocks(f, block);
        if (len < 0) break;
        trace_extension(label, block, len);
    }
    unsigned char d[9];
    // From here on a file that ends early still returns 1: the header was good, and the caller
    // gets an image of the right size with zero pixels.
    if (c != 0x2C || std::fread(d, 1, 9, f) != 9) {
        MESS_print(LEV_ERR, "GIF_read: File ends before the image; pixels set to 0\n");
        return 1;
    }
    const int fw = get_le16(d + 4), fh = get_le16(d + 6), dpack = d[8];
    MESS_print(LEV_TRACE, "X: %3d Y: %3d W: %3d H: %3d\n", get_le16(d), get_le16(d + 2), fw, fh);
    if (dpack & 0x80) {
        const int local = 2 << (dpack & 7);
        if (!read_colors(f, local, global ? nullptr : image)) {
            MESS_print(LEV_ERR, "GIF_read: File ends before the image; pixels set to 0\n");
            return 1;
        }
    }
    const int m = std::getc(f);
    if (m == EOF) {
        MESS_print(LEV_ERR, "GIF_read: File ends before the image; pixels set to 0\n");
        return 1;
    }
    // The bounds keep pixel values within a byte and the first code width between 3 and 9 bits.
    if (m < 2 || m > 8) {
        MESS_print(LEV_ERR, "GIF_read: Invalid LZW code size: %d\n", m);
        return 0;
    }
    if (fw <= 0 || fh <= 0) {
        MESS_print(LEV_ERR, "GIF_read: Empty image frame; pixels set to 0\n");
        return 1;
    }
    CodeReader in(f);
    PixelSink sink(image, fw, fh, (dpack & 0x40) != 0);
    Decode r = lzw_decode(in, m, sink);
    if (r == Decode::corrupt)
        MESS_print(LEV_ERR, "GIF_read: Corrupt image data; remaining pixels set to 0\n");
    else if (!sink.done() && r == Decode::data_ended)
        MESS_print(LEV_ERR, "GIF_read: Image data ends early; remaining pixels set to 0\n");
    // Pixel values beyond the colour table would index past it.
    if (image->num_colors > 0 && image->num_colors < 256) {
        for (size_t i = 0; i < total; i++)
            if (image->data[i] >= image->num_colors) image->data[i] = 0;
    }
    return 1;
}

int GIF_write(const char *filename, IMG_report *image)
{
    MESS_print(LEV_TRACE, "width: %d\n", image->width);
    MESS_print(LEV_TRACE, "height: %d\n", image->height);
    MESS_print(LEV_TRACE, "depth: %d\n", image->depth);
    MESS_print(LEV_TRACE, "bytes_per_line: %d\n", image->bytes_line);
    // The format stores width and height in 16 bits, hence the limit of 65535.
    if (!image->data || image->width <= 0 || image->height <= 0 || image->width > 65535 || image->height > 65535) {
        MESS_print(LEV_ERR, "GIF_write: Invalid image: %dx%d\n", image->width, image->height);
        return 0;
    }
    FilePtr fp(FILE_open(filename, "wb"));
    if (!fp) {
        MESS_print(LEV_ERR, "Unable to open GIF file\n");
        return 0;
    }
    const int width = image->width, height = image->height;
    IMG_palette pal;
    std::vector<unsigned char> index(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (IMG_make_palette(image, &pal, index.data()) != 0) {
        MESS_print(LEV_ERR, "GIF_write: Unknown pixel layout: depth %d, %d bits per pixel\n", image->depth,
                   image->bits_pixel);
        return 0;
    }
    // n is the number of bits for the palette, at least 1. With 5 colours n = 3 and the table has
    // 8 entries, the last 3 of them black.
    int n = 1;
    while ((1 << n) < pal.num) n++;
    const int entries = 1 << n;
    // The LZW code size may not be below 2, so a two-colour image has a 2-entry table but is coded
    // with size 2.
    const int code_size = std::max(2, n);
    MESS_print(LEV_TRACE, "num_color: %d\n", pal.num);
    MESS_print(LEV_TRACE, "num_color+: %d\n", entries);
    MESS_print(LEV_TRACE, "code_size: %d\n", code_size);

    std::vector<unsigned char> out;
    out.reserve(index.size() / 2 + 1024);
    const char magic[] = "GIF89a";
    out.insert(out.end(), magic, magic + 6);
    put_le16(out, width);
    put_le16(out, height);
    // Bit 7 announces the global table, and the low three bits hold n - 1. For n = 3 the byte is
    // 0xA2, which GIF_read turns back into 2 << 2 = 8 entries.
    out.push_back(static_cast<unsigned char>(0x80 | (n - 1) << 4 | (n - 1)));
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < entries; i++) {
        out.push_back(i < pal.num ? pal.r[i] : 0);
        out.push_back(i < pal.num ? pal.g[i] : 0);
        out.push_back(i < pal.num ? pal.b[i] : 0);
    }
    if (st.transparent) {
        // Graphic control extension with the transparency flag set and a delay of 10 hundredths of
        // a second. A negative pal.trans is written as index 0.
        const unsigned char gce[8] = {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00,
                                      static_cast<unsigned char>(pal.trans >= 0 ? pal.trans : 0), 0x00};
        out.insert(out.end(), gce, gce + 8);
    }
    out.push_back(0x2C);
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, width);
    put_le16(out, height);
    out.push_back(st.interlace ? 0x40 : 0x00);
    out.push_back(static_cast<unsigned char>(code_size));

    const unsigned char *pixels = index.data();
    std::vector<unsigned char> reordered;
    // The coder takes pixels in file order, so for an interlaced image the rows are first copied
    // into pass order; the 0x40 flag above tells the reader to undo this.
    if (st.interlace) {
        reordered.resize(index.size());
        size_t k = 0;
        for (int y : row_order(height, true)) {
            std::memcpy(reordered.data() + k, index.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width));
            k += static_cast<size_t>(width);
        }
        pixels = reordered.data();
    }
    // On the heap because the two node tables take close to 100 KB.
    auto coder = std::make_unique<Coder>(out, code_size);
    coder->encode(pixels, index.size());
    // The zero byte ends the image's sub-blocks, and 0x3B is the trailer that ends the file.
    out.push_back(0x00);
    out.push_back(0x3B);

    bool ok = std::fwrite(out.data(), 1, out.size(), fp.get()) == out.size();
    if (std::fflush(fp.get()) != 0) ok = false;
    // Buffered data may fail to reach the disk only at flush or close, so both results count.
    // release() gives up ownership first, so that the file is not closed a second time when fp
    // goes away.
    if (FILE_close(fp.release()) != 0) ok = false;
    if (!ok) {
        MESS_print(LEV_ERR, "GIF_write: Unable to write GIF file: %s\n", filename);
        return 0;
    }
    return 1;
}

int GIF_dump(const char *filename)
{
    IMG_report image{};
    if (!gget_image(&image)) return 0;
    int ok = GIF_write(filename, &image);
    // The fetched image is freed whether or not the write succeeded.
    IMG_free(&image);
    return ok ? 1 : 0;
}
