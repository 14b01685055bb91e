// File access: names and paths, opening under the naming rules, tests on
// files, the existing-output-file decision and the data-file magics.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zev.h"

namespace fs = std::filesystem;

namespace {

// The list is shared by every test in the process, so SetUp empties it. A test that checks
// captured[0] or the size relies on nothing older being there.
std::vector<std::pair<M_type, std::string>> captured;

void capture(M_type type, const std::string &text) { captured.emplace_back(type, text); }

// Gives an empty string for a file that cannot be opened, so a comparison with "" alone does not
// prove that the file exists.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Takes the home directory from the password database by real user id, not from the HOME variable.
// Without an entry it gives "", which the caller must rule out before building expected paths from
// it.
std::string home_of_uid()
{
    struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_dir : "";
}

// Gives each test its own empty directory, a known umask and fresh message, prompt and flag state.
// That state belongs to the process, so it is reset both before and after a test; otherwise one
// test's writer, input or batch flag would reach the next.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zev_files_XXXXXX";
        dir_ = mkdtemp(tmpl);
        // With 022 a directory asked for with mode 0777 comes out as 0755, which the directory
        // test compares exactly. The runner's own mask is kept for TearDown.
        old_umask_ = umask(022);
        MESS_reset();
        MESS_set_writer(capture);
        captured.clear();
        ZEV_reset();
        // MISSING means that no answer is preset, so FILE_overwrite goes on to look at batch mode
        // and then asks. A leftover FILE_APPEND here would decide every overwrite test.
        FLAG_set(FLAG_FILE_PARAM, MISSING);
        FLAG_set_batch(0);
    }
    void TearDown() override
    {
        if (input_) std::fclose(input_);
        ZEV_reset();
        MESS_reset();
        umask(old_umask_);
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // Makes `text` the answer to the next prompt. The stream reads straight from input_text_, so
    // the old stream is closed before that string is reassigned, and the string has to live as
    // long as the stream.
    void feed(const std::string &text)
    {
        if (input_) std::fclose(input_);
        // An empty text becomes a bare newline because fmemopen may refuse a buffer of size zero.
        input_text_ = text.empty() ? std::string("\n") : text;
        input_ = fmemopen(input_text_.data(), input_text_.size(), "r");
        ZEV_set_prompt_input(input_);
    }

    fs::path dir_;

private:
    mode_t old_umask_ = 0;
    FILE *input_ = nullptr;
    std::string input_text_;
};

// ---- names ----

TEST_F(Files, AddPathJoinsOneDirectory)
{
    // The directory is dropped when the name is absolute, starts with "./", "../" or "~", or
    // stands for a standard stream, as "", "-" and "STD" do. A command gets no such exception:
    // "|cmd" is joined like a plain name, so callers have to keep commands away from this
    // function.
    const struct {
        const char *path;
        const char *file;
        const char *expect;
    } cases[] = {
        {"/x", "y", "/x/y"},       {"/x/", "y", "/x/y"},     {nullptr, "y", "y"},
        {"", "y", "y"},            {"rel", "y", "rel/y"},    {"/x", "/abs", "/abs"},
        {"/x", "./rel", "./rel"},  {"/x", "../up", "../up"}, {"/x", "~/f", "~/f"},
        {"/x", "-", "-"},          {"/x", "STD", "STD"},     {"/x", "", ""},
        {"/x", "a/b", "/x/a/b"},   {"/x", "|cmd", "/x/|cmd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "NULL") + " + " + c.file);
        char out[FILE_NAME_LEN];
        EXPECT_EQ(FILE_add_path(c.path, c.file, out), out);
        EXPECT_STREQ(out, c.expect);
    }
    EXPECT_TRUE(captured.empty());
}

TEST_F(Files, AddPathRefusesANameThatDoesNotFit)
{
    // A heap buffer of exactly FILE_NAME_LEN bytes: an overrun is caught.
    auto out = std::make_unique<char[]>(FILE_NAME_LEN);
    std::string dir(100, 'd');
    // 100 for the directory, 1 for the slash and 58 here make 159, and the terminator fills the
    // 160-byte buffer exactly.
    std::string fits(FILE_NAME_LEN - 1 - 101, 'f');  // 159 characters in all
    EXPECT_EQ(FILE_add_path(dir.c_str(), fits.c_str(), out.get()), out.get());
    EXPECT_EQ(std::string(out.get()), dir + "/" + fits);

    // One more character makes 160 and leaves no room for the terminator. The name is refused as a
    // whole, with a warning and an emptied buffer, rather than cut to a path that could name
    // another file.
    std::string too_long = fits + "g";
    EXPECT_EQ(FILE_add_path(dir.c_str(), too_long.c_str(), out.get()), nullptr);
    EXPECT_STREQ(out.get(), "");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].first, M_type{192});
    // rfind with position 0 tests for a prefix, so the wording after the length stays free to
    // change.
    EXPECT_EQ(captured[0].second.rfind("FILE_add_path: file name too long (160 characters)", 0), 0u)
        << captured[0].second;

    // A null file name has no result, while a null path only means that there is no directory to
    // add.
    EXPECT_EQ(FILE_add_path("/x", nullptr, out.get()), nullptr);
}

