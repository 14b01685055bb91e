// Shared helpers of the file-device tests (PostScript, HP-GL, metafile): a
// scratch directory the test runs in, a clean environment, captured
// messages, file reading and Ghostscript as the independent reader.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_ws.h"
#include "../support/peer_tool.h"

namespace fdev {

inline std::string &captured()
{
    static std::string text;
    return text;
}
inline void capture(M_type, const std::string &text) { captured() += text; }

inline std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

inline size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

// Every variable the file devices read.
inline const char *const ENV_VARS[] = {"zevprint",       "zevps_print",   "PSPRINT",     "zevps_param",
                                       "zevps_geometry", "PSGEOMETRY",    "zevhp_out",   "zevhp_param",
                                       "zevhp_geometry", "zevmeta_out",   "METAOUT",     "PSCOLOR"};

// Runs each test in a scratch directory with a fresh workstation, no device
// variables and messages captured.
class FileDevice : public ::testing::Test {
protected:
    std::filesystem::path old_dir;
    std::filesystem::path dir;

    void SetUp() override
    {
        for (const char *v : ENV_VARS) unsetenv(v);
        RES_reset();
        RES_put("file_path", ZEV_FONT_DIR);  // the stroke fonts of the build
        gks_ws_reset();
        captured().clear();
        MESS_set_writer(capture);
        MESS_set(1, 0xF00);
        old_dir = std::filesystem::current_path();
        char tmpl[] = "/tmp/gks_fdevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::current_path(dir);
        gopen_gks(nullptr, 0);
    }
    void TearDown() override
    {
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        for (const char *v : ENV_VARS) unsetenv(v);
        RES_reset();
        gks_ws_reset();
    }
};

// A raster read back from Ghostscript (binary PPM, 8-bit RGB).
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Red, green and blue of a pixel; -1s outside.
    std::vector<int> at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    int grey(int x, int y) const { return at(x, y)[1]; }
};

inline bool have_gs() { return peer::tool("gs"); }

// Renders `file` at 72 dpi (one pixel a point) on letter paper, or cropped
// to its bounding box with `eps`.  The raster is empty when Ghostscript
// failed; `log` gets what it printed.
inline Raster render(const std::string &file, bool eps, std::string *log)
{
    Raster r;
    const std::string out = file + ".ppm", err = file + ".log";
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 " +
                            std::string(eps ? "-dEPSCrop " : "-sPAPERSIZE=letter -dFIXEDMEDIA ") +
                            "-sOutputFile=" + out + " " + file + " > " + err + " 2>&1";
    const int status = std::system(cmd.c_str());
    if (log) *log = read_file(err);
    if (status != 0) { if (log) *log += "gs status " + std::to_string(status); return r; }
    const std::string data = read_file(out);
    // Header: "P6", then width, height and maximum value, with comment
    // lines allowed between the fields.
    size_t pos = 2;
    auto field = [&]() {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') pos++;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                pos++;
            } else {
                break;
            }
        }
        int v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos]))) v = v * 10 + (data[pos++] - '0');
        return v;
    };
    if (data.compare(0, 2, "P6") != 0) return r;
    r.width = field();
    r.height = field();
    const int maxval = field();
    const size_t start = pos + 1;
    const size_t size = static_cast<size_t>(r.width) * r.height * 3;
    if (maxval != 255 || data.size() < start + size) return {};
    r.rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + size));
    return r;
}

}  // namespace fdev
