// Raster images on X screens of 8 (PseudoColor), 16 and 24 bits: each test
// starts an X server of its own with the screen depth it needs, draws into
// the kernel's picture and reads the pixels back with XGetImage, turning
// them into colours through the screen's colormap.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"
#include "../support/private_xvfb.h"
#include "image_support.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevimg.h"

namespace {

using imgtest::capture;
using imgtest::messages;
using imgtest::said;

// A temporary folder, removed at the end.
class TempDir {
public:
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
    // the template. If it fails, dir_ stays empty and the destructor has nothing to remove.
    TempDir()
    {
        std::string tmpl = ::testing::TempDir() + "gksimg_XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) dir_ = buf.data();
    }
    ~TempDir()
    {
        if (!dir_.empty()) imgtest::run("rm -rf '" + dir_ + "'");
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

struct RGB {
    float r, g, b;
};

// An Xvfb of the given screen depth, on a display number the server picks
// itself (-displayfd): it passes over numbers whose sockets another server
// holds, where a number chosen here could start a server that answers only
// in part and let clients reach the other one.  A connection is held for
// the server's life so that it never resets between the test's clients; the
// depth is checked before the server is used.
class Xserver {
public:
    // name_ is set only when the server answers and its default depth is the requested one. An
    // empty name is thus the single sign of failure, which ImageScreen turns into a skipped test.
    explicit Xserver(int depth) : xvfb_(("640x512x" + std::to_string(depth)).c_str())
    {
        Display *d = xvfb_.display();
        if (d && DefaultDepth(d, DefaultScreen(d)) == depth) name_ = xvfb_.name();
    }
    const std::string &name() const { return name_; }

private:
    PrivateXvfb xvfb_;
    std::string name_;
};

// An 8-deep indexed image of `w` x `h` with rows padded to `bpl` bytes (the
// padding filled with 0xEE so that a reader using the width shears).
IMG_report indexed(int w, int h, int bpl, const std::vector<RGB> &colors, const std::vector<unsigned char> &pix)
{
    // `pix` holds w * h values without padding, while the stored rows are bpl bytes apart. The
    // buffers belong to the returned image, and the caller releases them with IMG_free.
    IMG_report img{};
    IMG_init(&img);
    img.width = w;
    img.height = h;
    img.depth = 8;
    img.bits_pixel = 8;
    img.bytes_line = bpl;
    img.color_type = 1;
    img.num_colors = static_cast<int>(colors.size());
    img.colors = static_cast<IMG_color *>(std::malloc(colors.size() * sizeof(IMG_color)));
    for (size_t i = 0; i < colors.size(); i++) img.colors[i] = {colors[i].r, colors[i].g, colors[i].b};
    img.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bpl) * h));
    std::memset(img.data, 0xEE, static_cast<size_t>(bpl) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.data[y * bpl + x] = pix[static_cast<size_t>(y * w + x)];
    return img;
}

// Entries 0 to 5 are the ones pattern() produces. Entry 6 is a red of 0.004, near enough to black
// for the overlay test, which places it by hand.
const std::vector<RGB> palette = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0.5f, 0.25f, 0.75f}, {0.004f, 0, 0}, {1, 1, 0}};

