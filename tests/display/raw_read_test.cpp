// Point-data files: opening (also by a name with a field and a format),
// header and field list, record layouts, value tokens, positioning, the
// writer, and damaged or foreign input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "zevraw.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace fs = std::filesystem;

namespace {
// The vector is static inside the function, so it outlives a test and collects over the whole
// process. SetUp clears it, and tests that look for a message rely on index 0 being their own
// first one.
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type type, const std::string &text) { messages().push_back({type, text}); }

// Gives a test an empty slot table, an empty folder of its own and a recorder for messages.
// Several tests compare slot numbers or the absence of messages, so both must start from nothing.
class RawRead : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The slots belong to the process and not to the test, and several tests return with a
        // file still open. Without this loop the first RAW_open of the next test could give a slot
        // other than 0.
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        // The process id keeps test programs running at the same time apart. Tests of one process
        // share the name, so TearDown has to empty the folder between them.
        dir = fs::temp_directory_path() / ("raw_read_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        messages().clear();
        MESS_set_writer(capture);
        // Names given without a folder are looked up here. OpeningByName depends on it when it
        // opens "file" and when it expects the folder in the error text.
        RES_put("raw_path", dir.c_str());
        // RecordForms changes this resource and TearDown does not restore it. The "21.500000"
        // expected by HeaderWrittenReadsBack holds only with no plot format in force.
        RES_put("plot_format", "");
    }
    void TearDown() override
    {
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        MESS_set_writer(nullptr);
        fs::remove_all(dir);
    }
    std::string put(const std::string &name, const std::string &text)
    {
        // Binary mode keeps CR and LF as given, which the line-end cases need. The stream is a
        // temporary, so it is closed, and the text is on disk, before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string slurp(const std::string &name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opens a file for reading and reads its header when it has one.
    int open_read(const std::string &path, RAW_info *info = nullptr)
    {
        // Type 0 asks RAW_open to find out the type from the file. The answer comes back in the
        // same variable and decides whether there is a header to read.
        int type = 0;
        const int fd = RAW_open(path.c_str(), 0, &type);
        RAW_info local{};
        if (fd >= 0 && type == RAW_TYPE_ZEVRAW) {
            // The header is read even when the caller passes no place for it, since the field list
            // that later reads go by is part of it. RAW_getinfo gives -1 for a headerless file,
            // hence the test on the type.
            EXPECT_EQ(RAW_getinfo(fd, info ? info : &local), 0);
        }
        return fd;
    }
};

// The third line decides what follows. Without a leading '!' it is a plain description and records
// start on the next line; with one, a field list follows up to a line that begins with '$'.
const std::string plain_header = "ZEVRAW\n12Z 5 MAR 24\nStations\n";
const std::string list_header = "ZEVRAW\n12Z 5 MAR 24\n!Test data\nid lat lon\nT:Temperature:value:%5.1f\n$\n";