TEST_F(Files, PathDelimAndFullPath)
{
    // The slash is appended in place, so each buffer needs a spare byte. The empty path stays
    // empty, since "/" would turn "no directory" into the root.
    char a[8] = "a", b[8] = "a/", e[8] = "";
    FILE_add_path_delim(a);
    FILE_add_path_delim(b);
    FILE_add_path_delim(e);
    EXPECT_STREQ(a, "a/");
    EXPECT_STREQ(b, "a/");
    EXPECT_STREQ(e, "");

    for (const char *full : {"/a", "./a", "../a", ".", "~", "~user/a"}) EXPECT_EQ(FILE_fullpath(full), 1) << full;
    for (const char *rel : {"a", "a/b", "", "-", "|ls"}) EXPECT_EQ(FILE_fullpath(rel), 0) << rel;
    EXPECT_EQ(FILE_fullpath(nullptr), 0);
}

// Only the whole word counts, in either case: "std" and "stdn" are streams, "stdio" and "stdout"
// are ordinary file names. The empty name is a stream but a null pointer is not.
TEST_F(Files, StandardStreamNames)
{
    for (const char *s : {"", "-", "std", "STD", "Stdn", "stdN"}) EXPECT_EQ(FILE_is_stdio(s), 1) << s;
    for (const char *s : {"--", "stdio", "st", "stdout", " -", "x"}) EXPECT_EQ(FILE_is_stdio(s), 0) << s;
    EXPECT_EQ(FILE_is_stdio(nullptr), 0);
}

TEST_F(Files, UserPathExpansion)
{
    const std::string home = home_of_uid();
    ASSERT_FALSE(home.empty());
    // getpwnam may reuse the static record that getpwuid filled, which is why `home` is a copy.
    // The table below copies root's directory too, before the function under test can make a
    // lookup of its own.
    struct passwd *root = getpwnam("root");
    const struct {
        const char *file;
        std::string expect;
    } cases[] = {
        {"~/f/g", home + "/f/g"},
        {"~", home},
        {"~root/x", root ? std::string(root->pw_dir) + "/x" : "~root/x"},
        {"~root", root ? std::string(root->pw_dir) : "~root"},
        {"~no_such_user_zev/x", "~no_such_user_zev/x"},
        {"~a_user_name_longer_than_nineteen/x", "~a_user_name_longer_than_nineteen/x"},
        {"a~b", "a~b"},
        {"plain", "plain"},
    };
    // An unknown user is no error: the text comes back unchanged with result 0, as it does when
    // "~" is not the first character.
    for (const auto &c : cases) {
        char out[FILE_NAME_LEN];
        EXPECT_EQ(FILE_add_user_path(c.file, out), 0) << c.file;
        EXPECT_EQ(std::string(out), c.expect) << c.file;
    }
    char out[FILE_NAME_LEN];
    // The part after "~/" is already FILE_NAME_LEN long, so the result cannot fit whatever the
    // length of the home directory.
    std::string long_rest = "~/" + std::string(FILE_NAME_LEN, 'r');
    EXPECT_EQ(FILE_add_user_path(long_rest.c_str(), out), -1);
    EXPECT_STREQ(out, "");
}