// Pixel value v of the test images: colour palette[v].
std::vector<unsigned char> pattern(int w, int h)
{
    // Each row is shifted by three against the one above: 0 1 2 3 4 5, then 3 4 5 0 1 2, then the
    // first again. Being off by one row or column therefore changes the colours. Several tests
    // rely on pixel (0, 0) being black and (1, 0) being red.
    std::vector<unsigned char> p(static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[static_cast<size_t>(y * w + x)] = static_cast<unsigned char>((x + 3 * y) % 6);
    return p;
}

// Runs each test once per screen depth, with a fresh server, kernel state and workstation each
// time. Tests draw through the kernel with positions relative to `view`, then read absolute window
// pixels back with colours(), so the expected places are view.x and view.y plus the offset.
class ImageScreen : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<Xserver> server;
    Display *dpy = nullptr;

    void SetUp() override
    {
        server = std::make_unique<Xserver>(GetParam());
        // Skipping here leaves dpy null, and TearDown, which still runs, uses that to pass over
        // the closing calls.
        if (server->name().empty()) GTEST_SKIP() << "cannot start Xvfb";
        gks_ws_reset();
        messages().clear();
        MESS_set_writer(capture);
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, server->name().c_str(), GWS_X11), 0) << imgtest::all_messages();
        dpy = gget_display();
        ASSERT_EQ(gget_win_depth(), GetParam());
        // A viewport inside the window so that offsets from its edges show.
        Glim vp = {0.25f, 0.75f, 0.25f, 0.75f};
        // The viewport has to be set and its transformation selected before gget_xviewport, which
        // gives the resulting rectangle in window pixels.
        gset_vp(1, &vp);
        gsel_norm_tran(1);
        gget_xviewport(&view);
    }

    void TearDown() override
    {
        // The order matters: workstation and kernel are closed first, then the connection if the
        // kernel still holds it, and the server goes last. An Xlib client whose server vanishes
        // under an open connection gets a fatal I/O error on its next request.
        if (dpy) {
            gclose_ws(1);
            gclose_gks();
            if (gks_ws().display) XCloseDisplay(gks_ws().display);
            gks_ws().display = nullptr;
        }
        gset_trace(nullptr);
        MESS_set_writer(nullptr);
        server.reset();
    }

    XRectangle view{};

    // Colours of a w x h area of the picture.
    std::vector<RGB> colours(int x, int y, int w, int h)
    {
        // The area must lie inside the drawable, or X answers with an error instead of an image.
        // When no image comes back the list is empty, which is why callers check its size before
        // they index it.
        XImage *xi = XGetImage(dpy, gget_draw_window(), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               AllPlanes, ZPixmap);
        std::vector<RGB> out;
        if (!xi) return out;
        std::vector<XColor> xc(static_cast<size_t>(w * h));
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) xc[static_cast<size_t>(j * w + i)].pixel = XGetPixel(xi, i, j);
        XDestroyImage(xi);
        // One request turns all the pixels into colours. Going through the colormap makes the
        // result comparable across depths, where the same colour has different pixel values; the
        // 16-bit components are then scaled to 0 to 1.
        XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), xc.data(), w * h);
        for (const XColor &c : xc) out.push_back({c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f});
        return out;
    }
    RGB colour(int x, int y) { return colours(x, y, 1, 1).at(0); }

    // Paints the whole 640 by 512 window directly through Xlib, so a test starts from a known
    // background and the painting does not go through the kernel's drawing calls.
    void fill(unsigned long pixel)
    {
        XSetForeground(dpy, gget_root_gc(), pixel);
        XFillRectangle(dpy, gget_draw_window(), gget_root_gc(), 0, 0, 640, 512);
    }
    unsigned long white() const { return WhitePixel(dpy, DefaultScreen(dpy)); }
};

