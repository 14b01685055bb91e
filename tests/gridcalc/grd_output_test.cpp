// Grid output: the "out_file" words, one grid written and read back in the
// three writable formats, existing files refused or appended to, write
// failures reported as such, the split open and write, and the reuse of an
// existing output file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "grd_files_fixture.h"
#include "core/region.h"
#include "gridfile/grd_replace.h"

using namespace gridcalc_test;

namespace {

class GridOutput : public GridFileTest {
protected:
    Grid g;
    GRD_info info{};
    void SetUp() override
    {
        GridFileTest::SetUp();
        dated_grid(g, 6, 4, [](int i) { return i == 5 ? -9999.0f : 0.25f * static_cast<float>(i); });
        GRD_set_info(&info, &g.r.date, &g.r.domain);
    }
    void TearDown() override
    {
        GRD_replace_seams(1, nullptr);
        GridFileTest::TearDown();
    }
    // The names in the test folder, sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A file size limit of `bytes` on this process while the object lives, as
// "ulimit -f" sets it; a write past it fails (EFBIG) instead of raising
// the signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace

TEST_F(GridOutput, OutFileWords)
{
    struct Case {
        const char *words;  // nullptr: unset
        int arg, type;
        const char *conv;
        int flag17;
    } cases[] = {
        {nullptr, 0, 0, "grd_grd", -9999},
        {"zevb", 0, 3, "grd_zev", 3},
        {"ZEVB:hourly", 0, 3, "hourly", 3},
        {"zev", 0, 2, "grd_zev", 2},
        {"zev:mygrid", 0, 2, "mygrid", 2},
        {"cdf", 0, 11, "grd_cdf", 11},
        {"grib", 0, 21, "grd_grib", 21},
        {"none,gif", 11, 11, "grd_grd", 11},
        {"none", 0, 0, "grd_grd", -9999},
        {"myconv", 0, 2, "myconv", 2},
        {"cdf,myconv", 0, 11, "myconv", 11},
        {"myconv,zevb", 0, 3, "grd_zev", 3},
        // Words of the image writers name no grid output: refused, with a
        // message, and the words around them hold.
        {"png", 0, 0, "grd_grd", -9999},
        {"zevb,png:plot", 0, 3, "grd_zev", 3},
        {"img,myconv", 0, 2, "myconv", 2},
        {"xwd", 11, 11, "grd_grd", 11},
    };
    for (const Case &c : cases) {
        RES_reset();
        RES_put("file_path", dir.c_str());
        FLAG_set(FLAG_GRID_FORMAT, -9999);
        if (c.words) RES_put("out_file", c.words);
        messages().clear();
        EXPECT_EQ(GRD_out_file(c.arg), c.type) << (c.words ? c.words : "unset");
        const std::string w = c.words ? c.words : "";
        const bool image = w.find("png") != std::string::npos || w.find("img") != std::string::npos ||
                           w.find("xwd") != std::string::npos || w.find("gif") != std::string::npos;
        EXPECT_EQ(all_messages().find("GRD_out_file: No grid output for: ") != std::string::npos, image) << w;
        EXPECT_EQ(convention(), c.conv) << (c.words ? c.words : "unset");
        EXPECT_EQ(FLAG_get(FLAG_GRID_FORMAT), c.flag17) << (c.words ? c.words : "unset");
    }
}

TEST_F(GridOutput, RoundTripsThroughWritableFormats)
{
    for (int type : {2, 3, 11}) {
        const std::string name = "round" + std::to_string(type) + ".grd";
        messages().clear();
        ASSERT_EQ(GRD_save_file(name.c_str(), &g.r, &info, type), 1) << type << all_messages();
        EXPECT_NE(all_messages().find("Creating grid file: " + path(name) + "\n"), std::string::npos) << type;
        Grid back;
        GRD_info binfo;
        int btype = 0;
        ASSERT_EQ(GRD_read_file((name + "#0").c_str(), &back.r, &binfo, &btype), 1) << type << all_messages();
        // Text and big-endian records share the "VEDOZAV" file type.
        EXPECT_EQ(btype, type == 11 ? 11 : 2);
        EXPECT_TRUE(DOM_comp(&back.r.domain, &g.r.domain)) << type;
        EXPECT_EQ(back.r.var, 11) << type;
        EXPECT_EQ(back.r.level, 500) << type;
        for (int i = 0; i < 24; ++i) EXPECT_NEAR(back.at(i), g.at(i), 1e-5) << type << " " << i;
    }
    EXPECT_EQ(GRD_save_file("never.grd", &g.r, &info, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("never.grd")));
}

TEST_F(GridOutput, ExistingFileRefusedOrAppended)
{
    ASSERT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    const std::string before = slurp(path("old.grd"));

    FLAG_set_batch(1);  // a batch run with flag 15 unset: refused
    messages().clear();
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to overwrite grid file: " + path("old.grd") + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_EQ(slurp(path("old.grd")), before);
    EXPECT_EQ(GRD_open_out_file("old.grd", 2), -1);
    EXPECT_NE(all_messages().find("GRD_open_out_file: Unable to overwrite grid file: "), std::string::npos);

    FLAG_set(FLAG_FILE_PARAM, 2);  // append
    messages().clear();
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    EXPECT_NE(all_messages().find("Appending to grid file: " + path("old.grd") + "\n"), std::string::npos);
    Grid second;
    GRD_info binfo;
    int type = 0;
    EXPECT_EQ(GRD_read_file("old.grd#1", &second.r, &binfo, &type), 1);

    FLAG_set(FLAG_FILE_PARAM, 1);  // overwrite
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    EXPECT_EQ(slurp(path("old.grd")), before);
}

TEST_F(GridOutput, WriteFailuresAreReported)
{
    // A grid without values, and a format that cannot be written.
    Grid empty;
    empty.r.domain = g.r.domain;
    messages().clear();
    EXPECT_EQ(GRD_save_file("empty.grd", &empty.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to write grid file: " + path("empty.grd") + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_EQ(GRD_save_file("out.grb", &g.r, &info, 21), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Grid files of type 21 cannot be written: " + path("out.grb") + "\n"),
              std::string::npos)
        << all_messages();

    // The output folder cannot be made.
    text("plain", "x");
    EXPECT_EQ(GRD_save_file("plain/sub.grd", &g.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to create grid file: " + path("plain/sub.grd") + "\n"),
              std::string::npos)
        << all_messages();
}

TEST_F(GridOutput, OpenThenSave)
{
    EXPECT_EQ(GRD_open_out_file("split.grd", 0), -1);
    const int fd = GRD_open_out_file("split.grd", 3);
    ASSERT_GE(fd, 0);  // the first free slot may be slot 0
    EXPECT_EQ(GRD_save_grid(fd, &g.r, &info), 0);
    Grid back;
    GRD_info binfo;
    int type = 0;
    ASSERT_EQ(GRD_read_file("split.grd", &back.r, &binfo, &type), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(back.at(4), 1.0f);

    // No GRIB writer: refused before a file is made.
    EXPECT_EQ(GRD_open_out_file("split.grb", 21), -1);
    EXPECT_FALSE(std::filesystem::exists(path("split.grb")));
    EXPECT_EQ(GRD_save_grid(-1, &g.r, &info), -1);
}

TEST_F(GridOutput, ReuseOfExistingOutput)
{
    ASSERT_EQ(GRD_save_file("reuse.grd", &g.r, &info, 3), 1);
    const std::string p = path("reuse.grd");
    Domain same = g.r.domain, other = g.r.domain;
    other.clat += 1;
    {
        Grid r;
        GRD_info rinfo;
        int type = -1;
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 1);  // flag 15 unset: no question
        EXPECT_EQ(type, 2);
        ASSERT_NE(r.r.grid, nullptr);
        EXPECT_EQ(r.at(4), 1.0f);
    }
    {
        Grid r;
        GRD_info rinfo;
        int type = 0;
        messages().clear();
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &other), 0);
        EXPECT_EQ(r.r.grid, nullptr);
        EXPECT_EQ(r.r.source, 0);
        EXPECT_NE(all_messages().find("GRD_read_check: " + p + " file does not correspond to selected region\n"),
                  std::string::npos)
            << all_messages();
    }
    Grid r;
    GRD_info rinfo;
    int type = 0;
    EXPECT_EQ(GRD_read_check(path("absent.grd").c_str(), &r.r, &rinfo, &type, &same), 0);
    EXPECT_EQ(GRD_read_check("", &r.r, &rinfo, &type, &same), 0);
    FLAG_set(FLAG_FILE_PARAM, 1);
    EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 0);
    EXPECT_EQ(r.r.grid, nullptr);
    // Flag 15 at 0 asks; "y" means compute again, "n" reuses.
    FLAG_set(FLAG_FILE_PARAM, 0);
    {
        PipedStdin in("y\n");
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 0);
    }
    {
        PipedStdin in("n\n");
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 1);
    }
    EXPECT_NE(all_messages().find(p + ": exists overwrite (Y/N): "), std::string::npos) << all_messages();
}