// ---- opening ----

TEST_F(Files, OpenStandardStreams)
{
    // The mode picks the stream, since the names do not: "r" gives standard input, "w" and "a"
    // give standard output. The test closes none of them, because they belong to the whole
    // process.
    EXPECT_EQ(FILE_open("-", "w"), stdout);
    EXPECT_EQ(FILE_open("STD", "r"), stdin);
    EXPECT_EQ(FILE_open("", "r"), stdin);
    EXPECT_EQ(FILE_open("stdn", "a"), stdout);
    EXPECT_EQ(FILE_open(nullptr, "r"), nullptr);
    EXPECT_EQ(FILE_open("x", nullptr), nullptr);
}

TEST_F(Files, OpenForWritingMakesMissingDirectories)
{
    std::string name = path("a/b/c.txt");
    FILE *f = FILE_open(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("text", f);
    std::fclose(f);
    EXPECT_EQ(read_file(name), "text");
    for (const char *d : {"a", "a/b"}) {
        struct stat sb;
        ASSERT_EQ(stat(path(d).c_str(), &sb), 0) << d;
        EXPECT_TRUE(S_ISDIR(sb.st_mode));
        // The mask drops the file-type bits and keeps the permissions, set-id and sticky bits
        // included. 0777 without the umask 022 leaves 0755.
        EXPECT_EQ(sb.st_mode & 07777, 0755u) << d;
    }
    // Appending makes them too; reading makes none.
    f = FILE_open(path("p/q.txt").c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_directory(dir_ / "p"));
    EXPECT_EQ(FILE_open(path("r/s/t.txt").c_str(), "r"), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "r"));
    // "r+" can write, but it needs an existing file, so it counts as reading here and leaves no
    // empty directories behind.
    EXPECT_EQ(FILE_open(path("r/s/t.txt").c_str(), "r+"), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "r"));
}

TEST_F(Files, OpenLongOutputPath)
{
    // Deeper than any fixed 100-character path buffer.
    std::string name = path(std::string(60, 'x') + "/" + std::string(60, 'y') + "/" +
                            std::string(60, 'z') + "/f.txt");
    // With the temporary directory the name has 210 characters, so FILE_open must not be bound by
    // FILE_NAME_LEN (160) either.
    FILE *f = FILE_open(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_regular_file(name));
}

