// GRIB edition 2 section walk: identification, multi-field messages read
// field by field, sections that lie about their length, long sections and
// files cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grib2_fixture.h"

using namespace gridfix;
using namespace g2;

namespace {

const std::string kData = ZEV_SHARED_DATA "/grib2/";
const std::string kJma = kData + "Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin";
const std::string kGfs = kData + "gfs.t12z.pgrbf120.2p5deg.grib2";
const std::string kNam = kData + "nam.t00z.awp21100.tm00.grib2";

class Grib2Sections : public Grib2Test {};

// One field: the identification gives centre and reference time (seconds
// dropped), the message ends with its end section.
TEST_F(Grib2Sections, OneFieldMessage)
{
    Grid g;
    g.r.date.sec = 99;
    const std::string m = message({ids(54), latlon(4, 3, 40, 0, 38, 3), Section(2, 40)});
    // A local section (2) is passed over by its length.
    const std::string whole = message({ids(54), Section(2, 1500), latlon(4, 3, 40, 0, 38, 3), product(0),
                                       data_rep(12), bitmap(), data()});
    ASSERT_EQ(read(whole, g, 0, 0), 0);
    EXPECT_EQ(g.r.version, 2);
    EXPECT_EQ(g.r.source, 54);
    EXPECT_EQ(g.r.date.year, 2024);
    EXPECT_EQ(g.r.date.month, 3);
    EXPECT_EQ(g.r.date.day, 15);
    EXPECT_EQ(g.r.date.hour, 12);
    EXPECT_EQ(g.r.date.min, 30);
    EXPECT_EQ(g.r.date.sec, 0);
    EXPECT_EQ(GRIB_get_sect(), GRIB2_SECT_END);
    // Without a data section the message has no field.
    messages().clear();
    EXPECT_EQ(read(m, g), 1);
    EXPECT_EQ(all_messages(), "No product found\n");
}

// Two fields sharing one grid: the second record resumes at the second
// product section and keeps the first field's reference time and grid.
TEST_F(Grib2Sections, FieldsOfOneMessageShareItsSections)
{
    Section second = product(0);
    second.u8(11, 2).u32(19, 12);   // potential temperature, hour 12
    const std::string m = message({ids(), latlon(4, 3, 40, 0, 38, 3), product(0), data_rep(), bitmap(), data(),
                                   second, data_rep(), bitmap(), data()}) +
                          message({ids(8), latlon(2, 2, 10, 10, 11, 11), product(0), data_rep(), data()});
    const int fd = open(write("two.grb2", m));
    Grid g;
    std::vector<long> at;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        at.push_back(GRD_get_pos(fd));
        EXPECT_EQ(g.r.source, n < 2 ? 7 : 8);
        EXPECT_EQ(g.r.date.hour, 12);
        EXPECT_EQ(g.r.domain.nx, n < 2 ? 4 : 2);
        EXPECT_EQ(g.r.var, n == 1 ? 13 : 11);
        EXPECT_EQ(g.r.time, n == 1 ? 12 : 6);
    }
    // The second field starts at its product section's header.
    EXPECT_EQ(at[1], 16 + 21 + 72 + 34 + 21 + 6 + 12);
    int num = 3;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), -1);
    // Reading the second field again after the third starts over; a
    // fresh report gets the grid of the field's message.
    num = 1;
    Grid h;
    ASSERT_EQ(GRD_read(fd, &h.r, 1, &num), 0);
    EXPECT_EQ(h.r.time, 12);
    EXPECT_EQ(h.r.domain.nx, 4);
    EXPECT_EQ(h.r.type, 4000010);
    GRD_close(fd);
}

// Section lengths that cannot be right are reported and end the read:
// below the header (which would step back onto it for ever) or past the
// message's end (which would take the next message for this section).
TEST_F(Grib2Sections, ImpossibleSectionLengthsEndTheRead)
{
    const std::string good = message({ids(), latlon(4, 3, 40, 0, 38, 3), product(0), data_rep(12), data()});
    struct Case {
        const char *name;
        unsigned long length;
        int claimed;
    } cases[] = {{"zero", 0, 0}, {"three", 3, 3}, {"past the end", 500, 500}, {"huge", 0xFFFFFFF0UL, -16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int which : {0, 3}) {
            messages().clear();
            // The identification, or the product section after the grid.
            Section bad = which == 0 ? ids() : product(0);
            bad.claim(c.length);
            const std::string m = which == 0 ? message({bad, latlon(4, 3, 40, 0, 38, 3), product(0), data()})
                                             : message({ids(), latlon(4, 3, 40, 0, 38, 3), bad, data()});
            Grid g;
            EXPECT_EQ(read(m + good, g), -1);
            EXPECT_NE(all_messages().find("GRIB_read_section: Invalid section length: " + std::to_string(c.claimed) +
                                          "\n"),
                      std::string::npos)
                << all_messages();
        }
    }
    // A message may claim a vast length (2^40 octets here): a section
    // length above 2^31 is refused all the same, not read as negative.
    for (int which : {3, 7}) {
        SCOPED_TRACE(which);
        messages().clear();
        Section bad = which == 3 ? latlon(4, 3, 40, 0, 38, 3) : data();
        bad.claim(0xFFFFFFF0UL);
        const std::string m = claim_total(which == 3 ? message({ids(), bad, product(0), data_rep(), data()})
                                                     : message({ids(), latlon(4, 3, 40, 0, 38, 3), product(0), data_rep(), bad}),
                                          1ULL << 40);
        Grid g;
        EXPECT_NE(read(m, g, 0, 0), 0);
        EXPECT_NE(all_messages().find("GRIB_read_section: Invalid section length: -16\n"), std::string::npos)
            << all_messages();
    }
    // The message after a refused one is still read.
    const std::string bad = message({ids(), Section(2, 6).claim(2), product(0), data()});
    const int fd = open(write("next.grb2", bad + good));
    Grid g;
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), -1);
    num = 1;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.domain.nx, 4);
    GRD_close(fd);
}

