// grd_calc [resource=value ...] -- WORD...: runs one command of the grid
// calculator's command words (GRD_math_command) and ends with status 0
// when it was carried out, 1 when not.  The arguments before "--" set
// resources ("grid_path", "out_file", "plot_format", ...); the lookup
// tables come from the source tree's etc/.  Results print on standard
// output, errors on standard error; an output file that exists is
// overwritten, or appended to with file_param=app (kept with
// file_param=use).  Used by bench/compare_cdo_calc.sh.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"

int main(int argc, char **argv)
{
    // A write past the file size limit fails and is reported as such, with
    // the files left as they were, instead of the signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    RES_put("file_path", ZEV_ETC_DIR);
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "grd_calc: not resource=value: %s\n", argv[i]);
            return 2;
        }
        RES_put(std::string(argv[i], static_cast<size_t>(eq - argv[i])).c_str(), eq + 1);
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: grd_calc [resource=value ...] -- WORD...\n");
        return 2;
    }
    ++i;
    MESS_set(0, 0xFF);  // results and errors, no progress texts
    // What becomes of an output file that exists: replaced unless the
    // resource "file_param" says otherwise, as -pf does ("app" appends,
    // "use" keeps the file); a word it does not know is refused rather
    // than taken for a replacement.
    FLAG_set(FLAG_FILE_PARAM, 0);
    if (const char *fp = RES_get("file_param")) {
        RES_conv_data(fp, nullptr, CV_file_param);
        if (FLAG_get(FLAG_FILE_PARAM) == 0) {
            std::fprintf(stderr, "grd_calc: file_param is none of use, reuse, over, calc, recalc, app: %s\n", fp);
            return 2;
        }
    } else {
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    return GRD_math_command(argc - i, argv + i) == 1 ? 0 : 1;
}