// After '|' the rest goes to the shell, redirections included. Such a stream has to be closed with
// pclose and not fclose, so the caller must remember how it was opened.
TEST_F(Files, OpenCommandsThroughThePipe)
{
    std::string gz = path("out.gz");
    FILE *w = FILE_open(("|gzip -c > " + gz).c_str(), "w");
    ASSERT_NE(w, nullptr);
    std::fputs("compressed words\n", w);
    // pclose waits for gzip to end, so the file is complete before it is read back below.
    EXPECT_EQ(pclose(w), 0);
    std::string bytes = read_file(gz);
    ASSERT_GE(bytes.size(), 2u);
    // 1f 8b are the two bytes that open a gzip file, so the text did pass through the command.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);

    FILE *r = FILE_open(("|gzip -dc " + gz).c_str(), "r");
    ASSERT_NE(r, nullptr);
    char line[64] = "";
    ASSERT_NE(std::fgets(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "compressed words\n");
    pclose(r);
}

// ---- tests on files ----

TEST_F(Files, TestsOnFiles)
{
    write("five", "12345");
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // A size of -2 marks a value that is not compared, since the size of a directory depends on
    // the file system. -1 is a real result: it stands for a missing file and for standard input,
    // which exists but has no size.
    const struct {
        std::string name;
        int exist, dir, file, fifo, device;
        long size;
    } cases[] = {
        {path("five"), 1, 0, 1, 0, 0, 5},
        {path("sub"), 1, 1, 0, 0, 0, -2},
        {path("fifo"), 1, 0, 0, 1, 0, 0},
        {"/dev/null", 1, 0, 0, 0, 1, 0},
        {path("missing"), 0, 0, 0, 0, 0, -1},
        {"", 1, 0, 0, 0, 0, -1},  // standard input
        {"-", 1, 0, 0, 0, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FILE_exist(c.name.c_str()), c.exist);
        EXPECT_EQ(FILE_is_dir(c.name.c_str()), c.dir);
        EXPECT_EQ(FILE_is_file(c.name.c_str()), c.file);
        EXPECT_EQ(FILE_is_fifo(c.name.c_str()), c.fifo);
        EXPECT_EQ(FILE_is_device(c.name.c_str()), c.device);
        if (c.size != -2) {
            EXPECT_EQ(FILE_size(c.name.c_str()), c.size);
        }
    }
    // The access time comes first and the modification time second. They differ so that returning
    // the wrong one shows.
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(path("five").c_str(), &times), 0);
    EXPECT_EQ(FILE_modtime(path("five").c_str()), 1234567890);
    EXPECT_EQ(FILE_modtime(path("missing").c_str()), -1);
    EXPECT_EQ(FILE_exist(nullptr), 0);

    EXPECT_EQ(FILE_delete(path("five").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_ / "five"));
    EXPECT_EQ(FILE_delete(path("five").c_str()), 0);  // nothing to remove, nothing reported
    EXPECT_TRUE(captured.empty());
}

// A regular file is read, up to the bound; what is no regular file is not
// read at all (a FIFO without a writer would block the open, /dev/zero
// would never end) and is said as what it is; a file that is not there has
// no reason, for the caller's own message.
TEST_F(Files, ReadRegularReadsOnlyRegularFilesWithinTheBound)
{
    write("five", "12345");
    write("empty", "");
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // The limit is inclusive: five bytes pass with 5 and fail with 4, and a file that is too large
    // gives no partial text. The name "" is not taken as standard input here; it fails without a
    // reason, like a missing file.
    const struct {
        std::string name;
        size_t limit;
        int rc;
        std::string text, why;
    } cases[] = {
        {path("five"), 100, 0, "12345", ""},
        {path("five"), 5, 0, "12345", ""},
        {path("five"), 4, -1, "", "it is larger than 4 bytes"},
        {path("empty"), 100, 0, "", ""},
        {path("sub"), 100, -1, "", "it is a folder"},
        {path("fifo"), 100, -1, "", "it is no regular file"},
        {"/dev/zero", 100, -1, "", "it is no regular file"},
        {path("missing"), 100, -1, "", ""},
        {"", 100, -1, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.limit));
        // Both outputs start with old text to show that each call sets both of them, on success
        // and on failure.
        std::string text = "left over", why = "left over";
        EXPECT_EQ(FILE_read_regular(c.name.c_str(), c.limit, &text, &why), c.rc);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_TRUE(captured.empty());
}

TEST_F(Files, HomeDirectoryNamesAreTested)
{
    // "~" expands before the test: the home directory exists and is one.
    EXPECT_EQ(FILE_is_dir("~"), 1);
    EXPECT_EQ(FILE_exist("~/"), 1);
    // The unknown user stays unexpanded, so this looks for a file with that literal name.
    EXPECT_EQ(FILE_exist("~no_such_user_zev"), 0);
}

