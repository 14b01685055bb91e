// The X image description and the colour set-up on in-memory buffers, for
// window depths no test server offers (1 and 4 bits) and for the true-colour
// layouts without a display: every described pixel is read back through
// Xlib's own XGetPixel on the description.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"
#include "image_support.h"
#include "zevimg.h"

namespace {

using imgtest::capture;
using imgtest::messages;
using imgtest::said;

// An image of `bits` per stored pixel holding the values given row by row.
IMG_report make(int w, int h, int bits, int bpl, const std::vector<int> &values, int num_colors = 0)
{
    // Builds the stored bytes by hand, so that the expected pixels do not depend on the code under
    // test. `values` needs w * h entries that fit in `bits`; `bpl` may exceed the packed row
    // length, and the spare bytes stay zero from calloc. The result owns its buffers, which the
    // tests hand to IMG_free.
    IMG_report img{};
    IMG_init(&img);
    img.width = w;
    img.height = h;
    img.depth = bits;
    img.bits_pixel = bits;
    img.bytes_line = bpl;
    img.data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bpl) * h, 1));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = values[static_cast<size_t>(y * w + x)];
            unsigned char *row = img.data + y * bpl;
            if (bits == 8) row[x] = static_cast<unsigned char>(v);
            // The left pixel of a pair takes the high half: values 1, 2 are stored as 0x12.
            if (bits == 4) row[x / 2] |= static_cast<unsigned char>(x % 2 ? v : v << 4);
            // The leftmost pixel takes the lowest bit: a row 1, 0, 0, 1, 1 is stored as 1 + 8 + 16
            // = 0x19.
            if (bits == 1 && v) row[x / 8] |= static_cast<unsigned char>(1 << (x % 8));
        }
    // The table starts out all black, and a caller that needs real colours fills it in. With a
    // count of 0 the image keeps the "no table" state from IMG_init.
    if (num_colors) {
        img.color_type = 1;
        img.num_colors = num_colors;
        img.colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(num_colors), sizeof(IMG_color)));
    }
    return img;
}

// Holds one image and its X description, with no display behind them: each test sets
// gks_ws().depth by hand to play a window of that depth. The description may point into the
// image's own data or at a separate buffer, and that decides who frees the pixels.
class Describe : public ::testing::Test {
protected:
    XImage x{};
    IMG_report img{};
    void SetUp() override
    {
        gks_ws_reset();
        messages().clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        // Only a separate buffer is freed here; a borrowed one goes with the image. The comparison
        // needs img.data, so it has to come before IMG_free.
        if (x.data && reinterpret_cast<unsigned char *>(x.data) != img.data) std::free(x.data);
        IMG_free(&img);
        MESS_set_writer(nullptr);
        MESS_set(0, 0xFF);
    }
    bool borrowed() const { return reinterpret_cast<unsigned char *>(x.data) == img.data; }
    // Reads row by row, the order in which make() takes its values, so the two lists compare
    // directly. XGetPixel calls through function pointers inside x, so x must first have been
    // filled by a successful gset_ximage_params.
    std::vector<unsigned long> pixels()
    {
        std::vector<unsigned long> out;
        for (int j = 0; j < x.height; j++)
            for (int i = 0; i < x.width; i++) out.push_back(XGetPixel(&x, i, j));
        return out;
    }
};

std::vector<unsigned long> as_ulong(const std::vector<int> &v) { return {v.begin(), v.end()}; }

TEST_F(Describe, IndexedWindowsPackOrBorrowThePixels)
{
    const std::vector<int> v16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const std::vector<int> v2 = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0};
    // Pixels are borrowed when image and window store the same number of bits, and the row length,
    // padding included, is then kept: 4, 2 and 7 bytes. Otherwise they are repacked into the
    // shortest whole-byte rows: 5 pixels of 4 bits are 20 bits, hence 3 bytes.
    struct Case {
        const char *name;
        int window, bits, bpl;
        const std::vector<int> &values;
        bool borrow;
        int bytes_per_line;
    } cases[] = {
        {"8-bit image on 4-bit window", 4, 8, 8, v16, false, 3},
        {"4-bit image on 4-bit window", 4, 4, 4, v16, true, 4},
        {"8-bit image on 1-bit window", 1, 8, 5, v2, false, 1},
        {"1-bit image on 1-bit window", 1, 1, 2, v2, true, 2},
        {"padded 8-bit image on 8-bit window", 8, 8, 7, v16, true, 7},
        {"4-bit image on 8-bit window", 8, 4, 3, v16, false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gks_ws().depth = c.window;
        img = make(5, 3, c.bits, c.bpl, c.values);
        ASSERT_EQ(gset_ximage_params(&img, &x), 1);
        EXPECT_EQ(x.depth, c.window);
        EXPECT_EQ(x.bits_per_pixel, c.window);
        EXPECT_EQ(x.bytes_per_line, c.bytes_per_line);
        EXPECT_EQ(borrowed(), c.borrow);
        EXPECT_EQ(pixels(), as_ulong(c.values));
        if (!borrowed()) std::free(x.data);
        // Cleared so that neither TearDown nor the next case sees a pointer that has been freed or
        // belongs to an image about to go.
        x.data = nullptr;
        IMG_free(&img);
    }
}

