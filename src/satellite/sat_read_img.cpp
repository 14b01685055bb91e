// Package image files in the older text-headed layout: a "ZEVIMG" line with
// option letters, the date label, the description, the domain (a domain
// text, or a projection word with its numbers), an optional 1024-byte block
// and the pixels, one byte each, top row first.
//
// The compressed body of this layout is passed over, not decoded.  Sizes
// are checked before the pixel buffer is made, and pixels a short file does
// not hold are 0.
#include "satellite/sat_read.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/region.h"
#include "core/string.h"
#include "core/tools.h"
#include "graphics/img_tool.h"

namespace {

constexpr M_type kWarn = 192;
constexpr M_type kInflate = 0x40000000;
constexpr int kLine = 161;          // line buffer of fgetline
constexpr long kVBlock = 1024;      // block after the header of 'V' files
constexpr size_t kBlock = 10000;    // read size over a compressed body

struct Options {
    bool v4 = false;          // '4': the domain is a domain text
    bool compressed = false;  // '*'
    bool z = false;           // 'Z': recorded only
    bool vblock = false;      // 'V'
};

// Projection words of the older header.
struct ProjWord {
    const char *word;
    int letters;   // letters compared
    int proj;
};
constexpr ProjWord kWords[] = {{"LL", 2, 2}, {"PS", 2, 1}, {"SAT", 3, 9}};

void copy_text(char *dst, size_t room, const char *src)
{
    const size_t n = strnlen(src, room - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Passes over the rest of the numbers' line up to and including its
// newline, so that pixel bytes that look like white space stay pixels.
void end_line(FILE *f)
{
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        if (c != ' ' && c != '\t' && c != '\r') {
            std::ungetc(c, f);
            return;
        }
    }
}

// The domain of the projection-word header; nx and ny of the image.
bool read_proj_word(FILE *f, Domain *d, int *nx, int *ny)
{
    char word[64] = "";
    if (std::fscanf(f, "%63s", word) != 1) return false;
    for (const ProjWord &w : kWords) {
        if (strnicmp(word, w.word, w.letters) != 0) continue;
        d->proj = w.proj;
        if (word[w.letters] == ':') {
            float lon = 0;
            if (std::sscanf(word + w.letters + 1, "%f", &lon) == 1) d->plon = lon;
        }
        if (std::fscanf(f, "%f %f %f %f %d %d", &d->clat, &d->clon, &d->dx, &d->dy, nx, ny) != 6) return false;
        d->nx = *nx;
        d->ny = *ny;
        end_line(f);
        return true;
    }
    if (strnicmp(word, "NONE", 4) == 0) {
        if (std::fscanf(f, "%d %d", nx, ny) != 2) return false;
    } else {
        if (std::sscanf(word, "%d", nx) != 1 || std::fscanf(f, "%d", ny) != 1) return false;
    }
    end_line(f);
    return true;
}

}  // namespace

int SAT_read(FILE *file, IMG_report *report)
{
    if (!file || !report) return -1;
    std::rewind(file);
    IMG_init(report);

    char line[kLine] = "";
    if (fgetline(file, line) == EOF || std::strncmp(line, "ZEVIMG", 6) != 0) {
        MESS_print(kWarn, "SAT_read: Invalid image type\n");
        return -1;
    }
    Options opt;
    for (const char *p = line + 6; *p; ++p) {
        if (*p == '4') opt.v4 = true;
        if (*p == '*') opt.compressed = true;
        if (*p == 'Z') opt.z = true;
        if (*p == 'V') opt.vblock = true;
    }

    report->source = 1;
    DOM_init(&report->domain);
    if (fgetline(file, line) != EOF) copy_text(report->datim, sizeof report->datim, line);
    line[0] = '\0';
    if (fgetline(file, line) != EOF) copy_text(report->info, sizeof report->info, line);

    int nx = 0, ny = 0;
    bool ok;
    if (opt.v4) {
        line[0] = '\0';
        ok = fgetline(file, line) != EOF;
        std::fgetc(file);   // the newline ending the domain text
        if (ok) DOM_decode(line, &report->domain);
        nx = report->domain.nx;
        ny = report->domain.ny;
    } else {
        ok = read_proj_word(file, &report->domain, &nx, &ny);
    }
    IMG_check_domain(report, "SAT_read");
    const int64_t count = int64_t(nx) * ny;
    if (!ok || nx <= 0 || ny <= 0 || count > INT32_MAX) {
        MESS_print(kWarn, "SAT_read: Invalid image size %dx%d\n", nx, ny);
        return -1;
    }
    report->depth = report->bits_pixel = 8;

    if (opt.vblock) std::fseek(file, kVBlock, SEEK_CUR);

    if (SAT_image_alloc(report, nx, ny, nx) < 0) return -1;
    unsigned char *data = report->data;
    if (!opt.compressed) {
        std::fread(data, 1, static_cast<size_t>(count), file);
        return 0;
    }
    // The compressed body is read to its end without storing pixels:
    // "Inflate+ <bytes of the block> = <bytes so far> <block> = <pixels
    // wanted> <pixels stored>".
    unsigned char buf[kBlock];
    size_t got, total = 0;
    int block = 0;
    while ((got = std::fread(buf, 1, sizeof buf, file)) > 0) {
        total += got;
        MESS_print(kInflate, "Inflate+ %d = %d %d = %d %d\n", static_cast<int>(got), static_cast<int>(total), block++,
                   static_cast<int>(count), 0);
    }
    return 0;
}