// Colours agree within what a 16-bit screen (5 bits of red) keeps.
::testing::AssertionResult same(RGB a, RGB b)
{
    // Five bits step by 1/31 = 0.032, so the limit of 0.04 allows one step. For example, 0.25 may
    // come back as 7/31 = 0.226. Palette entry 6 cannot be told from black by this test.
    if (std::fabs(a.r - b.r) < 0.04f && std::fabs(a.g - b.g) < 0.04f && std::fabs(a.b - b.b) < 0.04f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << "," << a.g << "," << a.b << ") vs (" << b.r << "," << b.g
                                         << "," << b.b << ")";
}

std::vector<std::string> traced;
void tracer(const char *prim, int, const Gpt *, const char *, int) { traced.emplace_back(prim); }

TEST_P(ImageScreen, LoadPutsEveryColourInPlaceFromEachCorner)
{
    const int w = 7, h = 5;
    const std::vector<unsigned char> pix = pattern(w, h);
    traced.clear();
    gset_trace(tracer);
    // Negative arguments count from the far edges: -1 leaves the image's right edge one pixel
    // short of the viewport's, at view.width - 1 - w from the left, and likewise at the bottom.
    struct Case {
        int x, y;       // arguments
        int px, py;     // expected top-left pixel
    } cases[] = {
        {0, 0, view.x, view.y},
        {10, 20, view.x + 10, view.y + 20},
        {-1, -1, view.x + view.width - 1 - w, view.y + view.height - 1 - h},
    };
    for (const Case &c : cases) {
        fill(white());
        // Rows padded beyond the width must not shear the picture.
        IMG_report img = indexed(w, h, w + 5, palette, pix);
        EXPECT_EQ(gload_image(&img, c.x, c.y), 0);
        IMG_free(&img);
        std::vector<RGB> got = colours(c.px, c.py, w, h);
        ASSERT_EQ(got.size(), static_cast<size_t>(w * h));
        for (int i = 0; i < w * h; i++) EXPECT_TRUE(same(got[static_cast<size_t>(i)], palette[pix[static_cast<size_t>(i)]])) << "pixel " << i << " at " << c.x << "," << c.y;
        // Nothing outside the image changed.
        EXPECT_TRUE(same(colour(c.px - 1, c.py), {1, 1, 1}));
        EXPECT_TRUE(same(colour(c.px + w, c.py + h - 1), {1, 1, 1}));
    }
    // One trace entry per load, so three cases give three; the direct Xlib fills leave none.
    EXPECT_EQ(traced, std::vector<std::string>(3, "gload_image"));
}

TEST_P(ImageScreen, ImageLargerThanTheViewportIsCut)
{
    // Thirty pixels too many in each direction, so the image would pass the right and bottom edges
    // of the viewport but still stay inside the window, where the overrun would be visible.
    const int w = view.width + 30, h = view.height + 30;
    std::vector<unsigned char> pix(static_cast<size_t>(w * h), 1);
    IMG_report img = indexed(w, h, w, palette, pix);
    fill(white());
    gload_image(&img, 0, 0);
    IMG_free(&img);
    // The last pixel inside the corner is red, and the first ones beyond the right and bottom
    // edges keep the white fill.
    EXPECT_TRUE(same(colour(view.x + view.width - 1, view.y + view.height - 1), {1, 0, 0}));
    EXPECT_TRUE(same(colour(view.x + view.width, view.y), {1, 1, 1}));
    EXPECT_TRUE(same(colour(view.x, view.y + view.height), {1, 1, 1}));
}

TEST_P(ImageScreen, OverlayLeavesTheBackgroundColourUntouched)
{
    const int w = 6, h = 4;
    const std::vector<unsigned char> pix = pattern(w, h);
    // Colour 0 is black, 6 is within 0.01 of black; both stay transparent.
    std::vector<unsigned char> with_near = pix;
    with_near[1] = 6;
    struct Case {
        const char *background;
        RGB clear;  // the transparent colour
    } cases[] = {{"black", {0, 0, 0}}, {nullptr, {0, 0, 0}}, {"", {0, 0, 0}}, {"orange", {1, 165 / 255.0f, 0}}};
    for (const Case &c : cases) {
        std::vector<RGB> pal = palette;
        // Colour 0 is made equal to the background of the case, so value 0 is the transparent one
        // each time, and orange is matched by its X colour values 255, 165, 0.
        pal[0] = c.clear;
        fill(white());
        IMG_report img = indexed(w, h, w, pal, with_near);
        EXPECT_EQ(goverlay_image(&img, c.background, 0, 0), 0);
        IMG_free(&img);
        std::vector<RGB> got = colours(view.x, view.y, w, h);
        ASSERT_EQ(got.size(), static_cast<size_t>(w * h));
        for (int i = 0; i < w * h; i++) {
            const unsigned char v = with_near[static_cast<size_t>(i)];
            // The near-black value 6 is transparent only against black. With orange as background
            // it must be drawn, so a match by pixel value alone or with too wide a tolerance fails
            // here. Transparent pixels are expected to show the white fill.
            const bool clear = v == 0 || (v == 6 && c.clear.r == 0 && c.clear.g == 0);
            EXPECT_TRUE(same(got[static_cast<size_t>(i)], clear ? RGB{1, 1, 1} : pal[v]))
                << "pixel " << i << " background " << (c.background ? c.background : "NULL");
        }
    }
}

TEST_P(ImageScreen, TrueColourImagesShowTheirColours)
{
    // RGB rows high byte first (as the PNG reader delivers them) and RGBA
    // stored as R,R,G,B in 32 bits.
    const RGB want[3] = {{1, 0, 0}, {0, 0.5f, 1}, {1, 1, 1}};
    for (int bpp : {24, 32}) {
        IMG_report img{};
        IMG_init(&img);
        img.width = 3;
        img.height = 2;
        img.depth = 24;
        img.bits_pixel = bpp;
        // Two spare bytes per row, 11 in all for 24 bits and 14 for 32, so a reader that works out
        // the row length from the width goes wrong on the second row.
        img.bytes_line = 3 * bpp / 8 + 2;
        img.byte_order = 1;
        img.red = 0xFF0000;
        img.grn = 0xFF00;
        img.blu = 0xFF;
        img.data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(img.bytes_line) * 2, 1));
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                unsigned char *p = img.data + y * img.bytes_line + x * bpp / 8;
                unsigned char r = static_cast<unsigned char>(255 * want[x].r), g = static_cast<unsigned char>(255 * want[x].g),
                              b = static_cast<unsigned char>(255 * want[x].b);
                // Writes the extra leading red byte and moves p on, so that the next line puts R,
                // G, B into bytes 1 to 3 of the 32-bit pixel.
                if (bpp == 32) *p++ = r;
                p[0] = r, p[1] = g, p[2] = b;
            }
        fill(BlackPixel(dpy, DefaultScreen(dpy)));
        messages().clear();
        gload_image(&img, 0, 0);
        IMG_free(&img);
        // An 8-bit screen refuses the image with a message. The black fill must still be there,
        // whereas a drawn image would have put red in this place.
        if (GetParam() == 8) {
            EXPECT_TRUE(said("gset_ximage_params: Unable to show a 24-bit image on a 8-bit window\n"));
            EXPECT_TRUE(same(colour(view.x, view.y), {0, 0, 0}));
            continue;
        }
        std::vector<RGB> got = colours(view.x, view.y, 3, 2);
        for (int i = 0; i < 6; i++) EXPECT_TRUE(same(got[static_cast<size_t>(i)], want[i % 3])) << bpp << " " << i;
    }
}

