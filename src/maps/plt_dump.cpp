// Window image dumps: after a plot, or after each animation frame, the
// picture is written in the format the plot parameters asked for, under a
// name expanded from the dump template with the data file's date, the frame
// number and the window title.
#include "maps/plt_dump.h"

#include <cstdio>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "graphics/gif.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_tool.h"
#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "graphics/xdump.h"
#include "maps/plt_tool.h"

namespace {

// PLT_dump_type codes and their writers and message words.
struct DumpFormat {
    int type;
    const char *word;  // "Wrote %s file", "Unable to write %s file"
    int (*write)(const char *filename);
};

constexpr DumpFormat FORMATS[] = {
    {1, "xdump", XWD_dump},
    {2, "GIF", GIF_dump},
    {3, "IMG", IMG_dump},
    {4, "PNG", PNG_dump},
};

const DumpFormat *format_of(int type)
{
    for (const DumpFormat &f : FORMATS)
        if (f.type == type) return &f;
    return nullptr;
}

// Key 'i': the frame number, or "win" for a plot without frames; key 'p':
// the window title.
void set_keys(int frame)
{
    char num[16];
    if (frame < 0) std::snprintf(num, sizeof num, "win");
    else std::snprintf(num, sizeof num, "%2.2d", frame);
    FILE_set_key('i', num);
    const char *title = gget_win_title();
    FILE_set_key('p', title ? title : "");
}

// The file name from the installed convention and the data file's date,
// along "image_path".  The expanded name gets the name builder's whole
// length, so a long template is refused by the builder with its own
// message rather than overrunning a shorter buffer here.
bool dump_path(char *path)
{
    char name[FILE_NAME_LEN];
    // NULL builds from the file date without clearing it, so the caller's
    // sequence keeps the date of the file just read.
    if (FILE_set_date(nullptr, name) < 0 || !name[0]) return false;
    return FILE_add_path(RES_get("image_path"), name, path) != nullptr;
}

// A dump that cannot be written is a picture asked for and not made: the
// run ends with a failure status (the drawing goes on).
void write_dump(const DumpFormat &f, const char *path)
{
    if (f.write(path)) {
        MESS_print(0xF00, "Wrote %s file: %s\n", f.word, path);
    } else {
        MESS_print(192, "PLT_dump: Unable to write %s file: %s\n", f.word, path);
        ZEV_set_run_status(ZEV_EXIT_FAILURE);
    }
}

// A name the builder refused (it said why) writes nothing either.
bool dump_path_or_fail(char *path)
{
    if (dump_path(path)) return true;
    ZEV_set_run_status(ZEV_EXIT_FAILURE);
    return false;
}

}  // namespace

int PLT_dump(int frame)
{
    char templ[FILE_NAME_LEN];
    const int type = PLT_get_dump(templ);
    if (type == 0) return -1;
    const DumpFormat *f = format_of(type);

    FILE_save_name_conv();
    char path[FILE_NAME_LEN];
    const int frames = gget_num_images();
    if (frame == PLT_DUMP_ALL_FRAMES && frames > 1) {
        for (int i = 0; i < frames; ++i) {
            // Installed anew for each frame: the name built last would
            // otherwise stand for a file without a date.
            FILE_set_name(templ);
            set_keys(i);
            if (!dump_path_or_fail(path)) continue;
            gselect_frame(i);
            if (f) write_dump(*f, path);
        }
        // Drawing goes on in the frame on show.
        gselect_frame(gget_cur_frame());
    } else {
        FILE_set_name(templ);
        set_keys(frames != 0 ? gget_cur_frame() : -1);
        if (dump_path_or_fail(path)) {
            if (frames != 0) gselect_frame(frame == PLT_DUMP_ALL_FRAMES ? -2 : frame);
            if (f) write_dump(*f, path);
        }
    }
    FILE_restore_name_conv();
    return 0;
}