TEST_F(GridOutput, InformationWithoutSizeStillWritesNetcdf)
{
    // Information read from a file carries no grid size; the file written
    // takes the grid's.
    GRD_info read_info{};
    read_info.date = info.date;
    ASSERT_EQ(GRD_save_file("sized.nc", &g.r, &read_info, 11), 1) << all_messages();
    Grid back;
    GRD_info binfo;
    int btype = 0;
    ASSERT_EQ(GRD_read_file((path("sized.nc") + "#0").c_str(), &back.r, &binfo, &btype), 1) << all_messages();
    EXPECT_TRUE(DOM_comp(&back.r.domain, &g.r.domain));
    EXPECT_EQ(back.at(23), g.at(23));
}

TEST_F(GridOutput, FailedWriteLeavesTheNameAsItWas)
{
    // A grid without values cannot be written, after its file has been
    // opened: a new name stays free, a file it would replace keeps its
    // content, an appended file its earlier records.
    Grid empty;
    empty.r.domain = g.r.domain;
    for (int type : {2, 3, 11}) {
        for (bool existed : {false, true}) {
            const std::string name = "fail" + std::to_string(type) + (existed ? "old" : "new");
            if (existed) {
                ASSERT_EQ(GRD_save_file(name.c_str(), &g.r, &info, type), 1);
            }
            const std::string before = existed ? slurp(path(name)) : "";
            FLAG_set(FLAG_FILE_PARAM, 1);
            messages().clear();
            EXPECT_EQ(GRD_save_file(name.c_str(), &empty.r, &info, type), 0) << name;
            EXPECT_NE(all_messages().find("GRD_save_file: Unable to write grid file: " + path(name) + "\n"),
                      std::string::npos)
                << name << all_messages();
            EXPECT_EQ(std::filesystem::exists(path(name)), existed) << name;
            if (existed) {
                EXPECT_EQ(slurp(path(name)), before) << name;
            }
            FLAG_set(FLAG_FILE_PARAM, -9999);
        }
    }

    ASSERT_EQ(GRD_save_file("kept.grd", &g.r, &info, 2), 1);
    const std::string kept = slurp(path("kept.grd"));
    FLAG_set(FLAG_FILE_PARAM, 2);
    EXPECT_EQ(GRD_save_file("kept.grd", &empty.r, &info, 2), 0);
    EXPECT_EQ(slurp(path("kept.grd")), kept);
    FLAG_set(FLAG_FILE_PARAM, -9999);

    // The split form: a file that cannot take the grid is removed too.
    const int fd = GRD_open_out_file("split.grd", 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GRD_save_grid(fd, &empty.r, &info), -1);
    EXPECT_FALSE(std::filesystem::exists(path("split.grd")));

    // An existing file the output cannot open is left alone.
    ASSERT_EQ(GRD_save_file("kept.nc", &g.r, &info, 11), 1);
    const std::string before = slurp(path("kept.nc"));
    FLAG_set(FLAG_FILE_PARAM, 2);  // netCDF files take no appended records
    EXPECT_EQ(GRD_save_file("kept.nc", &g.r, &info, 11), 0);
    EXPECT_EQ(slurp(path("kept.nc")), before);
    // Nothing but the files named is left in the folder.
    EXPECT_EQ(listing(), (std::vector<std::string>{"fail11old", "fail2old", "fail3old", "kept.grd", "kept.nc",
                                                   "name_conv"}));
}