TEST_F(Describe, TrueColourWindowsTakeTheColourTableOrGreys)
{
    // Grey 128 is scaled and cut, not shifted: 128 * 31 / 255 = 15.6 gives 15 and 128 * 63 / 255 =
    // 31.6 gives 31, where a shift would give 16 and 32. Each group in mask_line is shift, bit
    // count and largest value, so 11-5-31 is red on a 16-bit window.
    struct Case {
        int window;
        unsigned long red, green, blue, grey128;  // pixels of the colours below
        const char *mask_line;
    } cases[] = {
        {24, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, nullptr},
        {16, 0xF800, 0x07E0, 0x001F, (15u << 11) | (31u << 5) | 15u, "mask: 11-5-31 5-6-63 0-5-31\n"},
        {15, 0x7C00, 0x03E0, 0x001F, (15u << 10) | (15u << 5) | 15u, "mask: 10-5-31 5-5-31 0-5-31\n"},
    };
    // Turns on all message bits for the lines checked below; TearDown sets the mask to 0xFF again.
    MESS_set(0, 0xFFFFFFFF);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        messages().clear();
        gks_ws().depth = c.window;
        // Value 5 is beyond the table and takes colour 0.
        img = make(4, 2, 8, 4, {0, 1, 2, 5, 2, 1, 0, 5}, 3);
        img.colors[0] = {1, 0, 0};
        img.colors[1] = {0, 1, 0};
        img.colors[2] = {0, 0, 1};
        ASSERT_EQ(gset_ximage_params(&img, &x), 1);
        EXPECT_EQ(x.bits_per_pixel, c.window == 24 ? 32 : 16);
        EXPECT_EQ(x.red_mask, c.red);
        EXPECT_FALSE(borrowed());
        EXPECT_EQ(pixels(), (std::vector<unsigned long>{c.red, c.green, c.blue, c.red, c.blue, c.green, c.red, c.red}));
        if (c.mask_line) {
            EXPECT_TRUE(said(c.mask_line)) << imgtest::all_messages();
        }
        EXPECT_TRUE(said("bits_per_pixel: ")) << imgtest::all_messages();
        std::free(x.data);
        x.data = nullptr;
        IMG_free(&img);

        // Without a colour table the values are grey levels.
        img = make(2, 1, 8, 2, {128, 255});
        ASSERT_EQ(gset_ximage_params(&img, &x), 1);
        // Level 255 must fill every channel completely, which gives all three masks together.
        EXPECT_EQ(pixels(), (std::vector<unsigned long>{c.grey128, c.red | c.green | c.blue}));
        std::free(x.data);
        x.data = nullptr;
        IMG_free(&img);
    }
}

TEST_F(Describe, TrueColourImagesFollowTheirMasksAndByteOrder)
{
    gks_ws().depth = 24;
    // Bytes are first joined into one number by the byte order, then split by the masks. In the
    // second case 0x33, 0x22, 0x11 become 0x332211, and the red mask 0xFF picks 0x11. In the
    // R,R,G,B case the number is 0x11112233, whose top byte lies outside the masks and is ignored.
    struct Case {
        const char *name;
        int bits, order;
        unsigned red, grn, blu;
        std::vector<unsigned char> bytes;  // one pixel: red 0x11, green 0x22, blue 0x33
    } cases[] = {
        {"RGB high byte first", 24, 1, 0xFF0000, 0xFF00, 0xFF, {0x11, 0x22, 0x33}},
        {"BGR high byte first", 24, 1, 0xFF, 0xFF00, 0xFF0000, {0x33, 0x22, 0x11}},
        {"RGB low byte first", 24, 0, 0xFF0000, 0xFF00, 0xFF, {0x33, 0x22, 0x11}},
        {"R,R,G,B high byte first", 32, 1, 0xFF0000, 0xFF00, 0xFF, {0x11, 0x11, 0x22, 0x33}},
        {"32-bit low byte first, blue low", 32, 0, 0xFF0000, 0xFF00, 0xFF, {0x33, 0x22, 0x11, 0x00}},
        {"32-bit low byte first, red low", 32, 0, 0xFF, 0xFF00, 0xFF0000, {0x11, 0x22, 0x33, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        img = IMG_report{};
        IMG_init(&img);
        img.width = 2;
        img.height = 1;
        img.depth = 24;
        img.bits_pixel = c.bits;
        img.byte_order = c.order;
        img.bytes_line = 2 * c.bits / 8;
        img.red = c.red, img.grn = c.grn, img.blu = c.blu;
        img.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(img.bytes_line)));
        std::memcpy(img.data, c.bytes.data(), c.bytes.size());
        std::memcpy(img.data + c.bytes.size(), c.bytes.data(), c.bytes.size());
        ASSERT_EQ(gset_ximage_params(&img, &x), 1);
        EXPECT_EQ(pixels(), (std::vector<unsigned long>{0x112233, 0x112233}));
        // Whether the data is borrowed or converted is left open here; only the pixels read back
        // are fixed.
        if (!borrowed()) std::free(x.data);
        x.data = nullptr;
        IMG_free(&img);
    }
}