// The second argument is the number of trailing components to leave out: 0 makes the whole path, 1
// spares a file name, and 2 turns u/v/w/x into u/v. The result is 0 when directories were made and
// 1 when the directory was there already.
TEST_F(Files, MakeDir)
{
    std::string d = path("m/n/o");
    EXPECT_EQ(FILE_make_dir(d.data(), 0), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "m/n/o"));

    std::string f = path("m/n/o/file.txt");
    EXPECT_EQ(FILE_make_dir(f.data(), 1), 1);  // the directory part exists
    EXPECT_FALSE(fs::exists(f));

    std::string two = path("u/v/w/x");
    EXPECT_EQ(FILE_make_dir(two.data(), 2), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "u/v"));
    EXPECT_FALSE(fs::exists(dir_ / "u/v/w"));

    // Backslashes become slashes in the caller's text.
    std::string back = dir_.string() + "\\p\\q\\r.txt";
    // The text is edited in place, so the argument has to be writable. One character replaces one,
    // so the length stays the same.
    EXPECT_EQ(FILE_make_dir(back.data(), 1), 0);
    EXPECT_EQ(back, path("p/q/r.txt"));
    EXPECT_TRUE(fs::is_directory(dir_ / "p/q"));
    EXPECT_FALSE(fs::exists(dir_ / "p/q/r.txt"));

    // Doubled slashes are harmless.
    std::string dbl = dir_.string() + "//s//t/";
    EXPECT_EQ(FILE_make_dir(dbl.data(), 0), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "s/t"));
    EXPECT_EQ(FILE_make_dir(nullptr, 0), 0);
}

// ---- existing output files ----

TEST_F(Files, OverwriteWithoutAsking)
{
    write("old", "x");
    const std::string old = path("old");
    // A new name or standard output has nothing to lose, so the answer is to overwrite, without a
    // question.
    EXPECT_EQ(FILE_overwrite(path("new").c_str(), 2), FILE_OVERWRITE);
    EXPECT_EQ(FILE_overwrite("-", 2), FILE_OVERWRITE);
    EXPECT_EQ(FILE_overwrite(old.c_str(), 5), FILE_PARAM_UNKNOWN);
    FLAG_set_batch(1);
    // Nobody can answer in batch mode, so the existing file is kept.
    EXPECT_EQ(FILE_overwrite(old.c_str(), 2), FILE_USE);
    FLAG_set(FLAG_FILE_PARAM, FILE_APPEND);  // the resource wins over batch mode
    // The preset is returned as it is: FILE_APPEND comes back even with flag 1, whose prompt does
    // not offer appending.
    EXPECT_EQ(FILE_overwrite(old.c_str(), 1), FILE_APPEND);
    EXPECT_TRUE(captured.empty());
}

// Flag 2 offers appending and flag 1 does not, so "a" gives FILE_APPEND with 2 and FILE_USE with
// 1. An empty or unknown answer also gives FILE_USE, so a typing mistake never destroys the file.
TEST_F(Files, OverwriteAsksTheUser)
{
    write("old", "x");
    const std::string old = path("old");
    const struct {
        int flag;
        const char *answer;
        int expect;
    } cases[] = {
        {2, "a\n", FILE_APPEND}, {2, "App\n", FILE_APPEND}, {2, "n\n", FILE_USE},
        {2, "Y\n", FILE_OVERWRITE}, {2, "over\n", FILE_OVERWRITE}, {2, "u\n", FILE_USE},
        {2, "\n", FILE_USE},   {2, "zzz\n", FILE_USE},
        {1, "y\n", FILE_OVERWRITE}, {1, "O\n", FILE_OVERWRITE}, {1, "a\n", FILE_USE},
        {1, "n\n", FILE_USE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + c.answer);
        captured.clear();
        feed(c.answer);
        EXPECT_EQ(FILE_overwrite(old.c_str(), c.flag), c.expect);
        ASSERT_FALSE(captured.empty());
        EXPECT_EQ(captured[0].first, M_type{15});
        EXPECT_EQ(captured[0].second, old + (c.flag == 2 ? ": exists overwrite (Y,N,Use,Over,App): "
                                                         : ": exists overwrite (Y,N,Use,Over): "));
    }
}