TEST_F(RawRead, FieldListGivesLayoutAndFormats)
{
    // The four fields id, lat, lon and T have the positions 0 to 3 and the codes 7 to 10. Code 10
    // and the name "T" therefore select the same field, and position 3 is 10 - 7.
    RAW_info info{};
    const int fd = open_read(put("t.raw", list_header + "KDEN 39.8 -104.7 21\n"), &info);
    ASSERT_EQ(fd, 0);
    EXPECT_STREQ(info.info, "Test data");
    EXPECT_STREQ(info.datim, "12Z 5 MAR 24");
    EXPECT_EQ(info.date.hour, 12);
    EXPECT_EQ(info.date.day, 5);
    EXPECT_EQ(info.num_stat, MISSING);
    EXPECT_EQ(RAW_get_num_field(fd), 4);
    EXPECT_STREQ(RAW_get_field_info(fd, RAW_select("T")), "Temperature");
    // An entry is split at its first two colons only. In "T:Temperature:value:%5.1f" the rest,
    // "value:%5.1f", is the format, with its own colon kept.
    EXPECT_STREQ(RAW_get_field_fmt(fd, RAW_select(RAW_field_code(10))), "value:%5.1f");
    EXPECT_EQ(RAW_get_field_ind(fd, "T"), 3);
    EXPECT_EQ(RAW_get_field_ind(fd, RAW_FIELD_NONE), -1);
    EXPECT_EQ(RAW_get_field_ind(fd, "RH"), -1);
    // This selection stands for a walk over the values and not for one field, so there is no name
    // to return.
    EXPECT_EQ(RAW_get_field_name(fd, RAW_select(RAW_FIELD_EACH)), nullptr);

    RAW_report r{};
    EXPECT_EQ(RAW_read(fd, &r, "T", 0), 0);
    EXPECT_STREQ(r.id, "KDEN");
    EXPECT_FLOAT_EQ(r.lat, 39.8f);
    EXPECT_FLOAT_EQ(r.lon, -104.7f);
    EXPECT_FLOAT_EQ(r.value[0], 21);
    EXPECT_STREQ(r.format, "value:%5.1f");
    // The report is emptied so that the value and format checked next must come from the read by
    // code and not be left from the read by name.
    r = {};
    EXPECT_EQ(RAW_read(fd, &r, RAW_field_code(10), 0), 0);
    EXPECT_FLOAT_EQ(r.value[0], 21);
    EXPECT_STREQ(r.format, "value:%5.1f");
    // A location field can be asked for like any other value; the number then appears in value[0]
    // as well as in lat.
    EXPECT_EQ(RAW_read(fd, &r, "lat", 0), 0);
    EXPECT_FLOAT_EQ(r.value[0], 39.8f);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_ID, 0), 0);
    EXPECT_STREQ(r.data, "KDEN");
    EXPECT_EQ(RAW_read(fd, &r, "T", 1), -1);
}

// Without a field list the line itself shows its layout. The second and third tokens are a
// location when both are plain numbers or '-' and a value follows. "+1" and "1.2.3" do not count
// as plain numbers, so those lines keep three values and no location. In "KDEN - - 21" the dashes
// take up the two places but leave the location missing, and 21 is the one value.
TEST_F(RawRead, RecordLayoutsWithoutFieldList)
{
    struct Case {
        const char *line;
        float lat, lon;
        // A token's format is cut off at the colon, so "x:fmt" is expected here as "x".
        std::vector<std::string> values;  // value by value, data texts
    } cases[] = {
        {"KDEN 39.8 -104.7 21", 39.8f, -104.7f, {"21"}},
        {"KDEN 21 RA", MISSING_F, MISSING_F, {"21", "RA"}},
        {"KDEN - - 21", MISSING_F, MISSING_F, {"21"}},
        {"KDEN\t1e2 -5.E1 x:fmt", 100, -50, {"x"}},
        {"KDEN +1 2 3", MISSING_F, MISSING_F, {"+1", "2", "3"}},
        {"KDEN 1.2.3 2 3", MISSING_F, MISSING_F, {"1.2.3", "2", "3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const int fd = open_read(put("l.raw", plain_header + c.line + "\n"));
        ASSERT_GE(fd, 0);
        RAW_report r{};
        for (const auto &v : c.values) {
            // The record number stays 0 during the loop: 1 means that another value of the same
            // record was delivered. The 0 after the loop says the record is used up, and -1 that
            // there is no further record.
            ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 1);
            EXPECT_STREQ(r.id, "KDEN");
            EXPECT_FLOAT_EQ(r.lat, c.lat);
            EXPECT_FLOAT_EQ(r.lon, c.lon);
            EXPECT_EQ(r.data, v);
        }
        EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 0);
        EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 1), -1);
        RAW_close(fd);
    }
}