TEST_P(ImageScreen, GrabGivesThePictureAndDrawsBackTheSame)
{
    const int w = 6, h = 4;
    IMG_report img = indexed(w, h, w, palette, pattern(w, h));
    fill(white());
    gload_image(&img, 0, 0);
    IMG_free(&img);

    IMG_report grab{};
    // The grab covers the whole window and not just the viewport, so the drawn image is found at
    // view.x, view.y within it.
    ASSERT_EQ(gget_image(&grab), 1);
    EXPECT_EQ(grab.width, 640);
    EXPECT_EQ(grab.height, 512);
    EXPECT_EQ(grab.depth, GetParam());
    EXPECT_STREQ(grab.info, "V11 Arida");
    ASSERT_NE(grab.data, nullptr);
    Visual *vis = DefaultVisual(dpy, DefaultScreen(dpy));
    if (GetParam() == 8) {
        EXPECT_EQ(grab.bits_pixel, 8);
        EXPECT_EQ(grab.color_type, 1);
        EXPECT_EQ(grab.num_colors, 256);
        ASSERT_NE(grab.colors, nullptr);
        // The pixel's colormap entry is the drawn colour.
        for (int i = 0; i < w; i++) {
            // Rows are stepped by bytes_line, as the grabbed rows may be padded. The first row of
            // the pattern is 0 to 5, hence palette[i % 6].
            unsigned char p = grab.data[view.y * grab.bytes_line + view.x + i];
            const IMG_color &c = grab.colors[p];
            EXPECT_TRUE(same({c.r, c.g, c.b}, palette[static_cast<size_t>(i % 6)]));
        }
    } else {
        EXPECT_EQ(grab.bits_pixel, GetParam() == 24 ? 32 : 16);
        EXPECT_EQ(grab.color_type, 0);
        EXPECT_EQ(grab.num_colors, 0);
        // Without a table the colours can only be recovered through the masks, so they have to be
        // those of the screen's visual.
        EXPECT_EQ(grab.red, vis->red_mask);
        EXPECT_EQ(grab.grn, vis->green_mask);
        EXPECT_EQ(grab.blu, vis->blue_mask);
    }

    // Drawn back at an offset, the grab shows the same colours there.
    std::vector<RGB> before = colours(view.x, view.y, w, h);
    // With transformation 0 the position (0, 0) is the window's corner, so the full-window grab
    // falls back exactly on its source. The white fill in between wipes the picture, so a match
    // can only come from the grab.
    gsel_norm_tran(0);
    fill(white());
    EXPECT_EQ(gload_image(&grab, 0, 0), 0);
    std::vector<RGB> after = colours(view.x, view.y, w, h);
    for (int i = 0; i < w * h; i++) EXPECT_TRUE(same(before[static_cast<size_t>(i)], after[static_cast<size_t>(i)]));
    IMG_free(&grab);
}

