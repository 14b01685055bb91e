// The satellite display's main loop: opens the plot, walks the file
// sequence drawing one picture (or animation frame) per readable file,
// loops the frames and holds the window; re-entered from the hold loop as
// the zoom and resize function, and refreshed with the newest file.
#include <cstdio>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "graphics/colors.h"
#include "graphics/gks_img.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/img_tool.h"
#include "maps/map.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tool.h"
#include "zevimg.h"

namespace {

constexpr int PROJ_ZOOM = 50;
constexpr float NATIVE_ASPECT = 1.5f;
constexpr int REFRESH_SECONDS = 60;
constexpr int MAX_FRAMES = 128;  // the kernel's frame table

struct State {
    IMG_report image{};
    char filename[FILE_NAME_LEN] = "";
    Date file_date{};
    Domain tmp_domain{};
    Domain plot_domain{};
    long fsecs = 0;
    SAT_reader_fn reader = nullptr;
};
State st;

int read_file(const char *name, IMG_report *image)
{
    return st.reader ? st.reader(name, image) : SAT_read_file(name, image);
}

// The file time in seconds, floored to a multiple of the file period (as
// the latest-file search gives it); unrounded when there is no period.
// The date is taken by value: the conversion fills its missing fields.
long floored_time(Date date)
{
    const long secs = static_cast<long>(DATE_num_sec(&date));
    const long late = FILE_get_late_off();
    return late > 0 ? secs / late * late : secs;
}

// The refresh timer passes the current domain, which the refresh ignores.
int refresh(Domain *) { return SAT_plot_nextfile(); }

// The image's own date, once read, names its output image and dumps: a
// file named by its path has no date of the file-name convention.  An
// image without a date keeps the date its name gave.
void take_image_date()
{
    if (st.image.date.year == MISSING) return;
    st.file_date = st.image.date;
    FILE_set_file_date(&st.file_date);
}

// A picture drawn without a colour table has no colours at all: the table
// files looked for (the "color_table" resource, else "zev.clr", along
// "file_path") are said, and the run ends before the image is drawn.
void require_color_table()
{
    if (!gchk_graphics() || CLR_get_num() > 0) return;
    IMG_free(&st.image);
    const char *list = RES_get("color_table");
    if (!list || !*list) list = "zev.clr";
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(list, ',', &argc, &argv) == 0) {
        for (int i = 0; i < argc; ++i) {
            char name[FILE_NAME_LEN];
            if (!FILE_add_path(RES_get("file_path"), argv[i], name)) continue;
            MESS_print(192, "SAT_plot: Unable to read colour table: %s\n", name);
        }
        free_parsed_array(argc, argv);
    }
    PLT_exit(ZEV_EXIT_FAILURE);
}

// The processed image as a package image file named by the output
// convention.  An existing file is kept unless the file parameter says
// otherwise (a batch run asks no one): that is said, and a file that
// cannot be written makes the run fail.
void write_out_image(IMG_report *image, int k)
{
    FILE_set_date(&st.file_date, st.filename);
    if (FILE_overwrite(st.filename, 1) != 1) {
        MESS_print(15, "Image file exists, not written: %s\n", st.filename);
        return;
    }
    MESS_print(15, "Writing image file: %s\n", st.filename);
    if (!IMG_write(st.filename, image, k == 2 ? 1 : 0)) ZEV_set_run_status(ZEV_EXIT_FAILURE);
}

}  // namespace

int SAT_plot(Domain *domain)
{
    st.tmp_domain = *domain;
    // An unzoom asks for this domain again, not the plot domain drawn.
    PLT_set_request_domain(domain);
    const bool reentry = gchk_graphics() != 0;
    if (reentry) {
        PLT_reset(domain->proj == MISSING ? NATIVE_ASPECT : DOM_aspect(domain));
    } else {
        // A plot parameter no reader takes (a mistyped dump word) is an
        // output asked for that would not be made: a batch run ends before
        // drawing, a shown one goes on and ends with the failure's status.
        if (SAT_plot_param() != 0) {
            ZEV_set_run_status(ZEV_EXIT_FAILURE);
            if (FLAG_batch()) ZEV_exit(ZEV_EXIT_FAILURE);
        }
        const bool native = domain->proj == MISSING && domain->nx == MISSING;
        PLT_open(native ? NATIVE_ASPECT : DOM_aspect(domain));
        PLT_set_callback(SAT_callback);
        PLT_set_zoom_func(SAT_plot);
        PLT_set_resize_func(SAT_plot);
        if (SAT_get_refresh()) PLT_set_refresh_func(REFRESH_SECONDS, refresh);
    }

    Date base;
    SAT_get_date(&base);
    FILE_first(&base);
    int index = 0;
    int images = 0;
    int listed = 0;
    while (FILE_get_next(st.filename)) {
        FILE_get_date(&st.file_date);
        // A file that gives no image (unreadable, or listed only) is
        // skipped in a sequence and ends the program when it is the only one.
        if (read_file(st.filename, &st.image) != 1) {
            if (FILE_get_num_file() == 0) PLT_exit(ZEV_EXIT_NO_INPUT);
            listed += SAT_read_listed();
            continue;
        }
        images++;
        require_color_table();
        st.fsecs = floored_time(st.file_date);
        take_image_date();
        const bool frames = FILE_get_num_file() != 0;
        if (frames) {
            if (index >= MAX_FRAMES) {
                MESS_print(192, "SAT_plot: Only %d frames can be shown\n", MAX_FRAMES);
                IMG_free(&st.image);
                break;
            }
            gcreate_frame(index);
            gselect_frame(index);
        }
        // A frame that could not be drawn is not written as a picture.
        const bool drawn = SAT_plot_frame() == 0;
        if (frames) gdisplay_frame(index);
        if (drawn) PLT_dump(index);
        index++;
    }
    // A run none of whose images could be read has no picture to show: it
    // ends as a single unreadable file does (each reader said why).  A
    // sequence that was only listed has given what it was asked for.
    if (images == 0 && listed == 0 && !reentry) PLT_exit(ZEV_EXIT_NO_INPUT);
    if (FILE_get_num_file() != 0) gset_looping(1);
    if (!reentry) PLT_close();
    return 0;
}