TEST_F(RawRead, ValueTokens)
{
    // No records are needed, as RAW_dec_line gets its tokens from the test. The file is open only
    // for the formats in its field list.
    const int fd = open_read(put("v.raw", list_header));
    struct Case {
        int ind;
        const char *token;
        // A lone '-' is a missing value with empty data, though the field's format still applies.
        // Text such as "RA" or "-inf" also has no value but stays in data.
        float v0, v1;
        const char *data, *format;
    } cases[] = {
        {5, "12.5", 12.5f, MISSING_F, "12.5", ""},
        {5, "270,15", 270, 15, "270,15", ""},
        {5, "RA", MISSING_F, MISSING_F, "RA", ""},
        {3, "T=21.5:co=red", 21.5f, MISSING_F, "21.5", "value:%5.1f:co=red"},
        {5, "T=21.5:co=red", 21.5f, MISSING_F, "21.5", "co=red"},
        {3, "-", MISSING_F, MISSING_F, "", "value:%5.1f"},
        {5, "-inf", MISSING_F, MISSING_F, "-inf", ""},
        {5, ".5e1", 5, MISSING_F, ".5e1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        RAW_report r{};
        std::string token = c.token;
        EXPECT_EQ(RAW_dec_line(fd, c.ind, &r, token.c_str()), 0);
        // RAW_dec_line must leave the caller's text as it was, although it splits it into parts.
        EXPECT_EQ(token, c.token);
        EXPECT_FLOAT_EQ(r.value[0], c.v0);
        EXPECT_FLOAT_EQ(r.value[1], c.v1);
        EXPECT_STREQ(r.data, c.data);
        EXPECT_STREQ(r.format, c.format);
    }
}

TEST_F(RawRead, PressureLayoutAndNameSearch)
{
    // With "id pres" there is a single location field. The pressure 850 is delivered in lat, lon
    // stays missing and T moves up to position 2. Anything after '$' on the closing line is
    // ignored.
    const int fd = open_read(put("p.raw", "ZEVRAW\n\n!Sounding\nid pres T:T:value\n$ rest\nS1 850 12 RH=54\n"));
    RAW_report r{};
    ASSERT_EQ(RAW_read(fd, &r, "T", 0), 0);
    EXPECT_FLOAT_EQ(r.lat, 850);
    EXPECT_FLOAT_EQ(r.lon, MISSING_F);
    EXPECT_FLOAT_EQ(r.value[0], 12);
    EXPECT_STREQ(r.format, "value");
    // RH is not in the field list; it is found through the "RH=" in front of the value on the line
    // itself.
    ASSERT_EQ(RAW_read(fd, &r, "RH", 0), 0);
    EXPECT_FLOAT_EQ(r.value[0], 54);
    // A name found neither in the list nor on the line is no error. The record is delivered with a
    // missing value, so a caller cannot tell this case from the return code.
    ASSERT_EQ(RAW_read(fd, &r, "DD", 0), 0);
    EXPECT_FLOAT_EQ(r.value[0], MISSING_F);
    EXPECT_STREQ(r.data, "");
    ASSERT_EQ(RAW_read(fd, &r, RAW_field_code(12), 0), 0);  // beyond the line
    EXPECT_FLOAT_EQ(r.value[0], MISSING_F);
}

// The walk passes over id, lat and lon, and type reports the position of the field delivered: 3
// for a, 4 for b.
TEST_F(RawRead, ValueByValueWithLocationFields)
{
    const int fd = open_read(put("e.raw", "ZEVRAW\n\n!x\nid lat lon a b\n$\nA 1 2 3 4\nB\nC 5 6 7\n"));
    RAW_report r{};
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 1);
    EXPECT_FLOAT_EQ(r.value[0], 3);
    EXPECT_EQ(r.type, 3);
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 1);
    EXPECT_FLOAT_EQ(r.value[0], 4);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 0);
    // A line with only an id: one report without a value, then the end.
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 1), 1);
    EXPECT_STREQ(r.id, "B");
    EXPECT_FLOAT_EQ(r.value[0], MISSING_F);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 1), 0);
    // The line "C 5 6 7" fills id, lat, lon and a, but has nothing for b. It therefore gives the
    // one value 7 and then the end of the record.
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 2), 1);
    EXPECT_STREQ(r.id, "C");
    EXPECT_FLOAT_EQ(r.value[0], 7);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 2), 0);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 3), -1);
}