TEST_P(ImageScreen, SavedFilesTakeTheChosenTypeAndReadBack)
{
    const int w = 6, h = 4;
    IMG_report img = indexed(w, h, w, palette, pattern(w, h));
    gload_image(&img, 0, 0);
    IMG_free(&img);
    TempDir dir;
    // A magic text is looked for at `offset`: the PNG signature has one byte before its letters.
    // Type 7 has no text to look for and is checked by its version byte instead.
    struct Case {
        int type;
        const char *magic;
        size_t offset;
    } cases[] = {{56, "GIF89a", 0}, {58, "PNG", 1}, {7, nullptr, 0}};
    // An earlier depth run in the same process ends with type 7 chosen, so this holds only if the
    // set-up brings the choice back to 56.
    EXPECT_EQ(gget_save_image_type(), 56);
    for (const Case &c : cases) {
        gset_save_image_type(c.type);
        EXPECT_EQ(gget_save_image_type(), c.type);
        std::string path = dir.path("saved" + std::to_string(c.type));
        ASSERT_EQ(gsave_image_file(path.c_str()), 1);
        std::vector<unsigned char> bytes = imgtest::read_file(path);
        ASSERT_GT(bytes.size(), 100u);
        if (c.magic) {
            EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(c.offset),
                                  bytes.begin() + static_cast<long>(c.offset + std::strlen(c.magic))),
                      c.magic);
        } else {
            EXPECT_EQ(bytes[7], 7);  // dump file version, big-endian word 1
        }
        IMG_report back{};
        // The saved names carry no extension, so the reader has to recognise each format without
        // one.
        ASSERT_EQ(IMG_read(path.c_str(), &back, 0), 1) << c.type;
        EXPECT_EQ(back.width, 640);
        EXPECT_EQ(back.height, 512);
        IMG_free(&back);
    }

    // The window dumps of each format.
    std::string gif = dir.path("d.gif"), png = dir.path("d.png"), xwd = dir.path("d.xwd");
    EXPECT_EQ(GIF_dump(gif.c_str()), 1);
    EXPECT_EQ(PNG_dump(png.c_str()), 1);
    EXPECT_EQ(XWD_dump(xwd.c_str()), 1);
    EXPECT_EQ(imgtest::read_file(gif).at(0), 'G');
    EXPECT_EQ(imgtest::read_file(png).at(1), 'P');
    IMG_report back{};
    ASSERT_EQ(IMG_read(xwd.c_str(), &back, 0), 1);
    EXPECT_EQ(back.depth, GetParam());
    IMG_free(&back);

    // Independent readers see the drawn colours at the image's place.
    std::vector<RGB> shown = colours(view.x, view.y, w, h);
    // `rgb` is a packed 640 by 512 picture of three bytes per pixel. Pixel (i, j) of the image
    // sits at window position (view.x + i, view.y + j), so its red byte is at ((view.y + j) * 640
    // + view.x + i) * 3. The reference is what the screen shows, so rounding by the screen depth
    // is already in it.
    auto check = [&](const std::vector<unsigned char> &rgb, const char *what) {
        ASSERT_EQ(rgb.size(), 640u * 512u * 3u) << what;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                size_t k = (static_cast<size_t>(view.y + j) * 640 + static_cast<size_t>(view.x + i)) * 3;
                EXPECT_TRUE(same({rgb[k] / 255.0f, rgb[k + 1] / 255.0f, rgb[k + 2] / 255.0f},
                                 shown[static_cast<size_t>(j * w + i)]))
                    << what << " pixel " << i << "," << j;
            }
    };
    // These readers are used only where they are installed; without them the test rests on the
    // checks above.
    if (imgtest::have_pil()) {
        int pw = 0, ph = 0;
        check(imgtest::pil_rgb(gif, &pw, &ph), "GIF by PIL");
        check(imgtest::pil_rgb(png, &pw, &ph), "PNG by PIL");
    }
    if (imgtest::have_convert()) check(imgtest::magick_rgb(xwd), "XWD by ImageMagick");
    // No directory can be created under /proc, so the file cannot be opened and the dump has to
    // report 0.
    EXPECT_EQ(GIF_dump(std::string("/proc/no_such_dir/dump.gif").c_str()), 0);
}

