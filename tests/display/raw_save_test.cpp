// The per-date point-data writer of station plots: the header and field
// list from the variable table, records written piece by piece and read
// back by field name, the writer without a file, a file that may not be
// replaced, and the value strings of stations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zevcty.h"
#include "zevraw.h"
#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "maps/maptran.h"

namespace fs = std::filesystem;

namespace {
// The list is a function-local static, so it is built on first use and then lives for the whole
// run. SetUp has to empty it, or a test would see the messages of the one before.
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

// Each test gets its own directory, naming table, two-variable table and map domain. The library
// keeps its state between calls, so SetUp resets it before use and TearDown puts it back.
class RawSave : public ::testing::Test {
protected:
    fs::path dir;
    // The hour, day, month and year here reappear as 24061512 in out(), so the two must change
    // together.
    Date date{2024, 6, 15, MISSING, MISSING, 12, 0, 0};
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        MAP_reset_state();
        RAW_writer_reset();
        RAW_plot_reset();
        // Closes every slot, because a test that stops at a failed ASSERT leaves its file open for
        // the next one.
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set(FLAG_FILE_PARAM, MISSING);
        FLAG_set_batch(1);
        messages().clear();
        MESS_set_writer(capture);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/raw_saveXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The pattern gives the output name: variable T and the fixture's date make
        // obs_T_24061512. The temporary stream closes at the end of the statement, so the table is
        // on disk before anything reads it.
        std::ofstream(dir / "name_conv") << "obs obs_%v_%y%m%d%h - 0\n";
        RES_put("name_conv", (dir / "name_conv").c_str());
        RES_put("file_path", dir.c_str());
        RES_put("raw_path", dir.c_str());
        FILE_set_name("obs");
        VAR_reset();
        VAR_init();
        // T and TD become variables 0 and 1. Header, field count and the order of values in
        // station() all follow this order.
        ASSERT_EQ(VAR_setup(nullptr, "T[:value:%4.1f],TD[:value:%3.0f]"), 1);
        Domain d;
        DOM_init(&d);
        d.proj = 2;
        d.plat = d.plon = 0;
        d.clat = 40;
        d.clon = -100;
        d.nx = 21;
        d.ny = 11;
        d.dx = d.dy = 1;
        // station() turns latitude and longitude into map positions with MAP_tran, so a domain
        // must be set before any record is written.
        MAP_domain(&d);
    }
    void TearDown() override
    {
        RAW_writer_reset();
        VAR_reset();
        VAR_init();
        FLAG_set_batch(0);
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        // With an error code remove_all reports a failure instead of throwing, so a failed cleanup
        // cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string out() const { return (dir / "obs_T_24061512").string(); }
    std::string slurp() const
    {
        std::ifstream in(out());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Builds the label expected in the header from the variable table itself. Blanks become
    // underscores, which keeps the label a single word in the field list.
    static std::string label(int ind)
    {
        char text[512] = "";
        VAR_make_var_form_datatype(ind, text);
        std::string s = text;
        for (char &c : s)
            if (c == ' ') c = '_';
        return s;
    }
    // Makes a data item of two values with only the first one set; the second is missing.
    static RAW_data value(float v)
    {
        RAW_data d;
        const float vals[2] = {v, MISSING_F};
        RAW_set(&d, 0, 0, 2, "", "", vals);
        return d;
    }
    // Writes station `id` at (lat, lon) with the values t and td.
    static void station(const char *id, float lat, float lon, float t, float td)
    {
        CTY_locate loc{};
        std::strcpy(loc.id, id);
        MAP_tran(lat, lon, &loc.x, &loc.y);
        // The order of calls makes the record: the station first, then one value per field in
        // table order, then the end.
        EXPECT_EQ(RAW_save_station(&loc), 0);
        RAW_data a = value(t), b = value(td);
        EXPECT_EQ(RAW_save_data(&a), 0);
        EXPECT_EQ(RAW_save_data(&b), 0);
        EXPECT_EQ(RAW_save_end(), 0);
    }
};

TEST_F(RawSave, FieldsFromTheVariableTableReadBackByName)
{
    // Only variables with flag 0 or 1 become fields, so the count of 2 expected from the open
    // depends on these flags.
    ASSERT_EQ(VAR_get_flag(0), 0);
    ASSERT_EQ(VAR_get_flag(1), 0);
    EXPECT_EQ(RAW_date_open(&date), 2);
    EXPECT_NE(std::find(messages().begin(), messages().end(),
                        std::pair<M_type, std::string>{0xF00, "Opening raw file: " + out() + "\n"}),
              messages().end());
    // Called again while the file is open: kept, nothing written into it.
    EXPECT_EQ(RAW_date_open(&date), 2);
    station("K1", 40, -100, 21.5f, 15);
    // The missing TD checks that a gap survives the round trip and comes back as MISSING_F, not as
    // a number.
    station("K2", 41.25f, -101.5f, -3, MISSING_F);
    EXPECT_EQ(RAW_close_file(), 0);

    char datim[64] = "";
    DATE_make_label(&date, datim);
    const std::string head = "ZEVRAW\n" + std::string(datim) + "\n!" + label(0) + "\nid lat lon\n" + "T:" +
                             label(0) + ":value:%4.1f\nTD:" + label(1) + ":value:%3.0f\n$\n";
    // Only the header is compared as text. The records are checked through the reader, so their
    // exact spacing is left open.
    const std::string text = slurp();
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The search starts at 1 to pass the header at offset 0. A second match would mean that the
    // repeated open wrote the header again.
    EXPECT_EQ(text.find("ZEVRAW", 1), std::string::npos);

    for (const char *field : {"T", "TD"}) {
        SCOPED_TRACE(field);
        RAW_selection sel;
        // The suffix after the dash picks the field, so value[0] holds T in the first pass and TD
        // in the second.
        const int fd = RAW_file_open((out() + "-" + field).c_str(), &sel, nullptr, 0);
        ASSERT_GE(fd, 0);
        RAW_info info{};
        RAW_getinfo(fd, &info);
        EXPECT_STREQ(info.datim, datim);
        RAW_report rep{};
        ASSERT_EQ(RAW_read(fd, &rep, sel, 0), 0);
        EXPECT_STREQ(rep.id, "K1");
        EXPECT_FLOAT_EQ(rep.lat, 40);
        EXPECT_FLOAT_EQ(rep.lon, -100);
        // strcmp is nonzero for TD, so TD expects 15 and T expects 21.5.
        EXPECT_FLOAT_EQ(rep.value[0], std::strcmp(field, "T") ? 15 : 21.5f);
        ASSERT_EQ(RAW_read(fd, &rep, sel, 1), 0);
        EXPECT_STREQ(rep.id, "K2");
        EXPECT_FLOAT_EQ(rep.lat, 41.25f);
        EXPECT_FLOAT_EQ(rep.value[0], std::strcmp(field, "T") ? MISSING_F : -3);
        EXPECT_EQ(RAW_read(fd, &rep, sel, 2), -1);
        RAW_close(fd);
    }

    // Without a file every writing call refuses; the next open starts a
    // new file.
    RAW_data a = value(1);
    CTY_locate loc{};
    EXPECT_EQ(RAW_save_data(&a), -1);
    EXPECT_EQ(RAW_save_station(&loc), -1);
    EXPECT_EQ(RAW_save_end(), -1);
    EXPECT_EQ(RAW_close_file(), -1);
    // The old file has to go first: an open refuses to replace an existing one, as
    // FileThatMayNotBeReplaced shows.
    fs::remove(out());
    EXPECT_EQ(RAW_date_open(&date), 2);
    EXPECT_TRUE(fs::exists(out()));
}

TEST_F(RawSave, OnlyPlainVariablesBecomeFields)
{
    VAR_reset();
    VAR_init();
    ASSERT_EQ(VAR_setup(nullptr, "T,dir(u,v),TD"), 1);
    int plain = 0;
    for (int i = 0; i < VAR_get_num(); ++i) plain += VAR_get_flag(i) == 0 || VAR_get_flag(i) == 1;
    // Makes sure the table holds at least one variable that is not plain; without it the test
    // would pass with nothing to leave out.
    ASSERT_LT(plain, VAR_get_num());
    EXPECT_EQ(RAW_date_open(&date), plain);
    RAW_close_file();
    const std::string text = slurp();
    for (int i = 0; i < VAR_get_num(); ++i) {
        // The newline before and the colon after the name keep T from matching the line of TD.
        const bool field = text.find("\n" + std::string(VAR_get_name(i)) + ":") != std::string::npos;
        EXPECT_EQ(field, VAR_get_flag(i) == 0 || VAR_get_flag(i) == 1) << VAR_get_name(i);
    }
}

TEST_F(RawSave, FileThatMayNotBeReplaced)
{
    // The file already has the name the writer will choose, and its content shows at the end
    // whether anything touched it.
    std::ofstream(out()) << "keep\n";
    EXPECT_EQ(RAW_date_open(&date), 0);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(),
              (std::pair<M_type, std::string>{64, "RAW_date_open: Unable to overwrite raw file: " + out() + "\n"}));
    CTY_locate loc{};
    RAW_data a = value(1);
    EXPECT_EQ(RAW_save_station(&loc), -1);
    EXPECT_EQ(RAW_save_data(&a), -1);
    EXPECT_EQ(RAW_save_end(), -1);
    EXPECT_EQ(RAW_close_file(), -1);
    EXPECT_EQ(slurp(), "keep\n");

    // A directory that cannot be made (a plain file stands in its way):
    // the file cannot be created.
    std::ofstream(dir / "blocker") << "x\n";
    // The path runs through a plain file, so creating the directory fails whatever rights the user
    // has.
    RES_put("raw_path", (dir / "blocker" / "sub").c_str());
    messages().clear();
    EXPECT_EQ(RAW_date_open(&date), 0);
    ASSERT_FALSE(messages().empty());
    // rfind with position 0 tests for a prefix only; the path that follows is not compared.
    EXPECT_EQ(messages().back().second.rfind("RAW_date_open: Unable to create raw file: ", 0), 0u);
    EXPECT_EQ(RAW_save_end(), -1);
}

TEST_F(RawSave, ValueStrings)
{
    VAR_data t{}, td{}, group{};
    VAR_data_init(&t);
    VAR_data_init(&td);
    VAR_data_init(&group);
    std::strcpy(t.name, "T");
    std::strcpy(td.name, "TD");
    std::strcpy(group.name, "g");
    group.flag = 5;
    // The buffer carries over from call to call, so each expected text below depends on the calls
    // before it.
    char buf[RAW_VAR_STRING_LEN] = "";
    RAW_data a = value(21), b = value(15), c = value(22);
    EXPECT_EQ(RAW_set_var_string(&t, &a, buf), 0);
    EXPECT_STREQ(buf, "T=21 ");
    RAW_set_var_string(&td, &b, buf);
    EXPECT_STREQ(buf, "T=21 TD=15 ");
    RAW_set_var_string(&group, &b, buf);  // a group adds nothing to a text
    EXPECT_STREQ(buf, "T=21 TD=15 ");
    RAW_set_var_string(&t, &c, buf);  // the first variable again: a new station
    EXPECT_STREQ(buf, "T=22 ");
    // In an emptied buffer the group does add its value, as the bare number without a name.
    buf[0] = '\0';
    RAW_set_var_string(&group, &b, buf);
    EXPECT_STREQ(buf, "15");

    // A text of 110 characters is replaced by the next value's text alone.
    std::string full(110, 'x');
    std::strcpy(buf, full.c_str());
    RAW_set_var_string(&td, &b, buf);
    EXPECT_STREQ(buf, "15");
    // One character less is still below the limit, so the text is appended: 109 plus the 6 of
    // "TD=15 " gives 115.
    std::strcpy(buf, std::string(109, 'x').c_str());
    RAW_set_var_string(&td, &b, buf);
    EXPECT_EQ(std::string(buf), std::string(109, 'x') + "TD=15 ");

    // A small buffer is never overrun.
    char small[8] = "";
    RAW_set_var_string(&t, &a, small, sizeof small);
    // "T=21 " takes 5 of the 8 bytes and the terminator 1, which leaves room for just the two
    // letters "TD".
    RAW_set_var_string(&td, &b, small, sizeof small);
    EXPECT_STREQ(small, "T=21 TD");
    EXPECT_EQ(RAW_set_var_string(&t, &a, nullptr), 0);
}
}  // namespace
