// Reading one satellite file: dispatch by input type, completion of the
// image report, the upper labels, and the listing modes of AREA files.
#include "satellite/sat_read.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/img_tool.h"
#include "maps/plt_labl.h"
#include "satellite/geotiff.h"
#include "satellite/gini.h"
#include "satellite/lrit.h"
#include "satellite/sat_tool.h"
#include "satellite/sat_tran.h"
#include "satellite/unisys.h"

namespace {

constexpr M_type kPrint = 15;
constexpr M_type kWarn = 192;
constexpr M_type kMess = 0xF00;
constexpr M_type kOut2 = 0xF0000;
constexpr M_type kOut3 = 0xF00000;
constexpr int kInputFlag = 14;   // global flag holding the input type

struct State {
    int tran_sat = 1;
    int imager_source = 51;
    bool listed = false;  // the last read printed a listing line
};
State st;

// Owns an MC_area for the length of one read.
struct AreaHolder {
    MC_area area{};
    AreaHolder() = default;
    AreaHolder(const AreaHolder &) = delete;
    AreaHolder &operator=(const AreaHolder &) = delete;
    ~AreaHolder() { SAT_free_AREA(&area); }
};

// Image date from the directory: ndate YYDDD or CYYDDD, ntime HHMMSS.
// Day of year, weekday and seconds are left as they are.
void set_area_date(const MC_area_dir &d, Date *date)
{
    int year = static_cast<int>(d.ndate / 1000);
    if (year < 50)
        year += 2000;
    else if (year < 200)
        year += 1900;
    int month = 0, day = 0;
    DATE_julian_monday(year, static_cast<int>(d.ndate % 1000), &month, &day);
    date->year = year;
    date->month = month;
    date->day = day;
    date->hour = static_cast<int>(d.ntime / 10000);
    date->min = static_cast<int>((d.ntime / 100) % 100);
}

// The AREA listing modes of the resource "output": 1 when a line was printed.
int list_area(const Date &date, const char *datim)
{
    const char *out = RES_get("output");
    if (!out) return 0;
    if (stricmp(out, "date") == 0) {
        MESS_print(kPrint, "%s\n", datim);
        return 1;
    }
    if (stricmp(out, "seq") == 0) {
        Date d = date;
        char seq[40] = "";
        DATE_make_seq(&d, seq);
        MESS_print(kPrint, "%s\n", seq);
        return 1;
    }
    if (stricmp(out, "file") == 0) {
        char name[160] = "";
        Date d = date;
        FILE_save_name_conv();
        const char *conv = RES_get("out_file");
        if (conv && *conv) FILE_set_name(conv);
        FILE_set_date(&d, name);
        FILE_restore_name_conv();
        MESS_print(kPrint, "%s\n", name);
        return 1;
    }
    return 0;
}

int read_area(const char *filename, IMG_report *image)
{
    FILE *f = FILE_open(filename, "r");
    if (!f) {
        MESS_print(kWarn, "SAT_read_file: Unable to open file:%s\n", filename);
        return 0;
    }
    AreaHolder holder;
    MC_area &area = holder.area;
    int res;
    {
        FILE_ptr closer(f);
        res = SAT_read_AREA(f, &area);
    }
    if (res < 0) {
        MESS_print(kWarn, "SAT_read_file: Unable to read image file\n");
        return 0;
    }
    const MC_area_dir &d = *area.dir;

    image->source = 51;
    image->xres = static_cast<float>(d.eres);
    image->yres = static_cast<float>(d.lres);
    image->xoff = static_cast<float>(d.ecor);
    image->yoff = static_cast<float>(d.lcor);
    if (std::strcmp(area.type, "GOES") == 0)
        image->yoff = static_cast<float>(static_cast<int64_t>(d.lcor) - static_cast<int64_t>(d.startscan));
    image->depth = 8;
    image->byte_order = 1;
    st.imager_source = 51;

    set_area_date(d, &image->date);
    size_t n = strnlen(d.comments, sizeof d.comments);
    std::memcpy(image->info, d.comments, n);
    image->info[n] = '\0';

    DATE_make_label(&image->date, image->datim);
    PLT_label_up_left(image->info);
    PLT_label_up_right(image->datim);

    // Listing mode: the line is printed, nothing is drawn, and the pixels
    // are released with the area instead of being handed to the report.
    if (list_area(image->date, image->datim)) {
        st.listed = true;
        return 0;
    }

    MESS_print(kOut2, "Date: %s\n", image->datim);
    MESS_print(kOut2, "Size: %dx%d\n", static_cast<int>(d.esiz), static_cast<int>(d.lsiz));
    MESS_print(kOut3, "Resolution: %dx%d\n", static_cast<int>(d.eres), static_cast<int>(d.lres));
    MESS_print(kOut3, "Correction: %dx%d\n", d.ecor, d.lcor);
    MESS_print(kOut3, "Bands: %x\n", d.filtmap);
    MESS_print(kOut3, "Source type: %4.4s\n", d.stype);
    MESS_print(kOut3, "Calibration type: %4.4s\n", d.ctype);
    MESS_print(kOut3, "Navigation type: %4.4s\n", area.type);
    MESS_print(kOut2, "Comments: %32.32s\n", d.comments);

    // The reader holds one byte a pixel, esiz a line: the report takes its
    // buffer over instead of a copy, which would double the peak memory of
    // a large image.
    unsigned char *pixels = area.image;
    area.image = nullptr;
    if (SAT_image_adopt(image, pixels, static_cast<int>(d.esiz), static_cast<int>(d.lsiz), static_cast<int>(d.esiz)) < 0)
        return 0;
    AREA_init(&area);
    AREA_calc_domain(image, &area);
    return 1;
}

// Date and description lines, labels and the image domain of the readers
// that fill the report themselves.
void finish_report(IMG_report *image)
{
    MESS_print(kOut2, "Date: %s\n", image->datim);
    MESS_print(kOut2, "Info: %s\n", image->info);
    PLT_label_up_left(image->info);
    PLT_label_up_right(image->datim);
    MESS_print(kOut2, "Image domain: ");
    DOM_print(kOut2, &image->domain);
}

// The sizes every consumer of a report trusts: a buffer of bytes_line x
// height bytes (at most 2^31 - 1) holding width pixels a row.
bool sound_size(int width, int height, int bytes_line)
{
    const int64_t total = static_cast<int64_t>(bytes_line) * height;
    if (width >= 1 && height >= 1 && bytes_line >= width && total <= INT32_MAX) return true;
    MESS_print(kWarn, "SAT_image_alloc: Invalid image size %dx%d, %d bytes a row\n", width, height, bytes_line);
    return false;
}

// Remakes the date label from the date when the reader gave a year.
void remake_label(IMG_report *image)
{
    if (image->date.year != MISSING) DATE_make_label(&image->date, image->datim);
}

}  // namespace