TEST_P(ImageScreen, PackageDumpCarriesLabelsAndTheScaledDomain)
{
    TempDir dir;
    PLT_label_up_left("GOES-16 IR");
    PLT_label_up_right("12Z 03 MAR 2024");
    // The grid spans 100 steps of 0.5 by 80 steps of 0.5. The dump covers the same area with 640
    // by 512 points, so the spacing read back is 50 / 639 = 0.0782 and 40 / 511 = 0.0783: steps
    // are counted between points, one fewer than the points.
    Domain dom;
    DOM_init(&dom);
    dom.proj = 1;
    dom.clat = 45;
    dom.clon = -100;
    dom.dx = dom.dy = 0.5f;
    dom.nx = 101;
    dom.ny = 81;
    MAP_domain(&dom);

    std::string path = dir.path("dump.img");
    PLT_set_view_offset(0.0f);
    ASSERT_EQ(IMG_dump(path.c_str()), 1);
    // The dump opens with a text header, so its first 80 bytes can be searched as a string; the
    // right label comes before the left one, and the projection line follows.
    std::string text(reinterpret_cast<const char *>(imgtest::read_file(path).data()), 80);
    EXPECT_EQ(text.substr(0, 7), "ZEVIMG\n");
    EXPECT_NE(text.find("\n12Z 03 MAR 2024\nGOES-16 IR []\nPS "), std::string::npos) << text;
    IMG_report back{};
    ASSERT_EQ(IMG_read(path.c_str(), &back, 0), 1);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.domain.proj, 1);
    EXPECT_EQ(back.domain.nx, 640);
    EXPECT_EQ(back.domain.ny, 512);
    EXPECT_NEAR(back.domain.dx, 0.5f * 100 / 639, 1e-5);
    EXPECT_NEAR(back.domain.dy, 0.5f * 80 / 511, 1e-5);
    IMG_free(&back);

    // A plot with a wide view offset keeps no domain.
    PLT_set_view_offset(0.8f);
    ASSERT_EQ(IMG_dump(path.c_str()), 1);
    std::string text2(reinterpret_cast<const char *>(imgtest::read_file(path).data()), 60);
    // The size line now comes directly after the labels, with no projection line between them.
    EXPECT_NE(text2.find("GOES-16 IR []\n640 512\n"), std::string::npos) << text2;
    // Labels, view offset and domain are set outside the kernel state, so the test puts them back
    // itself.
    PLT_set_view_offset(0.0f);
    MAP_domain(nullptr);
    PLT_label_up_left("");
    PLT_label_up_right("");
}

