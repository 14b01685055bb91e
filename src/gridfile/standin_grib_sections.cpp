// Stand-in for the GRIB edition 2 section decoders until they land: the
// section bodies are passed over without decoding; the section headers are
// read, so that the fields of a message can be walked.
#include <cstdio>
#include <cstring>

#include "gridfile/grib_intern.h"

namespace {

struct Sections {
    int sect = 0;       // number of the current section, -1 for the end section
    long length = 0;    // length of the current section, header included
};
Sections sections;

FILE *stream(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    return gf ? gf->file : nullptr;
}

constexpr int kHeader = 5;

}  // namespace

int GRIB_read_section(int grd_fd)
{
    FILE *f = stream(grd_fd);
    unsigned char h[kHeader];
    const size_t n = f ? std::fread(h, 1, kHeader, f) : 0;
    sections.length = 0;
    if (n >= 4 && std::memcmp(h, "7777", 4) == 0) {
        sections.sect = -1;
        return 0;
    }
    if (n < kHeader) {
        sections.sect = 99;
        return 0;
    }
    sections.length = static_cast<long>(GRIB_be32(h));
    sections.sect = h[4];
    return sections.sect <= 8 ? 1 : 0;
}
int GRIB_get_sect() { return sections.sect; }
int GRIB_skip_section(int grd_fd)
{
    FILE *f = stream(grd_fd);
    if (f && sections.length > kHeader) std::fseek(f, sections.length - kHeader, SEEK_CUR);
    return 1;
}

int GRIB_IDS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_GDS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_PDS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_DRS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_BMS(int grd_fd)
{
    GRIB_skip_section(grd_fd);
    return 0;
}
int GRIB_DS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