int SAT_image_adopt(IMG_report *image, unsigned char *data, int width, int height, int bytes_line)
{
    image->data = nullptr;
    image->width = image->height = image->bytes_line = 0;
    if (!sound_size(width, height, bytes_line)) {
        std::free(data);
        return -1;
    }
    if (!data) {
        MESS_print(kWarn, "SAT_image_alloc: Unable to allocate an image of %dx%d\n", width, height);
        return -1;
    }
    image->data = data;
    image->width = width;
    image->height = height;
    image->bytes_line = bytes_line;
    return 0;
}

int SAT_image_alloc(IMG_report *image, int width, int height, int bytes_line)
{
    image->data = nullptr;
    image->width = image->height = image->bytes_line = 0;
    if (!sound_size(width, height, bytes_line)) return -1;
    const size_t total = static_cast<size_t>(bytes_line) * static_cast<size_t>(height);
    return SAT_image_adopt(image, static_cast<unsigned char *>(std::calloc(total, 1)), width, height, bytes_line);
}

int64_t SAT_file_size(FILE *file)
{
    struct stat sb {};
    if (!file || fstat(fileno(file), &sb) != 0 || !S_ISREG(sb.st_mode)) return INT64_MAX;
    return static_cast<int64_t>(sb.st_size);
}

bool SAT_raster_fits(const char *who, int64_t raster, int64_t held, int ratio)
{
    if (held >= 0 && (held >= INT64_MAX / ratio || raster <= held * ratio)) return true;
    MESS_print(kWarn, "%s: File too short for its image (%lld bytes for %lld pixels)\n", who,
               static_cast<long long>(held < 0 ? 0 : held), static_cast<long long>(raster));
    return false;
}

int SAT_get_tran_sat() { return st.tran_sat; }

int SAT_set_tran_sat(int val)
{
    st.tran_sat = val;
    return 0;
}

int SAT_get_imager_source() { return st.imager_source; }

int SAT_read_listed() { return st.listed ? 1 : 0; }

int SAT_read_file(const char *filename, IMG_report *image)
{
    st.listed = false;
    if (!filename || !image) return 0;
    switch (FLAG_get(kInputFlag)) {
    case 51:
        return read_area(filename, image);

    case 53:
    case 54:
        st.tran_sat = 0;
        MESS_print(kMess, "Reading image file: %s\n", filename);
        if (SAT_read_AWIP(filename, image) < 0) return 0;
        st.imager_source = 53;
        image->byte_order = 1;
        finish_report(image);
        return 1;

    case 55:
        st.tran_sat = 0;
        MESS_print(kMess, "Reading image file: %s\n", filename);
        if (SAT_read_Unisys(filename, image) < 0) return 0;
        st.imager_source = 55;
        image->byte_order = 1;
        if (image->domain.proj == 9) {
            st.tran_sat = 1;
            GVAR_calc_domain(image);
        }
        finish_report(image);
        return 1;

    case 50:
        st.tran_sat = 0;
        MESS_print(kMess, "Reading image file: %s\n", filename);
        // 0 means the pixel buffer could not be allocated: also a failure.
        // The reader drops a domain it could not use itself.
        if (IMG_read_zev(filename, image, 0) != 1) return 0;
        remake_label(image);
        image->byte_order = 1;
        finish_report(image);
        return 1;

    case 59:
    case 60: {
        st.tran_sat = 0;
        int res = FLAG_get(kInputFlag) == 59 ? SAT_read_TIFF(filename, image) : SAT_read_LRIT(filename, image);
        if (res < 0) return 0;
        // The LRIT reader refuses absurd navigation itself; this catches a
        // number that is merely not finite, as for the other readers.
        if (FLAG_get(kInputFlag) == 60) IMG_check_domain(image, "SAT_read_file");
        MESS_print(kMess, "Processing image file: %s\n", filename);
        remake_label(image);
        image->byte_order = 1;
        finish_report(image);
        return 1;
    }

    default:
        return 0;
    }
}
