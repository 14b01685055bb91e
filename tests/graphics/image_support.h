// Shared helpers of the image-file tests: temporary files, captured
// messages, image records and the independent readers (PIL, ImageMagick,
// pngcheck) run as child processes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "zevimg.h"
#include "../support/peer_tool.h"

namespace imgtest {

// ---- captured messages ----
inline std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
inline void capture(M_type type, const std::string &text) { messages().emplace_back(type, text); }
inline bool said(const std::string &text)
{
    for (auto &m : messages())
        if (m.second.find(text) != std::string::npos) return true;
    return false;
}
inline std::string all_messages()
{
    std::string s;
    for (auto &m : messages()) s += m.second;
    return s;
}

// ---- files ----
inline std::vector<unsigned char> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_file(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void write_text(const std::string &path, const std::string &text)
{
    write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Runs a shell command; its standard output, and the exit status in *status.
inline std::string run(const std::string &cmd, int *status = nullptr)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

inline bool have_pil() { return peer::python_module("PIL"); }
inline bool have_convert() { return peer::tool("/usr/bin/convert-im6.q16"); }
inline bool have_pngcheck() { return peer::tool("/usr/bin/pngcheck"); }
constexpr const char *PYTHON = peer::kPython;
constexpr const char *CONVERT = "/usr/bin/convert-im6.q16";

// Pixels of an image file as 8-bit RGB rows, decoded by PIL.
inline std::vector<unsigned char> pil_rgb(const std::string &path, int *w, int *h)
{
    std::string out = run(std::string(PYTHON) + " -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1]);"
                          "im=im.convert('RGB');sys.stdout.write('%d %d\\n'%im.size);sys.stdout.flush();"
                          "sys.stdout.buffer.write(im.tobytes())\" '" + path + "' 2>/dev/null");
    size_t nl = out.find('\n');
    if (nl == std::string::npos || std::sscanf(out.c_str(), "%d %d", w, h) != 2) return {};
    return std::vector<unsigned char>(out.begin() + static_cast<long>(nl) + 1, out.end());
}

// Pixels of an image file as 8-bit RGB rows, decoded by ImageMagick.
inline std::vector<unsigned char> magick_rgb(const std::string &path)
{
    std::string out = run(std::string(CONVERT) + " '" + path + "' -depth 8 rgb:- 2>/dev/null");
    return std::vector<unsigned char>(out.begin(), out.end());
}

// ---- records ----
struct Image {
    IMG_report r;
    Image() { IMG_init(&r); }
    ~Image() { IMG_free(&r); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
};

// An 8-bit record without colour table, width x height, rows of bytes_line.
inline void make_gray(IMG_report *img, int width, int height, int bytes_line, unsigned seed = 1)
{
    IMG_init(img);
    img->width = width;
    img->height = height;
    img->depth = 8;
    img->bits_pixel = 8;
    img->bytes_line = bytes_line;
    img->data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bytes_line) * height, 1));
    std::mt19937 rng(seed);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            img->data[static_cast<size_t>(y) * bytes_line + x] = static_cast<unsigned char>((x * 7 + y * 13 + rng() % 3) & 0xFF);
}

// An indexed 8-bit record with `ncolors` colours (a fixed ramp) and pixels
// drawn from `pick` (index of each pixel).
template <class F>
inline void make_indexed(IMG_report *img, int width, int height, int ncolors, F pick)
{
    IMG_init(img);
    img->width = width;
    img->height = height;
    img->depth = 8;
    img->bits_pixel = 8;
    img->bytes_line = width;
    img->color_type = 1;
    img->num_colors = ncolors;
    img->colors = static_cast<IMG_color *>(std::calloc(static_cast<size_t>(ncolors), sizeof(IMG_color)));
    for (int i = 0; i < ncolors; i++) {
        img->colors[i].r = static_cast<float>((i * 37) % 256) / 255.0f;
        img->colors[i].g = static_cast<float>((i * 91 + 11) % 256) / 255.0f;
        img->colors[i].b = static_cast<float>((255 - i) % 256) / 255.0f;
    }
    img->data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width) * height, 1));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) img->data[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(pick(x, y));
}

// A true-colour grab as a 24-bit TrueColor visual gives it: 32 bits a pixel,
// low byte first, masks 0xFF0000 / 0xFF00 / 0xFF.
inline void make_truecolor(IMG_report *img, int width, int height, const std::vector<uint32_t> &rgb)
{
    IMG_init(img);
    img->width = width;
    img->height = height;
    img->depth = 24;
    img->bits_pixel = 32;
    img->bytes_line = width * 4;
    img->byte_order = 0;
    img->color_type = 0;
    img->red = 0xFF0000;
    img->grn = 0xFF00;
    img->blu = 0xFF;
    img->data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width) * height * 4, 1));
    for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) {
        uint32_t v = rgb[i];
        img->data[4 * i] = static_cast<unsigned char>(v);
        img->data[4 * i + 1] = static_cast<unsigned char>(v >> 8);
        img->data[4 * i + 2] = static_cast<unsigned char>(v >> 16);
        img->data[4 * i + 3] = 0;
    }
}

// Test fixture: a temporary folder and captured messages.
class ImageFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "zevimg_XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        messages().clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        run("rm -rf '" + dir + "'");
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

} // namespace imgtest