int SAT_plot_frame()
{
    IMG_report *image = &st.image;
    Domain *dom = &st.tmp_domain;
    // Each frame is a picture of its own: its labels are placed afresh.
    PLT_clear_placed();
    // An enhancement file that cannot be read is said by the set-up; the
    // picture is drawn all the same, and the run ends with a failure.
    SAT_color_setup();
    if (SAT_color_file_failed()) ZEV_set_run_status(ZEV_EXIT_FAILURE);
    if (dom->proj >= 1 && dom->proj <= 9) {
        // A map domain that cannot be drawn gives no picture rather than an
        // empty one; the run ends with the failure's status.
        if (SAT_domain_image(dom) < 0) {
            IMG_free(image);
            ZEV_set_run_status(ZEV_EXIT_DOMAIN);
            return -1;
        }
        if (SAT_remap_image(image, dom) < 0) {
            IMG_free(image);
            ZEV_set_run_status(ZEV_EXIT_FAILURE);
            return -1;
        }
    }
    if (dom->proj == PROJ_ZOOM) SAT_zoom_image(image, dom->clat, dom->clon, dom->dx);
    const float zoom = SAT_get_zoom();
    if (zoom != 1.0f) SAT_zoom_image(image, MISSING_F, MISSING_F, zoom);

    FILE_save_name_conv();
    const int k = SAT_out_file();
    if (k != 0) write_out_image(image, k);
    FILE_restore_name_conv();

    SAT_image_setup(image, &st.plot_domain);
    SAT_color_image(image);
    // Without an open plot (nothing to draw, or plot type none) the image
    // is only processed and written.
    if (!gchk_graphics()) {
        IMG_free(image);
        return 0;
    }
    MAP_setup(&st.plot_domain);
    MAP_draw(1);
    if (FLAG_getplot(DRAW_DATA)) {
        gsel_norm_tran(2);
        if (SAT_get_over()) goverlay_image(image, "black", 0, 0);
        else gload_image(image, 0, 0);
    }
    const int bar = SAT_get_bar();
    if (bar != 0) SAT_color_bar(bar - 1);
    IMG_free(image);
    MAP_setup(&st.plot_domain);
    MAP_draw(6);
    PLT_labels();
    return 0;
}

int SAT_plot_nextfile()
{
    char name[FILE_NAME_LEN] = "";
    const long t = FILE_set_current(nullptr, name);
    if (t == st.fsecs) return 0;
    if (read_file(name, &st.image) != 1) return 0;
    SAT_set_date(nullptr);
    st.fsecs = t;
    // The new file's date names its output image.
    FILE_get_date(&st.file_date);
    take_image_date();
    std::snprintf(st.filename, sizeof st.filename, "%s", name);

    const int n = gget_num_images();
    if (n > 0) {
        for (int i = 0; i < n - 1; i++) gcopy_frame(i, i + 1);
        gcreate_frame(n - 1);
        gselect_frame(n - 1);
    } else {
        gclear_frame(-3);
    }
    SAT_plot_frame();
    if (n > 0) gdisplay_frame(n - 1);
    return 0;
}

void SAT_callback(int, char *str, float x, float y)
{
    PLT_print_values(str, x, y);
    PLT_plot_zoom(str, x, y);
    PLT_plot_resize(str, x, y);
}

void SAT_set_reader(SAT_reader_fn reader) { st.reader = reader; }

void SAT_plot_reset()
{
    IMG_free(&st.image);
    st = State{};
}