TEST_F(RawRead, PositioningSkipsAndRestarts)
{
    std::string text = plain_header;
    for (int i = 0; i < 8; ++i) text += "R" + std::to_string(i) + " " + std::to_string(i) + "\n";
    const int fd = open_read(put("n.raw", text));
    RAW_report r{};
    // From R0 a request for 2 skips R1. From R5 a request for 1 goes back to the start of the data
    // and skips R0. The second request for 1 moves on to R2, so a caller that wants the same
    // record again must not simply repeat its number.
    struct Step {
        int num;
        const char *id;
    } steps[] = {{0, "R0"}, {2, "R2"}, {5, "R5"}, {1, "R1"}, {1, "R2"}, {0, "R0"}, {7, "R7"}};
    // Asking for the record last read, or the next one, reads the next line.
    for (const auto &s : steps) {
        ASSERT_EQ(RAW_read(fd, &r, RAW_field_code(10), s.num), 0) << s.num;
        EXPECT_STREQ(r.id, s.id) << s.num;
    }
    // The file holds the records 0 to 7, so 8 is the first number past the end.
    EXPECT_EQ(RAW_read(fd, &r, RAW_field_code(10), 8), -1);
}

TEST_F(RawRead, SlotsAndTypes)
{
    // The full magic word is not required: a first line starting with "ZZZ" is also taken for a
    // file with a header, while "S 1" and an empty file are headerless.
    const std::string z = put("z.raw", "ZZZ not the magic\n\n\nS 1\n");
    const std::string h = put("h.txt", "S 1\n");
    EXPECT_EQ(RAW_chktype(z.c_str()), RAW_TYPE_ZEVRAW);
    EXPECT_EQ(RAW_chktype(h.c_str()), RAW_TYPE_TEXT);
    EXPECT_EQ(RAW_chktype(put("empty", "").c_str()), RAW_TYPE_TEXT);
    EXPECT_EQ(RAW_chktype((dir / "none").c_str()), -1);

    int fds[RAW_MAX_FILES];
    for (int i = 0; i < RAW_MAX_FILES; ++i) {
        int type = 0;
        fds[i] = RAW_open(z.c_str(), 0, &type);
        // Slots are given out from the lowest free one, and an open with the table full fails.
        // Closing slot 2 makes it the next one to be given, as the open after that shows.
        EXPECT_EQ(fds[i], i);
        EXPECT_EQ(type, RAW_TYPE_ZEVRAW);
    }
    int type = 0;
    EXPECT_EQ(RAW_open(z.c_str(), 0, &type), -1);
    RAW_close(fds[2]);
    // The type is both input and output, so it goes back to 0 before each open that is to find the
    // type out.
    type = 0;
    EXPECT_EQ(RAW_open(h.c_str(), 0, &type), 2);
    EXPECT_EQ(type, RAW_TYPE_TEXT);
    RAW_info info{};
    // A headerless file has no header to read or to go back behind, so both calls fail. A file
    // number of -1 is different: it is accepted and does nothing.
    EXPECT_EQ(RAW_getinfo(2, &info), -1);
    EXPECT_EQ(RAW_rewind(2), -1);
    EXPECT_EQ(RAW_getinfo(-1, &info), 0);
    EXPECT_EQ(RAW_close(-1), 0);
    for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);

    // Type 0 for writing, other types, appending to a headerless or missing file.
    type = 0;
    EXPECT_EQ(RAW_open((dir / "w").c_str(), 1, &type), -1);
    type = 7;
    EXPECT_EQ(RAW_open(z.c_str(), 0, &type), -1);
    type = 1;
    EXPECT_EQ(RAW_open(h.c_str(), 2, &type), -1);
    EXPECT_EQ(RAW_open((dir / "none").c_str(), 2, &type), -1);
    EXPECT_EQ(RAW_open(z.c_str(), 3, &type), -1);
    // Slot 0 shows that none of the failed opens before it kept a slot. The modes are 0 to read, 1
    // to write and 2 to append; 3 is refused.
    EXPECT_EQ(RAW_open(z.c_str(), 2, &type), 0);
    type = 0;
    // No file of this name is put in the folder, yet the open succeeds and gives a headerless file
    // in the next free slot.
    EXPECT_EQ(RAW_open("stdn", 0, &type), 1);
    EXPECT_EQ(type, RAW_TYPE_TEXT);
    // RAW_open reports failure by its return value alone. The message for the user comes from
    // RAW_file_open.
    EXPECT_TRUE(messages().empty());
}