TEST_F(Describe, NothingToDescribeOnFileDevicesOrForEmptyImages)
{
    img = make(2, 2, 8, 2, {1, 2, 3, 4});
    // Depth 10 is what the HP-GL device reports for its workstation.
    gks_ws().depth = 10;
    EXPECT_EQ(gset_ximage_params(&img, &x), 0);
    EXPECT_EQ(x.data, nullptr);
    gks_ws().depth = 8;
    IMG_report empty{};
    IMG_init(&empty);
    EXPECT_EQ(gset_ximage_params(&empty, &x), 0);
    // A true-colour image cannot be shown through an 8-bit colormap.
    img.depth = 24;
    img.bits_pixel = 32;
    EXPECT_EQ(gset_ximage_params(&img, &x), 0);
    EXPECT_TRUE(said("gset_ximage_params: Unable to show a 24-bit image on a 8-bit window\n"));
}

TEST_F(Describe, ColourSetUpWalksTheUnitsOfTheWindowDepth)
{
    // Off the X devices every allocated colour is pixel 1: each unit that
    // was walked becomes 1, whatever it held.
    struct Case {
        int window, bits;
        std::vector<int> values;
        std::vector<unsigned char> after;
    } cases[] = {
        {8, 8, {0, 5, 9}, {1, 1, 1, 1}},
        {4, 4, {0, 5, 9}, {0x11, 0x11}},
        {1, 1, {0, 1, 1}, {0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        gks_ws().depth = c.window;
        int bpl = static_cast<int>(c.after.size());
        img = make(3, 1, c.bits, bpl, c.values, 6);
        EXPECT_EQ(gsetup_image_colors(&img, -1), 0);
        EXPECT_EQ(std::vector<unsigned char>(img.data, img.data + bpl), c.after);
        IMG_free(&img);
    }
    // True-colour windows and images without a colour table are left alone.
    for (int window : {16, 24}) {
        gks_ws().depth = window;
        img = make(3, 1, 8, 3, {0, 5, 9}, 6);
        gsetup_image_colors(&img, -1);
        EXPECT_EQ(std::vector<unsigned char>(img.data, img.data + 3), (std::vector<unsigned char>{0, 5, 9}));
        IMG_free(&img);
    }
    gks_ws().depth = 8;
    img = make(3, 1, 8, 3, {0, 5, 9});
    gsetup_image_colors(&img, -1);
    EXPECT_EQ(std::vector<unsigned char>(img.data, img.data + 3), (std::vector<unsigned char>{0, 5, 9}));
}

TEST_F(Describe, WithoutAWorkstationNothingIsDrawnOrGrabbed)
{
    std::vector<std::string> seen;
    // gset_trace takes a plain function, so the lambda cannot capture; a static pointer lets it
    // reach the local list. The trace is removed at the end because that pointer would outlive
    // `seen`.
    static std::vector<std::string> *traced;
    traced = &seen;
    gset_trace([](const char *prim, int, const Gpt *, const char *, int) { traced->emplace_back(prim); });
    img = make(2, 2, 8, 2, {1, 2, 3, 4}, 4);
    EXPECT_EQ(gload_image(&img, 0, 0), 0);
    EXPECT_EQ(goverlay_image(&img, "black", 0, 0), 0);
    EXPECT_EQ(gload_image_file("/nonexistent.gif", 0, 0), 0);
    EXPECT_EQ(goverlay_image_file("/nonexistent.gif", nullptr, 0, 0), 0);
    EXPECT_TRUE(messages().empty());  // the file was not even opened
    // The calls return before they trace, so a refused drawing leaves no record either.
    EXPECT_EQ(seen.size(), 0u);
    IMG_report grab{};
    EXPECT_EQ(gget_image(&grab), 0);
    EXPECT_EQ(grab.data, nullptr);
    EXPECT_EQ(gsave_image_file("/tmp/never_written.gif"), 0);
    EXPECT_EQ(IMG_dump("/tmp/never_written.img"), 0);
    EXPECT_EQ(GIF_dump("/tmp/never_written.gif"), 0);
    EXPECT_EQ(PNG_dump("/tmp/never_written.png"), 0);
    EXPECT_EQ(XWD_dump("/tmp/never_written.xwd"), 0);
    gset_trace(nullptr);
}

}  // namespace