// Under a file size limit of nothing and of all but the last kilobyte of
// the file (a disk that fills up), every write fails with a message: a new
// name is left free, a file it would replace keeps its content, a file
// appended to is cut back to its old length, and no file of the write is
// left in the folder.
TEST_F(GridOutput, WritesUnderAFileSizeLimit)
{
    Grid big;
    dated_grid(big, 200, 200, [](int i) { return 0.001f * static_cast<float>(i % 977); });
    GRD_info binfo;
    GRD_set_info(&binfo, &big.r.date, &big.r.domain);
    FLAG_set(FLAG_FILE_PARAM, 1);
    // The new content made unnamed, and under a hidden name.
    for (int mode : {2, 3, 11, -2, -3, -11}) {
        const int type = std::abs(mode);
        GRD_replace_seams(mode > 0, nullptr);
        const std::string full = "full" + std::to_string(type);
        ASSERT_EQ(GRD_save_file(full.c_str(), &big.r, &binfo, type), 1) << all_messages();
        const auto size = static_cast<rlim_t>(std::filesystem::file_size(path(full)));
        text("exist", "keep\n");
        const std::vector<std::string> before = listing();
        for (rlim_t limit : {rlim_t{0}, size - 1024}) {
            const std::string what = std::to_string(mode) + " limit " + std::to_string(limit);
            messages().clear();
            {
                FileSizeLimit lim(limit);
                ASSERT_TRUE(lim.ok());
                EXPECT_EQ(GRD_save_file("new", &big.r, &binfo, type), 0) << what;
                EXPECT_EQ(GRD_save_file("exist", &big.r, &binfo, type), 0) << what;
            }
            // The netCDF library may fail already at the creation, on the
            // header it writes there.
            for (const std::string &name : {path("new"), path("exist")}) {
                const std::string m = all_messages();
                EXPECT_TRUE(m.find("GRD_save_file: Unable to write grid file: " + name + "\n") != std::string::npos ||
                            (type == 11 && m.find("GRD_save_file: Unable to create grid file: " + name + "\n") !=
                                               std::string::npos))
                    << what << m;
            }
            // The messages name the file asked for, never the one written beside it.
            EXPECT_EQ(all_messages().find(path(".")), std::string::npos) << what << all_messages();
            EXPECT_EQ(slurp(path("exist")), "keep\n") << what;
            EXPECT_EQ(listing(), before) << what;
        }
    }

    // Appending: the limit falls on the old end of the file or inside the
    // record added.
    FLAG_set(FLAG_FILE_PARAM, 2);
    for (int type : {2, 3}) {
        for (rlim_t past : {rlim_t{0}, rlim_t{1024}}) {
            const std::string what = std::to_string(type) + " past " + std::to_string(past);
            FLAG_set(FLAG_FILE_PARAM, 1);
            ASSERT_EQ(GRD_save_file("app", &g.r, &info, type), 1);
            FLAG_set(FLAG_FILE_PARAM, 2);
            const std::string old = slurp(path("app"));
            messages().clear();
            {
                FileSizeLimit lim(old.size() + past);
                ASSERT_TRUE(lim.ok());
                EXPECT_EQ(GRD_save_file("app", &big.r, &binfo, type), 0) << what;
            }
            EXPECT_NE(all_messages().find("GRD_save_file: Unable to write grid file: " + path("app") + "\n"),
                      std::string::npos)
                << what << all_messages();
            EXPECT_EQ(slurp(path("app")), old) << what;
        }
    }
}

