// GRIB files through the grid-file interface: one record per field, found
// by walking the products (and the fields of edition 2 messages) or through
// an index file of product offsets and descriptions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "gridfile/grd_format.h"
#include "gridfile/grib.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr size_t kDescMax = 128;     // description characters kept per index line
constexpr int kEndSect = -1;         // GRIB_get_sect of the end section
constexpr int kSectHeader = 5;

struct Walk {
    int cont = 0;    // the next record is a further field of the current message
    int pcont = 0;   // cont when the current field's reading began
    std::string desc;  // description of the current index line
    // Sections of the edition 2 message being walked that its later fields
    // may share: identification, grid, and a bitmap that indicator 254
    // reuses.
    bool ident = false, grid = false, bitmap = false;
};
Walk walk;

constexpr int kBitmapReuse = 254;     // bitmap indicator: the message's earlier bitmap
constexpr int kBitmapNone = 255;

// The sections an edition 2 field has of its own, noted while its message
// is walked.  Every field decodes with its own product, data representation
// and bitmap sections and with the identification and grid of its message:
// nothing of another message's decoding is taken for it.
struct FieldSections {
    bool product = false, repr = false, bms = false;
    bool reuse_lost = false;          // indicator 254 without a bitmap of the message

    // Starts a field; at a message's first field also the message.
    explicit FieldSections(bool continued)
    {
        if (!continued) walk.ident = walk.grid = walk.bitmap = false;
    }
    // Notes section `sect` once its decoder gave `res` (1 read).
    void note(int sect, int res)
    {
        switch (sect) {
        case 1: walk.ident = res >= 1; break;
        case 3: walk.grid = res >= 1; break;
        case 4: product = res >= 1; break;
        case 5: repr = res >= 1; break;
        case 6: {
            bms = true;
            const int indicator = GRIB_get_slen() > kSectHeader ? GRIB2_octet(6) : kBitmapNone;
            if (indicator == kBitmapReuse) reuse_lost = !walk.bitmap;
            else walk.bitmap = indicator != kBitmapNone;
            break;
        }
        default: break;
        }
    }
    // The first section the field lacks (1 to 5), or 0.  A field without
    // a bitmap section has no bitmap: none of an earlier field is kept.
    int missing() const
    {
        if (!walk.ident) return 1;
        if (!walk.grid) return 3;
        if (!product) return 4;
        if (!repr) return 5;
        return 0;
    }
    // At the field's data section: drops the bitmap of an earlier field
    // when the field has no bitmap section.
    void data_section()
    {
        if (bms) return;
        GRIB_bitmap_release();
        walk.bitmap = false;
    }
};