// A name may carry a field after '-' and a format after the first ':'. A number n up to 65 becomes
// the code n + 10, so "file-3" gives 13 and "file-65" gives 75; a larger number is taken as a
// field name. The existing file "a-b" is opened whole, its '-' selecting nothing.
TEST_F(RawRead, OpeningByName)
{
    put("file", plain_header + "S 1 2\n");
    put("a-b", "S 1 2\n");
    struct Case {
        const char *name;
        RAW_field_code code;
        const char *field, *format;
    } cases[] = {
        {"file-3:%4.1f", RAW_field_code(13), "", "%4.1f"},
        {"file:cbarb", RAW_FIELD_EACH, "", "cbarb"},
        {"file:value:%5.1f", RAW_FIELD_EACH, "", "value:%5.1f"},
        {"file-T:value", RAW_FIELD_NONE, "T", "value"},
        {"file-65", RAW_field_code(75), "", ""},
        {"file-66", RAW_FIELD_NONE, "66", ""},  // beyond the codes: a name
        {"file-1234567", RAW_FIELD_NONE, "1234567", ""},
        {"a-b", RAW_FIELD_EACH, "", ""},
        {"file", RAW_FIELD_EACH, "", ""},
        // A '-' in a folder of the path is no field selection.
        {"@/sub-dir/file-3:%4.1f", RAW_field_code(13), "", "%4.1f"},
        {"@/sub-dir/file-T", RAW_FIELD_NONE, "T", ""},
        {"@/sub-dir/file", RAW_FIELD_EACH, "", ""},
        {"@/sub-dir/file:a/b", RAW_FIELD_EACH, "", "a/b"},
    };
    std::filesystem::create_directory(dir / "sub-dir");
    put("sub-dir/file", plain_header + "S 1 2\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // '@' stands for the test folder, whose path is known only at run time and so cannot be
        // written in the table.
        const std::string given = c.name[0] == '@' ? dir.string() + (c.name + 1) : c.name;
        const std::string name = given;
        RAW_selection sel;
        // The old text must be replaced even when the name has no format, in which case an empty
        // string is expected.
        std::string format = "old";
        const int fd = RAW_file_open(name.c_str(), &sel, &format, 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(name, given);
        EXPECT_EQ(sel.name, c.field);
        // The code has a meaning only when no field name was found, so it is compared in that case
        // alone.
        if (sel.name.empty()) {
            EXPECT_EQ(sel.code, c.code);
        }
        EXPECT_EQ(format, c.format);
        RAW_close(fd);
    }
    EXPECT_TRUE(messages().empty());

    RAW_selection sel;
    std::string format;
    EXPECT_EQ(RAW_file_open("nofile-3", &sel, &format, 0), -1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, 192u);
    // The message names the file that was tried last: the "-3" is cut off and the folder from
    // "raw_path" is put in front.
    EXPECT_EQ(messages()[0].second, "RAW_file_open: Unable to open file:" + (dir / "nofile").string() + "\n");
}

TEST_F(RawRead, HeaderWrittenReadsBack)
{
    int type = RAW_TYPE_ZEVRAW;
    const std::string path = (dir / "out.raw").string();
    int fd = RAW_open(path.c_str(), 1, &type);
    ASSERT_EQ(fd, 0);
    // Names come first, because the calls below look fields up by name: "T" is found and gives 1,
    // the unknown "XX" gives 0.
    for (auto [code, name] : {std::pair{7, "id"}, {8, "lat"}, {9, "lon"}, {10, "T"}, {11, "RH"}})
        RAW_set_field_name(fd, RAW_select(RAW_field_code(code)), name);
    EXPECT_EQ(RAW_set_field_info(fd, RAW_select("T"), "Air temperature"), 1);
    EXPECT_EQ(RAW_set_field_fmt(fd, RAW_select("T"), "value:%5.1f"), 1);
    EXPECT_EQ(RAW_set_field_info(fd, RAW_select("XX"), "nothing"), 0);
    EXPECT_EQ(RAW_set_field_fmt(fd, RAW_select(RAW_FIELD_EACH), "x"), 0);
    EXPECT_EQ(RAW_get_num_field(fd), 5);
    RAW_info info{};
    std::snprintf(info.datim, sizeof info.datim, "12Z 5 MAR 24");
    std::snprintf(info.info, sizeof info.info, "Surface obs");
    EXPECT_EQ(RAW_putinfo(fd, &info), 0);
    // Blanks separate the entries of a field list, so writing the header turns those inside a
    // description into underscores. Reading turns them back, as the second half of the test shows.
    EXPECT_STREQ(RAW_get_field_info(fd, RAW_select("T")), "Air_temperature");
    RAW_report r{};
    std::snprintf(r.id, sizeof r.id, "KDEN");
    r.lat = 39.75f;
    r.lon = -104.87f;
    r.type = 2;
    r.value[0] = 21.5f;
    // A record can be written in pieces: the start puts down id and location, each value call adds
    // one number and returns 1, and the end closes the line. The calls must come in this order.
    EXPECT_EQ(RAW_write(fd, &r, RAW_WRITE_START, 0), 0);
    EXPECT_EQ(RAW_write(fd, &r, RAW_WRITE_VALUE, 0), 1);
    r.value[0] = 54;
    EXPECT_EQ(RAW_write(fd, &r, RAW_WRITE_VALUE, 0), 1);
    EXPECT_EQ(RAW_write(fd, &r, RAW_WRITE_END, 0), 0);
    RAW_close(fd);
    // The location fields share one line and the others have a line each as
    // name:description:format, with both colons even when the parts are empty, as in "RH::". The
    // closed file ends in an empty line, which a reader takes as the end of the data.
    EXPECT_EQ(slurp("out.raw"), "ZEVRAW\n12Z 5 MAR 24\n!Surface obs\nid lat lon\nT:Air_temperature:value:%5.1f\n"
                                "RH::\n$\nKDEN  39.75 -104.87 21.500000 54.000000\n\n");

    RAW_info back{};
    fd = open_read(path, &back);
    EXPECT_STREQ(back.info, "Surface obs");
    ASSERT_EQ(RAW_get_num_field(fd), 5);
    const char *names[] = {"id", "lat", "lon", "T", "RH"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(RAW_get_field_name(fd, RAW_select(RAW_field_code(7 + i))), names[i]);
    EXPECT_STREQ(RAW_get_field_info(fd, RAW_select("T")), "Air temperature");
    // An empty description is reported as a null pointer, not as an empty string, so callers have
    // to test for it.
    EXPECT_EQ(RAW_get_field_info(fd, RAW_select("RH")), nullptr);
    ASSERT_EQ(RAW_read(fd, &r, "RH", 0), 0);
    EXPECT_FLOAT_EQ(r.value[0], 54);
    EXPECT_FLOAT_EQ(r.lat, 39.75f);
}

// A missing first value is written as '-', even if the second is present. Type 22 joins two values
// with a comma, type 3 prefers the text and adds the format after a colon, and type 5 cuts off the
// fraction, so -7.9 gives -7 and 3e9 is still written in full. Text that begins with a blank would
// break the columns and becomes '-'.
TEST_F(RawRead, RecordForms)
{
    struct Case {
        // A number format here takes the place of the text: with "%5.1f" the type 3 record shows
        // 2.34 as "  2.3" and not its "x". The word "text" turns this round and writes the text
        // again.
        const char *plot_format;
        int type;
        float lat, v0, v1;
        const char *data, *format, *line;
    } cases[] = {
        {"", 2, MISSING_F, 3.5f, MISSING_F, "", "", "S 3.500000\n"},
        {"", 2, 40, MISSING_F, MISSING_F, "", "", "S  40.00   -5.00 -\n"},
        {"", 22, MISSING_F, 270, 15, "", "", "S 270.000000,15.000000\n"},
        {"", 22, MISSING_F, MISSING_F, 15, "", "", "S -\n"},
        {"", 3, MISSING_F, 0, 0, "RA", "co=red", "S RA:co=red\n"},
        {"", 1, MISSING_F, 0, 0, " x", "", "S -\n"},
        {"", 5, MISSING_F, -7.9f, 0, "", "", "S -7\n"},
        {"", 5, MISSING_F, 3e9f, 0, "", "", "S 3000000000\n"},
        {"", 37, MISSING_F, 1, 0, "", "", "S \n"},
        {"%5.1f", 3, MISSING_F, 2.34f, 0, "x", "", "S   2.3\n"},
        {"%5.1f,text", 2, MISSING_F, 2.75f, 0, "x", "", "S x\n"},
        {"text", 2, MISSING_F, 2, 0, "word", "", "S word\n"},
        // Formats that would not convert exactly one float fall back to %f.
        {"%s", 2, MISSING_F, 1.5f, 0, "", "", "S 1.500000\n"},
        {"%n", 2, MISSING_F, 1.5f, 0, "", "", "S 1.500000\n"},
        {"%f%f", 2, MISSING_F, 1.5f, 0, "", "", "S 1.500000\n"},
        {"%ld", 5, MISSING_F, 1.5f, 0, "", "", "S 1.500000\n"},
        {"%5.1f%%", 2, MISSING_F, 1.5f, 0, "", "", "S   1.5%\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        RES_put("plot_format", c.plot_format);
        int type = RAW_TYPE_ZEVRAW;
        const int fd = RAW_open((dir / "w.raw").c_str(), 1, &type);
        ASSERT_GE(fd, 0);
        RAW_report r{};
        std::snprintf(r.id, sizeof r.id, "S");
        r.type = c.type;
        r.lat = c.lat;
        // The longitude is set in every case, so the lines without a location show that a missing
        // latitude is enough to leave both out.
        r.lon = -5;
        r.value[0] = c.v0;
        r.value[1] = c.v1;
        std::snprintf(r.data, sizeof r.data, "%s", c.data);
        std::snprintf(r.format, sizeof r.format, "%s", c.format);
        RAW_write(fd, &r, RAW_WRITE_LINE, 0);
        RAW_close(fd);
        EXPECT_EQ(slurp("w.raw"), std::string(c.line) + "\n");
    }
    // Headerless files and no file take nothing.
    int type = RAW_TYPE_TEXT;
    const int fd = RAW_open((dir / "h.txt").c_str(), 1, &type);
    RAW_report r{};
    EXPECT_EQ(RAW_write(fd, &r, RAW_WRITE_LINE, 0), 0);
    EXPECT_EQ(RAW_putheader(fd, "x"), -1);
    EXPECT_EQ(RAW_write(-1, &r, RAW_WRITE_LINE, 0), 0);
}

TEST_F(RawRead, DamagedInputEndsTheData)
{
    // There are two records, so no prefix may count more than two, whichever selection is used.
    const std::string good = list_header + "A 1 2 3\nB 4 5 6\n";
    // Every prefix of a good file, read to the end with every selection.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string path = put("cut.raw", good.substr(0, cut));
        for (const RAW_selection &sel : {RAW_select(RAW_FIELD_EACH), RAW_select("T"), RAW_select("x")}) {
            const int fd = open_read(path);
            // Even the empty prefix opens, as a headerless file; damage shows in the reads and not
            // in the open.
            ASSERT_GE(fd, 0);
            RAW_report r{};
            int n = 0, calls = 0;
            // A result of 1 is a further value of the same record, so n moves on only at 0. The
            // limit of 50 calls turns a reader that never reaches the end into a failed test
            // instead of a hang.
            for (int rc; (rc = RAW_read(fd, &r, sel, n)) >= 0 && calls < 50; ++calls)
                if (rc == 0) ++n;
            EXPECT_LT(calls, 50);
            EXPECT_LE(n, 2);
            RAW_close(fd);
        }
    }
    // A header cut inside its field list: the fields read so far, no data.
    RAW_info info{};
    int fd = open_read(put("list.raw", "ZEVRAW\n\n!x\nid lat lon T:t:%f RH"), &info);
    // The list stops at the end of the file without its '$' line. The five entries id, lat, lon, T
    // and RH still count, but nothing after them can be a record.
    EXPECT_EQ(RAW_get_num_field(fd), 5);
    RAW_report r{};
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), -1);
    RAW_close(fd);
    // More than 75 fields: the rest of the list is passed over.
    std::string many = "ZEVRAW\n\n!x\nid lat lon";
    for (int i = 0; i < 100; ++i) many += " f" + std::to_string(i);
    fd = open_read(put("many.raw", many + "\n$\nS 1 2 3\n"));
    // The list names 103 fields. The surplus must be read past up to '$', or it would be taken for
    // records; f0 at position 3 then still finds the 3 on the data line.
    EXPECT_EQ(RAW_get_num_field(fd), 75);
    ASSERT_EQ(RAW_read(fd, &r, "f0", 0), 0);
    EXPECT_STREQ(r.id, "S");
    EXPECT_FLOAT_EQ(r.value[0], 3);
    RAW_close(fd);
    // A 2,000-character line is cut to the line buffer; the next line follows.
    fd = open_read(put("long.raw", plain_header + "LONG 1 2 " + std::string(2000, 'x') + " 9\nNEXT 5\n"));
    // Code 11 is position 4, the "9" behind the long word. It lies in the part that was cut off,
    // so its value is missing and its data empty.
    ASSERT_EQ(RAW_read(fd, &r, RAW_field_code(11), 0), 0);
    EXPECT_STREQ(r.id, "LONG");
    EXPECT_FLOAT_EQ(r.value[0], MISSING_F);
    EXPECT_EQ(std::string(r.data).size(), 0u);
    // NEXT being record 1 proves that the rest of the long line is thrown away and not read as a
    // record of its own.
    ASSERT_EQ(RAW_read(fd, &r, RAW_field_code(10), 1), 0);
    EXPECT_STREQ(r.id, "NEXT");
    EXPECT_EQ(RAW_read(fd, &r, RAW_field_code(10), 2), -1);
    RAW_close(fd);
    // A CR before the LF is dropped, one only; an empty line ends the data.
    fd = open_read(put("crlf.raw", "ZEVRAW\r\n12Z 5 MAR 24  \r\ndesc\r\nS 1\r\nT 2\r\r\n\nU 3\n"), &info);
    EXPECT_STREQ(info.datim, "12Z 5 MAR 24");
    EXPECT_STREQ(info.info, "desc");
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 1);
    EXPECT_STREQ(r.data, "1");
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 0), 0);
    ASSERT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 1), 1);
    // The line ended in two CRs, and the one that is left belongs to the value.
    EXPECT_STREQ(r.data, "2\r");
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 1), 0);
    EXPECT_EQ(RAW_read(fd, &r, RAW_FIELD_EACH, 2), -1);
}

