// The colour table of the enhancement tests: black, white, red, green,
// blue, yellow, cyan, magenta at 0 to 7, read from a file of the test's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/resrc.h"
#include "graphics/colors.h"

// Reads the table; with `num_fill` 0 or more it is the file named by
// "color_table" and its first `num_fill` entries are the fill colours.
// Leaves "file_path" at the table's (removed) folder.
inline void read_test_colours(int num_fill = -1)
{
    auto dir = std::filesystem::temp_directory_path() / ("enh_clr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string text = "# test colours\nblack 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n"
                       "yellow 1 1 0\ncyan 0 1 1\nmagenta 1 0 1\n";
    if (num_fill >= 0) {
        size_t pos = text.find('\n') + 1;
        for (int i = 0; i < num_fill; ++i) pos = text.find('\n', pos) + 1;
        text.insert(pos, "END\n");
    }
    std::ofstream(dir / "test.clr") << text;
    CLR_reset();
    RES_put("file_path", dir.c_str());
    RES_put("color_table", num_fill >= 0 ? "test.clr" : "");
    CLR_read_table(num_fill >= 0 ? nullptr : (dir / "test.clr").c_str());
    std::filesystem::remove_all(dir);
}