TEST_F(Files, OverwritePromptShowsALongNameWhole)
{
    // The directory's 22 characters and these 124 make 146, still below FILE_NAME_LEN, so the
    // prompt has to show all of it.
    std::string name = std::string(120, 'l') + ".dat";
    write(name, "x");
    feed("y\n");
    EXPECT_EQ(FILE_overwrite(path(name).c_str(), 1), FILE_OVERWRITE);
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(captured[0].second, path(name) + ": exists overwrite (Y,N,Use,Over): ");
}

// ---- data-file magics ----

TEST_F(Files, TypeByFirstBytes)
{
    // The magic has to start at the first byte, match in case and be complete; what follows does
    // not matter. The last case gives its length explicitly, because a string built from the
    // literal alone would end at the zero byte and test only "ZEV".
    const struct {
        std::string bytes;
        int type;
    } cases[] = {
        {"ZEVSFC\n", FILE_TYPE_SFC},   {"ZEVUPA+ 1\n", FILE_TYPE_UPA}, {"ZEVRAW\n", FILE_TYPE_RAW},
        {"VEDOZAV4", FILE_TYPE_GRID},  {"VEDOZAV", FILE_TYPE_GRID},    {"ZEVMETA\n", FILE_TYPE_META},
        {"ZEVIMGZ....", FILE_TYPE_IMAGE}, {"ZEVIMG", FILE_TYPE_IMAGE},
        {"ZEVIM", -1},  // shorter than the magic
        {"VEDOZA", -1}, {"", -1}, {"zevraw\n", -1}, {" ZEVRAW", -1},
        {std::string("ZEV\0RAW", 7), -1},
    };
    int n = 0;
    for (const auto &c : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "t%d", n++);
        write(name, c.bytes);
        EXPECT_EQ(FILE_type(path(name).c_str()), c.type) << c.bytes;
    }
    EXPECT_EQ(FILE_type(path("missing").c_str()), -1);
    EXPECT_EQ(FILE_type(dir_.c_str()), -1);  // a directory reads nothing
    EXPECT_EQ(FILE_type(nullptr), -1);
}

// A name may carry a field after '-', which is cut off before the file is opened. Only the part
// after the last slash is searched: "my-data/grid-5" opens "my-data/grid", not "my".
TEST_F(Files, TypeLooksPastAFieldSuffix)
{
    write("pts", "ZEVRAW\n");
    EXPECT_EQ(FILE_type(path("pts-3:fmt").c_str()), FILE_TYPE_RAW);
    EXPECT_EQ(FILE_type(path("pts-temp-2").c_str()), FILE_TYPE_RAW);  // cut at the first '-'

    // A '-' in a directory name is no field suffix.
    fs::create_directory(dir_ / "my-data");
    write("my-data/grid", "VEDOZAV\n");
    EXPECT_EQ(FILE_type(path("my-data/grid").c_str()), FILE_TYPE_GRID);
    EXPECT_EQ(FILE_type(path("my-data/grid-5").c_str()), FILE_TYPE_GRID);
    EXPECT_EQ(FILE_type(path("my-data/none").c_str()), -1);
    EXPECT_EQ(FILE_type(path("other-3").c_str()), -1);
}

// "-3" belongs in the list because cutting its suffix leaves an empty name, which would otherwise
// mean standard input. A command is different: it is run, and its output is tested for a magic.
TEST_F(Files, TypeNeverReadsStandardInput)
{
    // Standard input is left alone: its bytes belong to whoever reads it next.
    for (const char *s : {"", "-", "std", "-3"}) EXPECT_EQ(FILE_type(s), -1) << s;
    EXPECT_EQ(FILE_type("|printf ZEVUPA"), FILE_TYPE_UPA);
}

}  // namespace