TEST_F(RawRead, RealBulletinsReadAsHeaderlessFiles)
{
    const fs::path data = fs::path(ZEV_SHARED_DATA) / "surface";
    // The bulletins lie outside the test's own folder, so a machine without them skips the test
    // instead of failing it.
    if (!fs::exists(data / "metar_collective_SAUS70.txt")) GTEST_SKIP() << "no shared data in " << data;
    struct Case {
        const char *file;
        int lines;  // lines of the file (wc -l)
    } cases[] = {{"metar_collective_SAUS70.txt", 34}, {"metar_collective2.txt", 77}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (data / c.file).string();
        EXPECT_EQ(RAW_chktype(path.c_str()), RAW_TYPE_TEXT);
        int type = 0;
        const int fd = RAW_open(path.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(type, RAW_TYPE_TEXT);
        RAW_report r{};
        int n = 0;
        // Each line must count as one record whatever its words are, so the final n equals the
        // line count. The bound of 1000 ends the loop if the reader never reports the end.
        while (RAW_read(fd, &r, RAW_FIELD_ID, n) == 0 && n < 1000) {
            // The line count 34 picks out the first file, and n is 4 at its fifth line. A known id
            // there shows that the lines are counted in step with the file.
            if (n == 4 && c.lines == 34) {
                EXPECT_STREQ(r.id, "KSPS");
            }
            ++n;
        }
        EXPECT_EQ(n, c.lines);
        RAW_close(fd);
    }
}
}  // namespace