// Names that hold no regular file (a FIFO, a device, a dangling link, a
// folder) and names below a regular file are refused before anything is
// opened, for every form and for the split open: each node stays as it
// was.  A link to a regular file writes that file and stays a link.
TEST_F(GridOutput, NamesThatAreNoRegularFile)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // A reader on the FIFO, so that a faulty open for writing cannot block.
    const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A device of the test's own that refuses every write (as /dev/full).
    const bool device = mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    text("plain", "x");
    std::filesystem::create_directory(path("folder"));
    const std::vector<std::string> before = listing();
    for (int type : {2, 3, 11}) {
        for (int flag : {1, 2}) {
            FLAG_set(FLAG_FILE_PARAM, flag);
            for (const char *name : {"fifo", "full", "dangling", "folder", "plain/sub.grd"}) {
                if (!device && std::string(name) == "full") continue;
                const std::string what = std::to_string(type) + " " + name;
                messages().clear();
                EXPECT_EQ(GRD_save_file(name, &g.r, &info, type), 0) << what;
                EXPECT_NE(all_messages().find("GRD_save_file: "), std::string::npos) << what;
                EXPECT_EQ(GRD_open_out_file(name, type), -1) << what;
            }
        }
    }
    close(reader);
    EXPECT_EQ(listing(), before);
    struct stat st;
    ASSERT_EQ(lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (device) {
        ASSERT_EQ(lstat(path("full").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 7));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path("dangling")));
    EXPECT_EQ(std::filesystem::read_symlink(path("dangling")), "nowhere");
    EXPECT_EQ(slurp(path("plain")), "x");
    EXPECT_TRUE(std::filesystem::is_empty(path("folder")));

    // The netCDF layer itself never hands such a name to the library, which
    // would remove it.
    int t = 11;
    EXPECT_EQ(GRD_open(path("fifo").c_str(), 1, &t), -1);
    EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));

    FLAG_set(FLAG_FILE_PARAM, 1);
    text("target.grd", "old");
    ASSERT_EQ(symlink("target.grd", path("link.grd").c_str()), 0);
    ASSERT_EQ(GRD_save_file("link.grd", &g.r, &info, 2), 1) << all_messages();
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.grd")));
    Grid back;
    GRD_info binfo;
    int btype = 0;
    ASSERT_EQ(GRD_read_file((path("target.grd") + "#0").c_str(), &back.r, &binfo, &btype), 1);
    EXPECT_EQ(back.at(4), 1.0f);
}

