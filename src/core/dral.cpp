// dral: the satellite image display program.  Resolves the resources,
// answers a help request, chooses the input file and hands it with the
// requested domain to the satellite display.
#include "zev.h"
#include "zevresrc.h"
#include "zevsat.h"

namespace {

// Keyed resources, in the order options and name prefixes are matched.
res_type res_key[] = {
    RES_help,       RES_batch,       RES_message,     RES_file_path,    RES_data_path,
    RES_con_path,   RES_grid_path,   RES_raw_path,    RES_image_path,   RES_watch_path,
    RES_text_path,  RES_model_path,  RES_sat_path,    RES_city_file,    RES_map_file,
    RES_inputg,     RES_output,      RES_name_conv,   RES_in_file,      RES_out_file,
    RES_file_param, RES_current,     RES_hour,        RES_num_hour,     RES_plot_domain,
    RES_grid_domain, RES_region,     RES_stat_prior,  RES_plot_type,    RES_plot_scale,
    RES_plot_format, RES_plot_param, RES_draw,        RES_label,        RES_con_interval,
    RES_con_base,   RES_font_list,   RES_color_table, RES_color_text,   RES_color_data,
    RES_color_map,  RES_color_grid,  RES_color_line,  RES_color_fill,   RES_device,
    RES_title,      RES_icon,        RES_background,  RES_geometry,     RES_null,
};

// Every positional argument is an input file name.
res_type res_pos[] = {RES_filenames, RES_null};

// Input types of global flag 14 for which a file is chosen and shown.
constexpr int sat_types[] = {51, 50, 53, 54, 55, 59, 60};

}  // namespace

int main(int argc, char **argv)
{
    RES_init(argc, argv, res_key, res_pos);

    if (FLAG_help()) {
        char name[RES_PROGNAME_LEN];
        RES_get_progname(name, sizeof name);
        MESS_print(15, "%s: This program plots satellite data\n", name);
        RES_help_print(name, res_key, res_pos);
        ZEV_exit(0);
    }

    SAT_in_file();

    Domain domain;
    DOM_init(&domain);
    RES_getval("region", &domain, CV_domain);
    RES_getval("plot_domain", &domain, CV_domain);

    VAR_set_type(0, 11);
    MESS_print_prog("SATELLITE IMAGE DISPLAY");

    int type = FLAG_get(14);
    for (int t : sat_types) {
        if (t != type) continue;
        char filename[160] = "";
        Date datim;
        FILE_get_file("Enter the satellite filename: ", filename);
        FILE_get_date(&datim);
        SAT_set_date(&datim);
        SAT_plot(&domain);
        break;
    }
    // 0, or the status of an output asked for and not made.
    return ZEV_get_run_status();
}