// Reads the next index line: its offset and description (whole lines are
// read; the description is cut to 128 characters).  false at the end or on
// a line without an offset.
bool index_line(FILE *h, long *offset)
{
    std::string line;
    int c;
    while ((c = std::getc(h)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return false;
    long off = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%ld%n", &off, &used) != 1) return false;
    size_t start = static_cast<size_t>(used);
    if (start < line.size() && line[start] == ' ') ++start;
    walk.desc = line.substr(start, kDescMax);
    *offset = off;
    // An index line names a product: its reading begins with the wrapper.
    walk.cont = walk.pcont = 0;
    return true;
}

// Seeks the GRIB stream to an index offset; false for one that lies outside
// the file.
bool seek_offset(FILE *f, long offset)
{
    if (offset < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    if (offset >= size) return false;
    return std::fseek(f, offset, SEEK_SET) == 0;
}

// Section number read after a data section: a further field of the message
// begins with it (cont 1, new_pos its header), or the message is done.
void continuation(FILE *f, int sect)
{
    GRD_layer_pos &pos = GRD_positions();
    walk.cont = 1;
    if (sect == kEndSect) {
        pos.new_pos = std::ftell(f);
        walk.cont = 0;
    } else if (sect < 0 || sect > 7) {
        walk.cont = 0;
    } else {
        pos.new_pos = std::ftell(f) - kSectHeader;
    }
}

// Passes the sections of one edition 2 field, keeping what the sections
// before its data say.
void skip_field(int grd_fd, FILE *f)
{
    FieldSections own(walk.cont != 0);
    walk.pcont = walk.cont;
    bool found = false;
    for (;;) {
        const int r = GRIB_read_section(grd_fd);
        const int sect = GRIB_get_sect();
        walk.cont = 0;
        if (found) {
            GRD_positions().new_pos = std::ftell(f);
            continuation(f, sect);
            if (walk.cont) std::fseek(f, GRD_positions().new_pos, SEEK_SET);
            return;
        }
        if (r != 1) return;
        GRD_report scratch{};
        int res = 1;
        switch (sect) {
        case 1: res = GRIB_IDS(grd_fd, &scratch); break;
        case 3: res = GRIB_GDS(grd_fd, &scratch); break;
        case 6: GRIB_BMS(grd_fd); break;
        case 7:
            own.data_section();
            GRIB_skip_section(grd_fd);
            found = true;
            break;
        default: GRIB_skip_section(grd_fd); break;
        }
        own.note(sect, res);
        std::free(scratch.grid);
    }
}

// Moves past one record without an index file; false when the products end.
bool skip_record(int grd_fd, FILE *f)
{
    GRD_layer_pos &pos = GRD_positions();
    if (walk.cont) {
        std::fseek(f, pos.new_pos, SEEK_SET);
        pos.cur_pos = pos.new_pos;
        skip_field(grd_fd, f);
        return true;
    }
    const long start = std::ftell(f);
    if (walk.pcont) {
        std::fseek(f, pos.new_pos, SEEK_SET);
        if (GRIB_search(grd_fd) <= 0) return false;
        pos.cur_pos = pos.new_pos;
    } else if (GRIB_header(grd_fd) != 1) {
        return false;
    }
    if (GRIB_get_version() == 2) {
        skip_field(grd_fd, f);
        return true;
    }
    // A next offset not beyond this product would walk the file again.
    const long next = GRIB_next(grd_fd, 0);
    if (next <= start) return false;
    pos.cur_pos = next;
    std::fseek(f, next, SEEK_SET);
    return true;
}

// The header of a record from its index description alone.
int index_header(GRD_file *gf, GRD_report *grd, int rep_type)
{
    std::free(grd->grid);
    GRD_init(grd);
    grd->version = 1;
    grd->source = gf->grid == 10 ? 98 : 7;
    grd->date = gf->date;
    const char *d = walk.desc.c_str();
    bool named = false;
    if (const char *g = std::strstr(d, "/ GRIB")) {
        int edition = 0, used = 0;
        if (std::sscanf(g + 6, "%d %n", &edition, &used) >= 1) {
            const char *p = g + 6 + used;
            char letter;
            int value, n = 0;
            while (std::sscanf(p, "%c%d %n", &letter, &value, &n) == 2 && n > 0) {
                switch (letter) {
                case 'S': grd->source = value; break;
                case 'M': grd->model = value; break;
                case 'G': grd->type = value; break;
                case 'T': grd->time = value; break;
                case 'L': grd->ltype = value; break;
                case 'H': grd->level = value; break;
                case 'V': grd->var = value; break;
                default: break;
                }
                p += n;
                n = 0;
            }
        }
        named = true;
    } else if (const char *s = std::strchr(d, '/')) {
        int v[7];
        const int got = std::sscanf(s + 1, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (got == 6) {
            grd->model = v[0]; grd->type = v[1]; grd->time = v[2];
            grd->ltype = v[3]; grd->level = v[4]; grd->var = v[5];
        } else if (got == 1 &&
                   std::sscanf(s + 1, "%d:%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
            grd->source = v[0]; grd->model = v[1]; grd->type = v[2]; grd->time = v[3];
            grd->ltype = v[4]; grd->level = v[5]; grd->var = v[6];
        }
        named = true;
    }
    if (named) GRIB_units(grd);
    DOM_init(&grd->domain);
    GRIB_set_domain(grd->type, &grd->domain);
    MESS_print(kTrace, "GRIB HDR--%d %d %d %d %d %d\n", grd->model, grd->type, grd->time, grd->ltype,
               grd->level, grd->var);
    if (rep_type == 2) {
        char buf[256] = "";
        VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, buf);
        std::snprintf(grd->info, sizeof grd->info, "%.69s", buf);
        // Forecast labels run to 80 characters plus the model name.
        char label[256] = "";
        DATE_make_label_for_time(grd->time, grd->model, &grd->date, label);
        std::snprintf(grd->datim, sizeof grd->datim, "%.49s", label);
    }
    return 0;
}

// Decodes the edition 2 field at the stream position: 0, 1 for a message
// without a data section, -1 for a refused field.
int decode_ed2(int grd_fd, FILE *f, GRD_report *grd, int rep_type)
{
    FieldSections own(walk.cont != 0);
    walk.pcont = walk.cont;
    bool found = false;
    for (;;) {
        const int r = GRIB_read_section(grd_fd);
        const int sect = GRIB_get_sect();
        MESS_print(kTrace, "SECT: %d %ld\n", sect, std::ftell(f));
        walk.cont = 0;
        if (found) {
            GRD_positions().new_pos = std::ftell(f);
            continuation(f, sect);
            return 0;
        }
        if (r != 1) break;
        int res = 1;
        switch (sect) {
        case 1: res = GRIB_IDS(grd_fd, grd); break;
        case 3: res = GRIB_GDS(grd_fd, grd); break;
        case 4: res = GRIB_PDS(grd_fd, grd); break;
        case 5: res = GRIB_DRS(grd_fd, grd); break;
        // The bitmap is read even for a header, so that a later field that
        // reuses it (indicator 254) finds it.
        case 6: GRIB_BMS(grd_fd); break;
        case 7:
            if (const int lacking = own.missing()) {
                MESS_print(kError, "GRD_read: GRIB field without its own section %d\n", lacking);
                return -1;
            }
            if (own.reuse_lost) {
                MESS_print(kError, "GRD_read: GRIB field reuses a bitmap its message does not hold\n");
                return -1;
            }
            own.data_section();
            if (rep_type == 1) GRIB_skip_section(grd_fd);
            else res = GRIB_DS(grd_fd, grd);
            found = true;
            break;
        default: GRIB_skip_section(grd_fd); break;
        }
        own.note(sect, res);
        // A refused grid or field is not a record that was read.
        if (res < 1) return -1;
    }
    MESS_print(kError, "No product found\n");
    walk.cont = 0;
    return 1;
}

}  // namespace

int GRIB_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    info->grid_type = 0;
    if (GRIB_header(grd_fd) != 1) return -1;
    if (GRIB_get_info(grd_fd, info) != 0) {
        MESS_print(kError, "GRD_getinfo: First GRIB product cut short: %s\n", GRD_slot_name(grd_fd));
        GRD_rewind(grd_fd);
        return -1;
    }
    gf->date = info->date;
    GRD_rewind(grd_fd);
    walk = Walk{};
    GRD_positions() = GRD_layer_pos{};
    return 0;
}

void GRIB_grd_rewind() { walk.cont = walk.pcont = 0; }

int GRIB_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    FILE *f = gf->file;
    FILE *h = gf->hfile;
    if (!f) return -1;
    GRD_layer_pos &pos = GRD_positions();
    const int d = *grdnum;
    long offset = 0;

    // 1. Position by the request.
    if (d < gf->num) {
        if (h) {
            std::rewind(h);
            for (int i = 0; i <= d; ++i)
                if (!index_line(h, &offset)) return -1;
            pos.cur_pos = offset;
            gf->num = d;
        } else {
            GRD_rewind(grd_fd);
            walk.cont = walk.pcont = 0;
        }
        pos.new_pos = -1;
    } else if (d == gf->num + 1) {
        if (h) {
            if (!index_line(h, &offset)) return -1;
            pos.cur_pos = offset;
            MESS_print(kTrace, "GRIB HDR1: %d %s\n", static_cast<int>(offset), walk.desc.c_str());
        } else if (walk.cont) {
            std::fseek(f, pos.new_pos, SEEK_SET);
            pos.cur_pos = pos.new_pos;
        } else if (walk.pcont) {
            std::fseek(f, pos.new_pos, SEEK_SET);
            if (GRIB_search(grd_fd) <= 0) return -1;
            std::fseek(f, pos.new_pos, SEEK_SET);
            pos.cur_pos = pos.new_pos;
        } else {
            const long start = std::ftell(f);
            if (GRIB_header(grd_fd) != 1) return -1;
            // A next offset not beyond this product would walk the file again.
            const long next = GRIB_next(grd_fd, 1);
            if (next <= start) return -1;
            pos.cur_pos = next;
        }
        ++gf->num;
    } else if (d == gf->num) {
        if (h && d == 0) {
            std::rewind(h);
            if (!index_line(h, &offset)) return -1;
            pos.cur_pos = offset;
            MESS_print(kTrace, "GRIB HDR2: %d %s\n", static_cast<int>(offset), walk.desc.c_str());
        }
        walk.cont = walk.pcont;
    }

    // 2. Skip forward to the record asked for.
    while (gf->num < d) {
        if (h) {
            if (!index_line(h, &offset)) return -1;
            pos.cur_pos = offset;
            MESS_print(kTrace, "GRIB HDR3: %d %s\n", static_cast<int>(offset), walk.desc.c_str());
        } else if (!skip_record(grd_fd, f)) {
            return -1;
        }
        ++gf->num;
    }

    // 3. The header from the index description.
    if (h && (rep_type == 1 || rep_type == 2)) return index_header(gf, grd, rep_type);

    // 4. Decode the record at its position.
    if (h && !seek_offset(f, pos.cur_pos)) {
        MESS_print(kError, "GRD_read: Invalid GRIB index offset %ld\n", pos.cur_pos);
        return -1;
    }
    // The record starts here: a further field of a message where its
    // sections begin, else at the product's wrapper.
    pos.cur_pos = std::ftell(f);
    if (!walk.cont && GRIB_header(grd_fd) != 1) return -1;
    grd->datim[0] = '\0';
    grd->info[0] = '\0';
    if (GRIB_get_version() == 2) {
        const int res = decode_ed2(grd_fd, f, grd, rep_type);
        if (res != 0) {
            std::fseek(f, pos.cur_pos, SEEK_SET);
            return res;
        }
    } else {
        if (GRIB_PDB(grd_fd, grd, rep_type) < 1 || GRIB_GDB(grd_fd, grd) < 1) {
            std::fseek(f, pos.cur_pos, SEEK_SET);
            return -1;
        }
        if (rep_type == 1 || rep_type == 2) {
            std::fseek(f, pos.cur_pos, SEEK_SET);
            return 0;
        }
        GRD_code_reset_wind();
        if (GRIB_BMB(grd_fd, grd) < 1 || GRIB_BDB(grd_fd, grd) < 1) {
            std::fseek(f, pos.cur_pos, SEEK_SET);
            return -1;
        }
    }
    std::fseek(f, pos.cur_pos, SEEK_SET);
    *grdnum = gf->num;
    return 0;
}
