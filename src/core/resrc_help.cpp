// Help texts: the usage of a program printed from its resource lists.
#include "core/resrc.h"
#include "zevresrc.h"

#include <cstdio>

namespace {

// One help entry: the option text, a one-line description (NULL for an
// entry whose description lines follow on their own) and further lines.
struct Entry {
    // The lookup key: RES_help_item compares it with the wanted identifier, so the position of an
    // entry in the table has no meaning for the output.
    res_type key;
    // Printed in a field of at least 10 characters. Keyed entries carry their dash here, while
    // positional ones show a plain word such as "file".
    const char *opt;
    // Printed on the same line as the option text, after two spaces; the line end is added when
    // printing, so the text has none of its own.
    const char *desc;
    // Printed exactly as written, so it must bring its own indentation and a newline at the end of
    // every line, the last included. NULL when there is nothing further.
    const char *more;
};

// The text column starts after 13 characters: one space, the padded option of 10 and two spaces.
// "-h" is padded up to it, while a longer option such as "-if type[,...]" is not cut and pushes
// its description to the right. Entries with a very long option therefore leave the description
// NULL and begin it on a line of its own in the last field. An identifier should appear once,
// because the search stops at the first match.
constexpr Entry entries[] = {
    {RES_help, "-h", "Print this help", nullptr},
    {RES_batch, "-ba", "Run program in batch mode", nullptr},
    {RES_message, "-me level", "Message level to be displayed:",
     "               none,print,error,warn,mess,out1,*out2,out3,out4,debug\n"},
    {RES_ingestor, "-di name", "Ingestor type: zev,whole,split,ldm,none", nullptr},
    {RES_name_conv, "-nc type", "Naming convention file name", nullptr},
    {RES_in_files, "-if type[,...]", "Input data file type", nullptr},
    {RES_in_file, "-if type", "Input data file type", nullptr},
    {RES_out_file, "-of type", "Output file type", nullptr},
    {RES_input, "-in type", "Type of input", nullptr},
    {RES_inputg, "-inp type", "Type of input", nullptr},
    {RES_output, "-ou type", "Type of output", nullptr},
    {RES_file_path, "-fp path", "File path", nullptr},
    {RES_data_path, "-dp path", "Raw data path", nullptr},
    {RES_con_path, "-cp path", "Converted data path", nullptr},
    {RES_raw_path, "-rp path", "Raw files path", nullptr},
    {RES_grid_path, "-gp path", "Gridded data path", nullptr},
    {RES_watch_path, "-wp path", "Watch file data path", nullptr},
    {RES_image_path, "-ip path", "Image file path", nullptr},
    {RES_text_path, "-tp path", "Text file path", nullptr},
    {RES_model_path, "-mp path", "Model file path", nullptr},
    {RES_sat_path, "-sp path", "Satellite file path", nullptr},
    {RES_map_file, "-mf file[,file]", "Map database files", nullptr},
    {RES_city_file, "-cf file", "City database file name", nullptr},
    {RES_bull_file, "-bf file", "Bulletin file name", nullptr},
    {RES_log_file, "-lf file", "Log file name", nullptr},
    {RES_file_param, "-pf param", "File parameters: use,calc,over,app", nullptr},
    {RES_current, "-cu [hour]", "Use current data file", nullptr},
    {RES_hour, "-ho hour", "Actual hour of the file", nullptr},
    {RES_num_hour, "-nh hour[,step]", "Number of hours to view", nullptr},
    {RES_decode_hour, "-dh hour", "Actual hour to decode", nullptr},
    {RES_model, "-mo model", "Specific model to use", nullptr},
    {RES_grid_type, "-gt number", "Specific grid type (number) to use", nullptr},
    {RES_grid_num, "-gn number", "Specific grid index in file to use", nullptr},
    {RES_product, "-ph header", "Specific product header", nullptr},
    {RES_forecast, "-fc type", "Specific forecast product", nullptr},
    {RES_state, "-st state", "Specific state to parse", nullptr},
    {RES_identifier, "-id ident", "Specific station identifier", nullptr},
    {RES_plot_domain, "-pd region or [proj],clat,clon[,nx,ny][,dx,dy]", nullptr,
     "             Output plot domain\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
    {RES_grid_domain, "-gd region or [proj],clat,clon[,nx,ny][,dx,dy]", nullptr,
     "             Grid domain\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"},
    {RES_region, "-re region or [proj],clat,clon[,nx,ny][,dx,dy]", nullptr,
     "             Region to be used for plotting and gridding\n"
     "               region=predefined region:\n"
     "                  us,ne,at,se,mw,sp,nw,sw,etc\n"
     "               proj=projection, clat=central latitude, clon=central longitude,\n"
     "               nx,ny=number of gridpoints and dx,dy=grid spacing\n"
     "               us,ne,at,se,mw,sp,nw,sw,var\n"},
    {RES_time, "-ft time", "Forecast time to be plotted or contoured", nullptr},
    {RES_level, "-le level", "Vertical level to be plotted or contoured", nullptr},
    {RES_variable, "-va var", "Variable to be plotted or contoured", nullptr},
    {RES_stat_prior, "-pr prior", "Priority of stations used in the plot", nullptr},
    {RES_object_param, "-oa smooth[,radinf,pass,conv,min]", nullptr,
     "             Objective analysis parameters\n"},
    {RES_con_interval, "-in intrvl", "Contour interval", nullptr},
    {RES_plot_type, "-pl type", "Plot type: cf,lcf,ln,dln,ndln,value,none", nullptr},
    {RES_draw, "-dr param[,...]", "Draw components: text,data,sum,map,none", nullptr},
    {RES_parameter, "-pa param[,...]", "Program parameters", nullptr},
    {RES_table, "-ta", "Prints a table", nullptr},
    {RES_plot_scale, "-sc scale", "Text and wind vector scale factor", nullptr},
    {RES_con_base, "-cb base", "Color fill contour/vector base value", nullptr},
    {RES_plot_format, "-fm format", "Numeric format", nullptr},
    {RES_plot_param, "-pp param", "Plot parameters", nullptr},
    {RES_label, "-la label", "Plot labels", nullptr},
    {RES_color_table, "-ct file", "Color table file name", nullptr},
    {RES_background, "-bg clr", "Background color", nullptr},
    {RES_color_text, "-cot clr", "Text color", nullptr},
    {RES_color_data, "-cod clr", "Data plotting color", nullptr},
    {RES_color_map, "-com clr", "line map color", nullptr},
    {RES_color_grid, "-cogr clr", "grid color", nullptr},
    {RES_color_line, "-coln clr", "Lat-lon line color", nullptr},
    {RES_color_cmap, "-cocm clr", "Fill map color", nullptr},
    {RES_color_cont, "-coco clr", "Line contour color", nullptr},
    {RES_color_label, "-cola clr", "Line label color", nullptr},
    {RES_color_clabel, "-cocl clr", "Fill label color", nullptr},
    {RES_color_fill, "-cof clr[,...]", "Fill contour colors", nullptr},
    {RES_color_front, "-cofr hclr,lclr,cclr,wclr,oclr,tclr", "Front colors", nullptr},
    {RES_color_watch, "-cowa sclr,tclr", "Watch box colors", nullptr},
    {RES_color_cloud, "-cocd clr", "Cloud cover symbol colors", nullptr},
    {RES_color_wind, "-cowd clr", "Wind barb colors", nullptr},
    {RES_color_wx, "-cowx clr", "Weather symbol colors", nullptr},
    {RES_color_pop, "-copp clr", "Probablilty of precipitation color", nullptr},
    {RES_color_sound, "-cosd tclr,tdclr", "Sounding colors", nullptr},
    {RES_color_therm, "-coth pclr,tclr,daclr,maclr,mrclr", "Thermodynamic diagram colors", nullptr},
    {RES_color_thrmtxt, "-cott pclr,tclr,daclr,maclr,mrclr", "Thermodynamic diagram text colors", nullptr},
    {RES_color_hodo, "-coh dclr,sclr,hclr", "Hodograph colors", nullptr},
    {RES_color_hodtxt, "-coht dclr,sclr,hclr", "Hodograph text colors", nullptr},
    {RES_font_list, "-fl list", "List of fonts to use", nullptr},
    {RES_window_num, "-wn", "ZOZOdav window number", nullptr},
    {RES_device, "-de dev[,name]", "Output device: d,p,q,w,m", nullptr},
    {RES_title, "-ti title", "Window title", nullptr},
    {RES_geometry, "-ge wxh+x+y", "Window geometry", nullptr},
    {RES_icon, "-ic", "Open window iconified", nullptr},
    {RES_commands, "-cd cmd[;cmd]", "Commands to be run", nullptr},
    {RES_command, "command", "Commands to be run", nullptr},
    {RES_filename, "file", "Input file name", nullptr},
    {RES_filenames, "file [file...]", "Input file names", nullptr},
    {RES_values, "val1 val2 ...", "Input values:", nullptr},
};

}  // namespace

// Searches the table from the start and prints the first entry with this key at level 15. Both
// outcomes return 1, so a caller cannot tell from the result whether an entry was found.
int RES_help_item(res_type res)
{
    for (const Entry &e : entries) {
        if (e.key != res) continue;
        // A NULL description must take the other branch, since it cannot be passed to "%s". That
        // branch ends the line right after the option text, so that the further lines start on a
        // fresh one.
        if (e.desc) MESS_print(15, " %-10s  %s\n", e.opt, e.desc);
        else MESS_print(15, " %-10s\n", e.opt);
        // Independent of the description: the message level entry has both and prints its list of
        // levels below the description line. The text goes through "%s", so a percent sign in it
        // would be printed and not read as a format.
        if (e.more) MESS_print(15, "%s", e.more);
        // Leaves at the first match, which keeps the number below for identifiers without an
        // entry.
        return 1;
    }
    // Printed whatever the message level, so an unknown identifier is seen.
    std::printf("%d\n", static_cast<int>(res));
    // Pushes the number out at once; otherwise it could wait in the stdio buffer when standard
    // output is a file or a pipe.
    std::fflush(stdout);
    return 1;
}

// Prints the heading, the two fixed options, the keyed list and then the positional list. The
// lists are the same kind that RES_init takes, so passing the same two to both keeps the usage in
// step with what is decoded. `name` is printed with "%s" and must not be NULL.
int RES_help_print(const char *name, res_type *res_key, res_type *res_pos)
{
    MESS_print(15, "%s syntax (version:%s)\n", name, ZEV_version());
    MESS_print(15, "   %s [options...]\n", name);
    MESS_print(15, "Keyed options...\n");
    // These two options are handled by name during start-up decoding and need no row in a
    // program's lists, so they are written out here. The format repeats the one in RES_help_item
    // to keep the columns aligned; change both together.
    MESS_print(15, " %-10s  Resource/defaults file name\n", "-df file");
    MESS_print(15, " %-10s  Program name\n", "-na name");
    // The NULL test allows a program without keyed resources. A list that is given must end with
    // RES_null, the only thing that stops the loop. Entries appear in the order of the list, not
    // of the help table.
    for (int k = 0; res_key && res_key[k] != RES_null; ++k) RES_help_item(res_key[k]);
    // Printed even when the positional list is NULL or empty, in which case nothing follows it.
    MESS_print(15, "Positional options...\n");
    // The same lookup serves positional resources: RES_filename gives " file" padded to the text
    // column, followed by "Input file name".
    for (int k = 0; res_pos && res_pos[k] != RES_null; ++k) RES_help_item(res_pos[k]);
    return 1;
}