// A device that refuses every write: the record's write and the file's
// close report it, whether the bytes fail at a record or at the close.
TEST_F(GridOutput, WritesOntoAFullDevice)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (int type : {2, 3}) {
        int t = type;
        int fd = GRD_open("/dev/full", 1, &t);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);  // held in the stream's buffer
        EXPECT_EQ(GRD_close(fd), -1) << type;
        fd = GRD_open("/dev/full", 1, &t);
        ASSERT_GE(fd, 0);
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), -1) << type;
        GRD_close(fd);
    }
}

// A slot opened for output and closed without its grid drops the file
// being written: the name keeps its old content, nothing else is left, and
// a save on the slot's next user writes that user's file alone.  The new
// content is made unnamed (the default) or under a hidden name.
TEST_F(GridOutput, ClosedOutputSlotForgetsItsFile)
{
    FLAG_set(FLAG_FILE_PARAM, 1);
    for (int unnamed : {1, 0}) {
        GRD_replace_seams(unnamed, nullptr);
        for (int type : {2, 3, 11}) {
            const std::string what = std::to_string(type) + (unnamed ? " unnamed" : " hidden");
            ASSERT_EQ(GRD_save_file("a.grd", &g.r, &info, type), 1) << what;
            const std::string before = slurp(path("a.grd"));
            const int fd = GRD_open_out_file("a.grd", type);
            ASSERT_GE(fd, 0) << what;
            EXPECT_EQ(listing().size(), unnamed ? 2u : 3u) << what;
            EXPECT_EQ(GRD_close(fd), 0) << what;
            EXPECT_EQ(listing(), (std::vector<std::string>{"a.grd", "name_conv"})) << what;
            int t = type;
            const int other = GRD_open(path("b.grd").c_str(), 1, &t);
            ASSERT_EQ(other, fd) << what;
            EXPECT_EQ(GRD_save_grid(other, &g.r, &info), 0) << what;
            EXPECT_EQ(slurp(path("a.grd")), before) << what;
            Grid back;
            GRD_info binfo;
            int btype = 0;
            ASSERT_EQ(GRD_read_file((path("b.grd") + "#0").c_str(), &back.r, &binfo, &btype), 1) << what;
            EXPECT_EQ(back.at(4), g.at(4)) << what;
            EXPECT_EQ(listing(), (std::vector<std::string>{"a.grd", "b.grd", "name_conv"})) << what;
            std::filesystem::remove(path("a.grd"));
            std::filesystem::remove(path("b.grd"));
        }
    }
}