// A section longer than the 1000-octet buffer keeps its octet numbering:
// a quasi-regular grid of 700 rows listed in two octets each.
TEST_F(Grib2Sections, LongSectionsAreHeldWhole)
{
    const int rows = 700;
    Section gds(3, 72 + 2 * rows);
    gds.u32(7, 20 * rows + rows * (rows - 1) / 2).u16(13, 0).u32(31, 0xFFFFFFFFUL).u32(35, rows).deg(47, 90).deg(51, 0).deg(56, -90).deg(60, 359);
    gds.u8(11, 2);
    for (int i = 0; i < rows; ++i) gds.u16(73 + 2 * i, static_cast<unsigned>(20 + i));
    Grid g;
    ASSERT_EQ(read(message({ids(), gds, product(0), data_rep(), data()}), g), 0);
    EXPECT_EQ(g.r.domain.nx, 20 + rows - 1);
    ASSERT_EQ(GRIB2_st().thin_ptr.size(), static_cast<size_t>(rows));
    EXPECT_EQ(GRIB2_st().thin_ptr[0], 20);
    EXPECT_EQ(GRIB2_st().thin_ptr[rows - 1], 20 + rows - 1);
}

// A body shorter than its length says (the file ends inside it) is not
// decoded from what an earlier section left in the buffer.
TEST_F(Grib2Sections, ShortBodyIsUnreadable)
{
    const SettledFiles settled;
    Grid g;
    ASSERT_EQ(read(message({ids(), latlon(4, 3, 40, 0, 38, 3), product(0), data_rep(), data()}), g), 0);
    ASSERT_EQ(g.r.domain.nx, 4);
    // The second file ends inside its grid section.
    const std::string cut = message({ids(9), latlon(8, 6, 40, 0, 38, 3), product(0), data()}).substr(0, 16 + 21 + 40);
    messages().clear();
    Grid h;
    EXPECT_EQ(read(cut, h), -1);
    EXPECT_EQ(h.r.domain.nx, -9999);
    EXPECT_NE(all_messages().find("GRIB_read_section: Message cut short\n"), std::string::npos) << all_messages();
}

// The nowcast's one message holds 7 fields, each with its own forecast
// time (minutes 0 to 60, grib_ls -p forecastTime: whole hours in the time
// code, the minutes in the date it counts from); the
// GFS file 343 fields in 307 messages (grib_count: 307, grib_ls with
// multi-field support: 343).
TEST_F(Grib2Sections, RealMultiFieldFiles)
{
    NEED(kJma);
    const int fd = open(kJma);
    Grid g;
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        EXPECT_EQ(g.r.time, n == 6 ? 1 : 0);
        EXPECT_EQ(g.r.source, 34);
        EXPECT_EQ(g.r.date.hour, 2);
        EXPECT_EQ(g.r.date.min, n == 6 ? 0 : 10 * n);
    }
    int num = 7;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), -1);
    GRD_close(fd);
    EXPECT_EQ(walk(kGfs), 343);
    EXPECT_EQ(walk(kNam), 181);
}

// Copies of every real file cut at many points: every walk ends with a
// failure, never a crash or a hang, and reads no more records than the
// whole file.
TEST_F(Grib2Sections, TruncatedFilesFailCleanly)
{
    NEED(kJma);
    for (const fs::directory_entry &e : fs::directory_iterator(kData)) {
        const std::string file = e.path().string();
        if (e.path().extension() == ".xz") continue;
        SCOPED_TRACE(file);
        const std::string bytes = slurp(file);
        const int whole = walk(file);
        for (size_t cut : {size_t{20}, size_t{40}, size_t{100}, size_t{150}, bytes.size() / 3, bytes.size() / 2,
                           bytes.size() - 5}) {
            SCOPED_TRACE(cut);
            const std::string p = write("cut.grb2", bytes.substr(0, cut));
            EXPECT_LE(walk(p), whole);
            EXPECT_LE(walk(p, 0), whole);
        }
    }
}

}  // namespace
