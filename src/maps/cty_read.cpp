// Station files: the one open station file, its record reader, and the
// look-up of a single station by reading the file through.
//
// A record is ten blank-separated fields; line ends count as blanks, so a
// record cut short takes its missing fields from the next line, and a field
// longer than its width runs on as the next field.
#include "maps/cty_read.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"

namespace {

constexpr M_type kErr = 192;
constexpr M_type kProgress = 0xF00;
constexpr int kLineBytes = 59;    // length of a typical station line
constexpr int kMaxStations = 4000;
constexpr float kMaxElev = 9000.0f;  // higher elevations are missing
constexpr size_t kFlagsMax = 4;  // '*', priority digit, '*'

struct State {
    FILE_ptr file;
    int type = 1;
};
State st;

// Skips the rest of the current line.
void skip_line(FILE *f)
{
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') {}
}

// Mos, priority and upper-air marks of a flags token.
void decode_flags(const char *flags, CTY_data *city)
{
    city->mos = ' ';
    city->ua = ' ';
    const char *p = flags;
    if (*p == '*') {
        city->mos = '*';
        ++p;
    }
    city->prior = *p - '0';
    if (*p && p[1] == '*') city->ua = '*';
}

// The fields a short record leaves unread keep these values.
void reset_record(CTY_data *city)
{
    CTY_data_init(city);
    city->state[0] = city->region[0] = '\0';
    city->prior = MISSING;
    city->mos = city->ua = ' ';
    city->num = 0;
}

}  // namespace

int CTY_open(const char *filename, int f_access, int f_type)
{
    if (f_access != 0 && f_access != 1) return -1;
    // A file left open by an earlier reader (a store keeps its file open)
    // is closed here, so that repeated plots do not use up descriptors.
    st.file.reset();
    if (!filename) return -1;
    FILE *f = FILE_open(filename, f_access == 0 ? "r" : "w");
    if (!f) return -1;
    st.file.reset(f);
    st.type = f_type;
    return fileno(f);
}

int CTY_getinfo(int, CTY_info *info)
{
    if (!st.file) return -1;
    std::rewind(st.file.get());
    if (info) info->dtype = st.type;
    return 0;
}

int CTY_rewind(int)
{
    if (!st.file) return -1;
    std::rewind(st.file.get());
    return 0;
}

int CTY_close(int)
{
    if (!st.file) return -1;
    st.file.reset();
    return 0;
}

int CTY_read(int, CTY_data *city)
{
    if (!st.file || !city) return -1;
    FILE *f = st.file.get();
    for (;;) {
        reset_record(city);
        // Room for a flags token longer than allowed, so that it is seen.
        char flags[16] = "";
        const int head = std::fscanf(f, "%20s %2s %2s %9s %15s", city->name, city->state, city->region,
                                     city->id, flags);
        if (head == EOF) return -1;
        if (head < 5) return head;
        if (std::strlen(flags) > kFlagsMax) {
            MESS_print(kErr, "CTY_read: Bad station flags '%s' of station %s: line skipped\n", flags, city->name);
            skip_line(f);
            continue;
        }
        const int tail = std::fscanf(f, "%f %f %f %d %d\n", &city->lat, &city->lon, &city->el, &city->wmo,
                                     &city->num);
        decode_flags(flags, city);
        if (!(city->el >= -kMaxElev && city->el <= kMaxElev)) city->el = MISSING_F;
        // A position that is no place on the earth (a damaged line) is missing.
        if (!(city->lat >= -90 && city->lat <= 90)) city->lat = MISSING_F;
        if (!(city->lon >= -360 && city->lon <= 360)) city->lon = MISSING_F;
        return head + (tail > 0 ? tail : 0);
    }
}

int CTY_data_init(CTY_data *data)
{
    if (!data) return 0;
    data->name[0] = '\0';
    data->id[0] = '\0';
    data->wmo = MISSING;
    data->lat = data->lon = data->el = MISSING_F;
    return 0;
}

int CTY_get_prior()
{
    int prior = 10;
    RES_getval("stat_prior", &prior, CV_int);
    return prior;
}

int CTY_open_file(const char *city_file, int *num_stats)
{
    if (num_stats) *num_stats = 0;
    const char *res = RES_get("city_file");
    const char *name = res && *res ? res : city_file && *city_file ? city_file : "sao.cty";
    if (stricmp(name, "none") == 0) return -1;
    char path[FILE_NAME_LEN];
    if (!FILE_add_path(RES_get("file_path"), name, path)) return -1;
    const int fd = CTY_open(path, 0, 1);
    if (fd < 0) {
        MESS_print(kErr, "CTY_open_file: Database file not found: %s\n", path);
        return -1;
    }
    struct stat sb;
    if (num_stats && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) {
        const long long n = static_cast<long long>(sb.st_size) / kLineBytes;
        *num_stats = static_cast<int>(n < kMaxStations ? n : kMaxStations);
    }
    return fd;
}

int CTY_get(const char *city_file, const char *id, CTY_data *data)
{
    if (!id || !data) return 0;
    int num = 0;
    const int fd = CTY_open_file(city_file, &num);
    if (fd < 0) return 0;
    MESS_print(kProgress, "Searching the city database file for: %s ...\n", id);
    CTY_data city;
    int found = 0;
    while (!found && CTY_read(fd, &city) > 0) {
        char wmo[16];
        std::snprintf(wmo, sizeof wmo, "%05d", city.wmo);
        found = stricmp(city.id, id) == 0 || stricmp(city.name, id) == 0 || stricmp(wmo, id) == 0;
    }
    CTY_close(fd);
    if (found) *data = city;
    return found;
}

int CTY_get_loc(const char *city_file, const char *id, float *lat, float *lon)
{
    CTY_data city;
    if (!CTY_get(city_file, id, &city)) return 0;
    if (lat) *lat = city.lat;
    if (lon) *lon = city.lon;
    return 1;
}

void CTY_reset_reader()
{
    st.file.reset();
    st.type = 1;
}