TEST_P(ImageScreen, FilesLoadAndOverlayThroughTheReader)
{
    TempDir dir;
    const int w = 6, h = 4;
    IMG_report img = indexed(w, h, w, palette, pattern(w, h));
    std::string gif = dir.path("pic.gif");
    ASSERT_EQ(GIF_write(gif.c_str(), &img), 1);
    fill(white());
    EXPECT_EQ(gload_image_file(gif.c_str(), 0, 0), 1);
    std::vector<RGB> got = colours(view.x, view.y, w, h);
    // The image was built with rows of exactly w bytes, so i indexes its data directly; it is kept
    // until the end of this part as the reference for the file's colours.
    for (int i = 0; i < w * h; i++)
        EXPECT_TRUE(same(got[static_cast<size_t>(i)], palette[img.data[i]]));
    // Painted over again so that the overlay, and not the load before it, accounts for the red
    // pixel below.
    fill(white());
    EXPECT_EQ(goverlay_image_file(gif.c_str(), "black", 0, 0), 0);
    EXPECT_TRUE(same(colour(view.x, view.y), {1, 1, 1}));  // pixel value 0 is black
    EXPECT_TRUE(same(colour(view.x + 1, view.y), {1, 0, 0}));
    IMG_free(&img);

    messages().clear();
    // With a workstation open the reader is really tried and reports the missing file, whereas
    // without one the call returns 0 in silence.
    EXPECT_EQ(gload_image_file(dir.path("missing.gif").c_str(), 0, 0), 0);
    EXPECT_TRUE(said("IMG_read: Unable to open image file:"));
}

// Only indexed screens rewrite the pixel values of an image.
class IndexedScreen : public ImageScreen {};

TEST_P(IndexedScreen, ColourSetUpAllocatesEachValueOnce)
{
    // Value 0 is blue and value 5, used twice, is red; the other table entries are unused. The
    // fourth byte of the row is padding, and the 9 put there exceeds the six colours.
    IMG_report img = indexed(3, 1, 4, {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 5, 5});
    img.data[3] = 9;  // padding: taken as value 0
    gsetup_image_colors(&img, -1);
    // The call replaces the values in place by colormap pixels. Equal values must end up as equal
    // pixels, and what those pixels mean is asked from the server below, since their numbers are
    // its own choice.
    EXPECT_EQ(img.data[1], img.data[2]);
    EXPECT_EQ(img.data[3], img.data[0]);
    XColor c[2];
    c[0].pixel = img.data[0];
    c[1].pixel = img.data[1];
    XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), c, 2);
    EXPECT_EQ(c[0].blue, 65535);
    EXPECT_EQ(c[0].red, 0);
    EXPECT_EQ(c[1].red, 65535);
    EXPECT_EQ(c[1].blue, 0);
    IMG_free(&img);
}

// The generator names each run after its depth, such as Depth16, in place of a bare index, so a
// single screen can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Depths, ImageScreen, ::testing::Values(8, 16, 24),
                         [](const ::testing::TestParamInfo<int> &info) { return "Depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Depths, IndexedScreen, ::testing::Values(8),
                         [](const ::testing::TestParamInfo<int> &info) { return "Depth" + std::to_string(info.param); });

}  // namespace