// Every sequence of three split calls on two existing names (open either
// name for output, close the oldest open slot, save the newest, write a
// third file through a plain slot), then the end of the run (every slot
// closed): each name holds its old content unless a slot opened for it
// was saved, and then the new grid; no other file is left.  The new
// content made unnamed and under a hidden name; sequences that close or
// save with no slot open are left out (every save flushes to the disk).
TEST_F(GridOutput, EverySequenceOfSplitCallsKeepsEachNameWhole)
{
    FLAG_set(FLAG_FILE_PARAM, 1);
    ASSERT_EQ(GRD_save_file("ref", &g.r, &info, 2), 1);
    const std::string fresh = slurp(path("ref"));
    std::filesystem::remove(path("ref"));
    const std::string ops = "ABcsp";
    for (int unnamed : {1, 0}) {
        GRD_replace_seams(unnamed, nullptr);
        const int length = 3;
        int sequences = 1;
        for (int k = 0; k < length; ++k) sequences *= 5;
        for (int code = 0; code < sequences; ++code) {
            std::string seq;
            int opened = 0;
            bool idle = false;
            for (int k = 0, c = code; k < length; ++k, c /= 5) {
                seq += ops[c % 5];
                if (seq.back() == 'A' || seq.back() == 'B') ++opened;
                if (seq.back() == 'c' || seq.back() == 's') idle = idle || opened-- == 0;
            }
            if (idle) continue;
            const std::string what = seq + (unnamed ? " unnamed" : " hidden");
            text("a", "old a\n");
            text("b", "old b\n");
            std::vector<std::pair<int, char>> open;  // slot and name, oldest first
            bool saved_a = false, saved_b = false, plain = false;
            for (char op : seq) {
                if (op == 'A' || op == 'B') {
                    const int fd = GRD_open_out_file(op == 'A' ? "a" : "b", 2);
                    ASSERT_GE(fd, 0) << what;
                    open.emplace_back(fd, op);
                } else if (op == 'c' && !open.empty()) {
                    EXPECT_EQ(GRD_close(open.front().first), 0) << what;
                    open.erase(open.begin());
                } else if (op == 's' && !open.empty()) {
                    EXPECT_EQ(GRD_save_grid(open.back().first, &g.r, &info), 0) << what;
                    (open.back().second == 'A' ? saved_a : saved_b) = true;
                    open.pop_back();
                } else if (op == 'p') {
                    int t = 2;
                    const int fd = GRD_open(path("c").c_str(), 1, &t);
                    ASSERT_GE(fd, 0) << what;
                    EXPECT_EQ(GRD_save_grid(fd, &g.r, &info), 0) << what;
                    plain = true;
                }
            }
            GRD_reset();
            EXPECT_EQ(slurp(path("a")), saved_a ? fresh : "old a\n") << what;
            EXPECT_EQ(slurp(path("b")), saved_b ? fresh : "old b\n") << what;
            std::vector<std::string> expected{"a", "b", "name_conv"};
            if (plain) expected.insert(expected.begin() + 2, "c");
            EXPECT_EQ(listing(), expected) << what;
            std::filesystem::remove(path("c"));
            if (HasFailure()) return;
        }
    }
}

// The calculator program takes "file_param" among its resources, as -pf
// sets it: "app" appends its result to an existing output file (whose
// record stays as it was), "use" keeps the file and fails, "over" (and no
// word) replaces it; a word it does not know is refused with a message
// and status 2, the file untouched.  Before, every word replaced the file.
TEST_F(GridOutput, CalculatorProgramTakesFileParam)
{
    ASSERT_EQ(GRD_save_file("in.grd", &g.r, &info, 2), 1);
    const std::string out = path("out.grd"), log = path("log");
    const auto calc = [&](const std::string &param) {
        const std::string cmd = std::string(ZEV_HELPER_DIR) + "/grd_calc_helper grid_path=" + dir.string() + " " +
                                param + " -- unit in.grd C = out.grd >" + log + " 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(calc(""), 0) << slurp(log);
    const std::string one = slurp(out);
    ASSERT_FALSE(one.empty());

    const struct Case {
        const char *param;
        int status;
        int records;        // in the file afterwards
        const char *said;   // in what the program printed
    } cases[] = {
        {"file_param=app", 0, 2, ""},
        {"file_param=use", 1, 1, "Unable to overwrite grid file"},
        {"file_param=over", 0, 1, ""},
        {"file_param=append", 2, 1, "file_param is none of use, reuse, over, calc, recalc, app: append"},
        {"file_param=", 2, 1, "file_param is none of"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        ASSERT_EQ(slurp(out), one);
        EXPECT_EQ(calc(c.param), c.status) << slurp(log);
        EXPECT_NE(slurp(log).find(c.said), std::string::npos) << slurp(log);
        const std::string now = slurp(out);
        EXPECT_EQ(now.compare(0, one.size(), one), 0);
        GRD_reset();
        Grid r[2];
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(read_record("out.grd", k, &r[k].r), k < c.records ? 0 : -1) << "record " << k;
        if (c.records == 2) {
            EXPECT_NEAR(r[1].r.grid[0], g.r.grid[0] - 273.15f, 1e-3);
            std::ofstream(out, std::ios::binary | std::ios::trunc) << one;
        }
    }
}
