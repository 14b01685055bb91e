// Created and replaced grid files, as other processes and users meet them:
// a file the user may write in a folder the user may not (written in place,
// its old content put back when the write fails), writers stopped by
// signals at points of their write (in place and renamed), two writers of
// one file at once, a file the user may not write, and what a replaced
// file keeps of the old one (permission bits, owner, hard links).  Text,
// binary and netCDF files.
//
// Files written in place keep their old content in the writer's state
// folder (XDG_STATE_HOME, set here to a folder of the test), never in the
// temporary folder (TMPDIR, set to a folder in memory where the machine
// has one), and name the copy in a mark every reader finds.
//
// Run as root (as CI runs), the writes of an unprivileged user happen in a
// child process that takes the user and group 65534.
#include "grd_replace_fixture.h"

#include <fstream>

// A file the user may write in a folder the user may not: replaced in
// place in every format; under a file size limit the write fails and the
// old content is put back; with no state folder for the copy of the old
// content (a path through a file, a folder held in memory) the write is
// refused with a message saying why.  Nothing is left in either folder,
// and the file carries no mark.
TEST_F(Replace, WritableFileInAFolderThatIsNot)
{
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    std::string before[12];
    for (int type : types) {
        ASSERT_EQ(GRD_save_file(("shared/" + name(type)).c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
        const std::string file = (shared / name(type)).string();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        before[type] = slurp(file);
        ASSERT_LT(before[type].size(), 8192u);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared);

    // A limit above the old files and below the new.
    int status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return 1;
        for (int type : types) {
            messages().clear();
            const std::string p = "shared/" + name(type);
            if (GRD_save_file(p.c_str(), &new_grid.r, &new_info, type) != 0 ||
                all_messages().find("GRD_save_file: Unable to write grid file: " + path(p) + "\n") == std::string::npos) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 10 + type;
            }
        }
        return 0;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int type : types) EXPECT_EQ(slurp((shared / name(type)).string()), before[type]) << type;
    EXPECT_EQ(names_in(shared), files);
    EXPECT_TRUE(copies().empty());

    // No folder for the copy: refused, and the message says why.
    { std::ofstream(dir / "afile") << "x"; }
    ASSERT_EQ(chmod((dir / "afile").c_str(), 0644), 0);
    struct NoFolder {
        std::string xdg, home, why;
    };
    std::vector<NoFolder> none = {
        {(dir / "afile").string(), "", (dir / "afile/zev").string() + " (Not a directory)"},
        {"", (dir / "afile").string(), (dir / "afile/.local/state/zev").string() + " (Not a directory)"}};
    // The root folder as the state folder: its "zev" named with one slash.
    if (!fs::exists("/zev")) none.push_back({"/", "", "/zev (Permission denied)"});
    const std::string mem = memory_folder();
    std::string in_mem;
    if (!mem.empty()) {
        // A folder in memory is none: a power cut takes the copy with it.
        // One not yet made is refused before it is made.
        in_mem = mem + "/zev_state_test." + std::to_string(getpid());
        fs::create_directory(in_mem);
        chmod(in_mem.c_str(), 0777);
        none.push_back({in_mem, "", in_mem + "/zev, which is held in memory (a power cut empties it)"});
        none.push_back({in_mem + "/x", "", in_mem + "/x/zev, which is held in memory (a power cut empties it)"});
    } else {
        std::printf("no folder in memory here: that case is passed over\n");
    }
    for (const NoFolder &c : none) {
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            if (c.xdg.empty()) unsetenv("XDG_STATE_HOME");
            else setenv("XDG_STATE_HOME", c.xdg.c_str(), 1);
            if (!c.home.empty()) setenv("HOME", c.home.c_str(), 1);
            for (int type : types) {
                messages().clear();
                const std::string p = path("shared/" + name(type));
                const std::string m = "GRD_save_file: No new file can be made in its folder (Permission denied) and "
                                      "no copy of its content can be kept in " +
                                      c.why + ": " + p + "\n" + "GRD_save_file: Unable to create grid file: " + p + "\n";
                if (GRD_save_file(("shared/" + name(type)).c_str(), &new_grid.r, &new_info, type) != 0 ||
                    all_messages().find(m) == std::string::npos) {
                    std::fprintf(stderr, "%s", all_messages().c_str());
                    return 10 + type;
                }
            }
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.why << " status " << status;
        for (int type : types) {
            EXPECT_EQ(slurp((shared / name(type)).string()), before[type]) << type;
            EXPECT_FALSE(has_mark((shared / name(type)).string())) << type;
        }
    }
    if (!in_mem.empty()) {
        EXPECT_FALSE(fs::exists(in_mem + "/x"));
        EXPECT_FALSE(fs::exists(in_mem + "/zev"));
        fs::remove_all(in_mem);
    }

    // Without a limit: every format replaced, the file keeps its owner and
    // mode (it is the same file).
    status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        for (int type : types) {
            if (GRD_save_file(("shared/" + name(type)).c_str(), &new_grid.r, &new_info, type) != 1) {
                std::fprintf(stderr, "%s", all_messages().c_str());
                return 10 + type;
            }
        }
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int type : types) {
        const std::string file = (shared / name(type)).string();
        EXPECT_TRUE(holds(file, new_grid)) << type;
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << type;
        if (geteuid() == 0) {
            EXPECT_EQ(st.st_uid, kNobody) << type;
        }
        EXPECT_FALSE(has_mark(file)) << type;
    }
    EXPECT_EQ(names_in(shared), files);
    EXPECT_TRUE(copies().empty());
}

// A writer killed (SIGKILL) once its new content is complete, right before
// the content is given a name: the folder holds the old file and nothing
// else, while the writer waits and after it is gone.
TEST_F(Replace, KilledWriterLeavesTheOldFile)
{
    for (int type : types) {
        ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
        const std::string before = slurp(path(name(type)));
        const std::vector<std::string> files = names_in(dir);
        int ready[2], hold[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(hold), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            g_ready = ready[1];
            g_hold = hold[0];
            GRD_replace_seams(1, block_before_name);
            GRD_save_file(name(type).c_str(), &new_grid.r, &new_info, type);
            _exit(1);
        }
        close(ready[1]);
        close(hold[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << type;   // the writer waits at its rename
        EXPECT_EQ(names_in(dir), files) << type;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(hold[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << type;
        EXPECT_EQ(names_in(dir), files) << type;
        EXPECT_EQ(slurp(path(name(type))), before) << type;
    }
}

// A replaced file is a new file under the old name: it takes the old one's
// permission bits less setuid and setgid and, written by root, its owner
// and group; a hard link to the old file keeps the old content.  A new
// file has the usual bits of a new file.
TEST_F(Replace, ReplacedFileTakesTheOldOnesBits)
{
    const mode_t mask = umask(0);
    umask(mask);
    for (int unnamed : {1, 0}) {
        GRD_replace_seams(unnamed, nullptr);
        for (int type : types) {
            const std::string what = std::to_string(type) + (unnamed ? " unnamed" : " hidden");
            const std::string file = path(name(type));
            ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << what;
            const std::string before = slurp(file);
            if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
            ASSERT_EQ(chmod(file.c_str(), 06750), 0);
            ASSERT_EQ(link(file.c_str(), path("link").c_str()), 0);
            ASSERT_EQ(GRD_save_file(name(type).c_str(), &new_grid.r, &new_info, type), 1) << all_messages();
            EXPECT_TRUE(holds(file, new_grid)) << what;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0750u) << what;
            EXPECT_EQ(st.st_nlink, 1u) << what;
            if (geteuid() == 0) {
                EXPECT_EQ(st.st_uid, kNobody) << what;
                EXPECT_EQ(st.st_gid, kNobody) << what;
            }
            EXPECT_EQ(slurp(path("link")), before) << what;
            fs::remove(path("link"));
            fs::remove(file);
            EXPECT_EQ(names_in(dir), (std::vector<std::string>{"name_conv", "state"})) << what;
        }
    }
}


// A file written in place (the folder takes no new file) whose writer is
// killed before, in the middle of and after writing the new grid.  A signal
// the writer may catch puts the old content back under the name and removes
// its copy; after SIGKILL the copy named at the start of the write holds
// the old content byte for byte, the next read says where it is and the
// next write in place is refused until it is gone.
TEST_F(Interrupted, InPlaceWriteKeepsTheOldContent)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        const std::string before = slurp(file);
        for (Stop stop : kStops) {
            for (int sig : kSignalsSent) {
                const std::string w = what(type, stop, sig);
                std::string mess;
                int status = 0;
                const pid_t pid = stopped_writer(rel, type, stop, true, true, &mess, &status);
                if (pid < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
                ASSERT_GT(pid, 0) << w << " status " << status;
                const std::string kept = kept_copy(file);
                ASSERT_FALSE(kept.empty()) << w;
                EXPECT_FALSE(in_memory(kept)) << w;
                EXPECT_TRUE(has_mark(file)) << w;
                if (stop != Stop::mid_write) {
                    EXPECT_NE(mess.find("Keeping the old content of grid file " + file + " in: " + kept + "\n"),
                              std::string::npos) << w << mess;
                }
                EXPECT_EQ(slurp(kept), before) << w;
                kill(pid, sig);
                waitpid(pid, &status, 0);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << w << " status " << status;
                EXPECT_EQ(names_in(shared), files) << w;
                if (sig != SIGKILL) {
                    EXPECT_EQ(slurp(file), before) << w;
                    EXPECT_TRUE(copies().empty()) << w;
                    EXPECT_FALSE(has_mark(file)) << w;
                    continue;
                }
                EXPECT_EQ(copies(), std::vector<std::string>{fs::path(kept).filename().string()}) << w;
                EXPECT_EQ(slurp(kept), before) << w;
                // Killed with its new content whole: no leftover to tell
                // (KilledInsideTheCommit follows it further).
                if (stop == Stop::complete) {
                    messages().clear();
                    EXPECT_TRUE(holds(file, new_grid)) << w;
                    EXPECT_EQ(all_messages().find("incomplete"), std::string::npos) << w << all_messages();
                    { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
                    fs::remove(kept);
                    continue;
                }
                // The next read and write, as the same user.
                status = in_child([&] {
                    if (!drop_root()) return kNoDrop;
                    child_folders();
                    messages().clear();
                    Grid back;
                    GRD_info info;
                    int t = 0;
                    GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
                    if (all_messages().find("Grid file " + file +
                                            " was left incomplete by an interrupted write; its old content is "
                                            "kept in: " + kept + "\n") == std::string::npos)
                        return 10;
                    messages().clear();
                    if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 0 ||
                        all_messages().find("GRD_save_file: No new file can be made in its folder (Permission "
                                            "denied) and the old content of an interrupted write of it is still "
                                            "kept in " + kept + ": " + file + "\n") == std::string::npos)
                        return 11;
                    return 0;
                });
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w << " status " << status;
                EXPECT_EQ(slurp(kept), before) << w;
                // The user puts the old content back (the next write finds
                // the mark without its copy and drops it).
                { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
                fs::remove(kept);
            }
        }
    }
}

// The same writers in a folder that takes new files: whatever stops them,
// the folder holds the old file and nothing beside it.  A new file under a
// hidden name (where no unnamed one can be made) is removed by the signals
// that may be caught.
TEST_F(Interrupted, RenamedWriteLeavesTheOldFile)
{
    old_files("");
    const std::vector<std::string> files = names_in(dir);
    for (int unnamed : {1, 0}) {
        for (int type : types) {
            const std::string file = path(name(type)), before = slurp(file);
            for (Stop stop : kStops) {
                for (int sig : kSignalsSent) {
                    // A killed writer cannot remove a name it gave.
                    if (!unnamed && sig == SIGKILL) continue;
                    const std::string w = what(type, stop, sig) + (unnamed ? " unnamed" : " hidden");
                    std::string mess;
                    int status = 0;
                    const pid_t pid = stopped_writer(name(type), type, stop, false, unnamed, &mess, &status);
                    ASSERT_GT(pid, 0) << w << " status " << status;
                    kill(pid, sig);
                    waitpid(pid, &status, 0);
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << w << " status " << status;
                    EXPECT_EQ(names_in(dir), files) << w;
                    EXPECT_EQ(slurp(file), before) << w;
                }
            }
        }
    }
    EXPECT_TRUE(copies().empty());
}

// A file the user may not write is refused, though its folder takes new
// files: mode 0444 of the user's own, 0644 of another user.  The content
// and the folder stay as they were.
TEST_F(Replace, FileTheUserMayNotWriteIsRefused)
{
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    struct Case {
        const char *name;
        mode_t mode;
        bool own;
    };
    const Case cases[] = {{"read_only", 0444, true}, {"others", 0644, false}};
    std::vector<std::string> before;
    for (const Case &c : cases) {
        for (int type : types) {
            const std::string n = c.name + name(type);
            ASSERT_EQ(GRD_save_file(n.c_str(), &old_grid.r, &old_info, type), 1);
            if (geteuid() == 0 && c.own) {
                ASSERT_EQ(chown(path(n).c_str(), kNobody, kNobody), 0);
            }
            ASSERT_EQ(chmod(path(n).c_str(), c.mode), 0);
            before.push_back(slurp(path(n)));
        }
    }
    const std::vector<std::string> files = names_in(dir);
    const int status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        int code = 10;
        for (const Case &c : cases) {
            // A user who owns every file here meets no other user's.
            if (geteuid() != kNobody && !c.own) continue;
            for (int type : types) {
                ++code;
                const std::string n = c.name + name(type), p = path(n);
                messages().clear();
                if (GRD_save_file(n.c_str(), &new_grid.r, &new_info, type) != 0 ||
                    all_messages() != "GRD_save_file: Grid file may not be written (Permission denied): " + p +
                                          "\nGRD_save_file: Unable to overwrite grid file: " + p + "\n")
                    return code;
                messages().clear();
                if (GRD_open_out_file(n.c_str(), type) != -1 ||
                    all_messages().find("GRD_open_out_file: Unable to overwrite grid file: " + p + "\n") ==
                        std::string::npos)
                    return code + 50;
            }
        }
        return 0;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    size_t i = 0;
    for (const Case &c : cases)
        for (int type : types) EXPECT_EQ(slurp(path(c.name + name(type))), before[i++]) << c.name << type;
    EXPECT_EQ(names_in(dir), files);
}

// Two writers of one file at once.  In place, the second waits for the
// first: it is refused once the first outlasts its wait (and a read then
// finds no leftover of an interrupted write); the first's file is then its
// whole grid, and the second may write.  A second writer whose wait the
// first ends writes after it: the last one wins.  A write in place leaves
// the signal actions as they were.  Where the folder takes new files each
// writer has a file of its own, and the name holds one of them whole: the
// first one renamed (the other finds the name holding another file).
TEST_F(Interrupted, OneWriterAtATime)
{
    Grid small;
    dated_grid(small, 3, 2, [](int i) { return 100.0f + static_cast<float>(i); });
    GRD_info small_info;
    GRD_set_info(&small_info, &small.r.date, &small.r.domain);
    old_files("shared/");
    old_files("");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::vector<std::string> files = names_in(shared), top = names_in(dir);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel);
        std::string mess;
        int status = 0, release = -1;
        const pid_t first = stopped_writer(rel, type, Stop::complete, true, true, &mess, &status, &release);
        if (first < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        ASSERT_GT(first, 0) << type << " status " << status;
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            messages().clear();
            GRD_lock_wait(200);
            if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 0 ||
                all_messages().find("GRD_save_file: No new file can be made in its folder (Permission denied) and "
                                    "the file is being written in place by another writer: " + file + "\n") ==
                    std::string::npos)
                return 10;
            struct Say {
                ~Say() { std::fprintf(stderr, "%s", all_messages().c_str()); }
            } say;
            // A read does not wait here (the first writer waits for the
            // parent): it is refused, and finds no leftover.
            messages().clear();
            GRD_lock_wait(0);
            Grid back;
            GRD_info info;
            int t = 0;
            if (GRD_read_file(rel.c_str(), &back.r, &info, &t) == 1 ||
                all_messages().find("Grid file is being written in place by another process: " + file + "\n") ==
                    std::string::npos)
                return 12;
            return all_messages().find("interrupted") == std::string::npos ? 0 : 11;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        close(release);
        waitpid(first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_TRUE(holds(file, new_grid)) << type;
        EXPECT_TRUE(copies().empty()) << type;

        // Now the second may write; the caller's own handler stays.
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            struct sigaction own {};
            own.sa_handler = [](int) {};
            if (sigaction(SIGHUP, &own, nullptr) != 0) return 9;
            if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 1) return 10;
            struct sigaction now {};
            sigaction(SIGHUP, nullptr, &now);
            if (now.sa_handler != own.sa_handler) return 11;
            for (int sig : {SIGINT, SIGQUIT, SIGTERM})
                if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return 12;
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_TRUE(holds(file, small)) << type;
        EXPECT_EQ(names_in(shared), files) << type;

        // The second comes while the first holds the file and waits (it
        // says so when its wait begins); the first ends within that wait,
        // and the second writes after it.
        const pid_t held = stopped_writer(rel, type, Stop::complete, true, true, &mess, &status, &release);
        ASSERT_GT(held, 0) << type << " status " << status;
        int waits[2];
        ASSERT_EQ(pipe(waits), 0);
        const pid_t second = fork();
        if (second == 0) {
            close(release);   // the first goes on when the parent closes it
            close(waits[0]);
            if (!drop_root()) _exit(kNoDrop);
            child_folders();
            g_waits = waits[1];
            GRD_lock_wait_seam(tell_waiting);
            GRD_lock_wait(20000);
            if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) == 1) _exit(0);
            std::fprintf(stderr, "%s", all_messages().c_str());
            _exit(10);
        }
        ASSERT_GT(second, 0);
        close(waits[1]);
        EXPECT_TRUE(await_wait_or_end(waits[0])) << type << ": the second writer did not wait";
        close(release);
        waitpid(held, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        waitpid(second, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        EXPECT_TRUE(holds(file, small)) << type;
        EXPECT_TRUE(copies().empty()) << type;
        EXPECT_EQ(names_in(shared), files) << type;

        // Renamed: the first writer stopped with its whole file, the second
        // renames its own; the first then finds the name holding another
        // file than the one it opened, and its write is dropped.
        ASSERT_EQ(GRD_save_file(name(type).c_str(), &old_grid.r, &old_info, type), 1);
        const pid_t renamer = stopped_writer(name(type), type, Stop::complete, false, true, &mess, &status, &release);
        ASSERT_GT(renamer, 0) << type << " status " << status;
        EXPECT_EQ(GRD_save_file(name(type).c_str(), &small.r, &small_info, type), 1) << type;
        EXPECT_TRUE(holds(path(name(type)), small)) << type;
        close(release);
        waitpid(renamer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << type << " status " << status;
        EXPECT_TRUE(holds(path(name(type)), small)) << type;
        EXPECT_EQ(names_in(dir), top) << type;
    }
}

namespace {

// The README's lines for a write in place, "<file>" and "<copy>" in them
// replaced: the first begins "Keeping the old content", the second is the
// word of a read or write of a file the write left cut.
std::vector<std::string> readme_lines(const std::string &file, const std::string &copy)
{
    std::ifstream in(std::string(ZEV_SOURCE_DIR) + "/README.md");
    std::vector<std::string> found(2);
    for (std::string line; std::getline(in, line);) {
        const int k = line.rfind("Keeping the old content", 0) == 0 ? 0
                      : line.rfind("Grid file <file> was left incomplete", 0) == 0 ? 1
                                                                                   : -1;
        if (k < 0) continue;
        for (const auto &[from, to] : {std::pair<std::string, std::string>{"<file>", file}, {"<copy>", copy}})
            for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
        found[k] = line + "\n";
    }
    return found;
}

// Runs the grid calculator program with `args`, as the unprivileged user
// when `nobody` (with the children's folders); its exit status, all it
// printed in *out.
int run_calc(const std::function<void()> &folders, bool nobody, const std::vector<std::string> &args,
             const fs::path &log, std::string *out)
{
    { std::ofstream(log, std::ios::trunc); }
    chmod(log.c_str(), 0666);
    const int status = in_child([&] {
        if (nobody && !drop_root()) return kNoDrop;
        folders();
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) return 91;
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<std::string> words = {std::string(ZEV_HELPER_DIR) + "/grd_calc_helper"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 92;
    });
    *out = slurp(log.string());
    return status;
}

}  // namespace

// After a writer in place is killed (SIGKILL), every reader names the copy
// in the README's words: the owner and root, through the calculator's
// reads, the library's GRD_open and GRD_read and the calculator program;
// the program's own write in place prints the README's "Keeping" line.
TEST_F(Interrupted, EveryReaderNamesTheCopy)
{
    old_files("shared/");
    old_files("");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const auto folders = [this] { child_folders(); };
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel), before = slurp(file);
        int status = 0;
        const int killed = kill_mid_write(rel, type, &status);
        if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
        ASSERT_EQ(killed, 1) << type << " status " << status;
        const std::string kept = kept_copy(file);
        ASSERT_FALSE(kept.empty()) << type;
        ASSERT_EQ(slurp(kept), before) << type;
        const std::string said = readme_lines(file, kept)[1];
        ASSERT_FALSE(said.empty()) << "README.md quotes no line for a file left incomplete";

        // The library's reads, as the owner and as root.
        const auto reads = [&]() -> int {
            messages().clear();
            Grid back;
            GRD_info info;
            int t = 0;
            GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
            if (all_messages().find(said) == std::string::npos) return 20;
            messages().clear();
            int ft = 0;
            const int fd = GRD_open(file.c_str(), 0, &ft);
            if (all_messages().find(said) == std::string::npos) return 21;
            if (fd < 0) return 0;   // a netCDF file cut in its header does not open
            GRD_info i2;
            int n = 0;
            Grid r;
            const bool cut = GRD_getinfo(fd, &i2) != 0 || GRD_read(fd, &r.r, 0, &n) != 0;
            GRD_close(fd);
            return cut ? 0 : 22;
        };
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            return reads();
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " owner, status " << status;
        if (geteuid() == 0) {
            EXPECT_EQ(reads(), 0) << type << " root " << all_messages();
        }

        // The calculator program, as the owner and as root ("max" reads
        // the file).
        for (bool nobody : {true, false}) {
            std::string out;
            status = run_calc(folders, nobody, {"grid_path=" + dir.string(), "--", "max", rel}, dir / "calc.log", &out);
            EXPECT_NE(out.find(said), std::string::npos) << type << (nobody ? " owner" : " root") << ": " << out;
        }
        EXPECT_EQ(slurp(kept), before) << type;
        // Back to the old content.
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
        fs::remove(kept);
    }

    // The program writing in place says where the old content is kept.
    std::string out;
    const int status = run_calc(folders, true,
                                {"grid_path=" + dir.string(), "--", name(2), "add", "#1", "=", "shared/" + name(2)},
                                dir / "calc.log", &out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << out;
    const std::string keeping = readme_lines(path("shared/" + name(2)), (state / "zev").string() + "/@")[0];
    ASSERT_FALSE(keeping.empty()) << "README.md quotes no \"Keeping\" line";
    EXPECT_NE(out.find(keeping.substr(0, keeping.find('@'))), std::string::npos) << out;
    EXPECT_TRUE(copies().empty());
}

// Killed right after its copy is kept, before it touched the file, a
// writer in place leaves the file whole: no read, by root or the owner,
// calls it incomplete, the next write in place goes on, and the leftover
// copy and mark go.
TEST_F(Interrupted, KilledBeforeTheFileIsCut)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel), before = slurp(file);
        for (bool root_first : {true, false}) {
            const std::string w = std::to_string(type) + (root_first ? " root first" : " owner first");
            int status = 0;
            const int killed = kill_at(rel, type, Stop::copied, &status);
            if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
            ASSERT_EQ(killed, 1) << w << " status " << status;
            ASSERT_FALSE(kept_copy(file).empty()) << w;
            ASSERT_TRUE(has_mark(file)) << w;
            EXPECT_EQ(slurp(file), before) << w;
            if (root_first && geteuid() == 0) {
                messages().clear();
                EXPECT_TRUE(holds(file, old_grid)) << w;
                EXPECT_EQ(all_messages().find("incomplete"), std::string::npos) << w << all_messages();
            }
            status = in_child([&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                messages().clear();
                if (!holds(file, old_grid)) return 10;
                if (all_messages().find("incomplete") != std::string::npos) return 11;
                if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 1) return 12;
                if (all_messages().find("incomplete") != std::string::npos ||
                    all_messages().find("still kept") != std::string::npos)
                    return 13;
                return holds(file, new_grid) ? 0 : 14;
            });
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w << " status " << status;
            EXPECT_TRUE(copies().empty()) << w;
            EXPECT_FALSE(has_mark(file)) << w;
            { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
        }
    }
}

// Killed inside its commit, once its new content is whole and flushed:
// before the copy and the mark go, and after the copy went but before the
// mark did.  No reader calls the file incomplete or replaced, and no read
// (root's or the owner's) changes anything; the owner's next write in
// place goes on and clears the leftover: no copy is left behind (stale or
// not), and no mark.
TEST_F(Interrupted, KilledInsideTheCommit)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel), before = slurp(file);
        for (bool copy_gone : {false, true}) {
            const std::string w = std::to_string(type) + (copy_gone ? " after the copy went" : " before the copy went");
            int status = 0;
            const int killed = kill_at(rel, type, Stop::complete, &status);
            if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
            ASSERT_EQ(killed, 1) << w << " status " << status;
            const std::string kept = kept_copy(file);
            ASSERT_FALSE(kept.empty()) << w;
            ASSERT_TRUE(has_mark(file)) << w;
            if (copy_gone) fs::remove(kept);
            // Nothing said of a leftover.
            const auto quiet = [] {
                const std::string m = all_messages();
                for (const char *word : {"incomplete", "replaced", "mark", "kept"})
                    if (m.find(word) != std::string::npos) return false;
                return true;
            };
            if (geteuid() == 0) {
                messages().clear();
                EXPECT_TRUE(holds(file, new_grid)) << w;
                EXPECT_TRUE(quiet()) << w << all_messages();
                EXPECT_TRUE(has_mark(file)) << w;
                EXPECT_EQ(fs::exists(kept), !copy_gone) << w;
            }
            status = in_child([&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                messages().clear();
                if (!holds(file, new_grid)) return 10;
                if (!quiet()) return 11;
                if (!has_mark(file) || names_in(state / "zev").size() != (copy_gone ? 0u : 1u)) return 12;
                if (GRD_save_file(rel.c_str(), &old_grid.r, &old_info, type) != 1) return 13;
                if (has_mark(file) || !names_in(state / "zev").empty()) return 15;
                return holds(file, old_grid) ? 0 : 14;
            });
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w << " status " << status;
            EXPECT_TRUE(copies().empty()) << w;
            EXPECT_FALSE(has_mark(file)) << w;
            { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
        }
    }
}

// A file a killed writer left cut, removed by its user and another grid
// moved to its name (given the same inode where the file system reuses
// it): the new file is read and written in place without a word of the
// old copy as its content.  Reads change nothing; the copy is said once to
// be stale by the owner's write in place (as a copy of another file under
// the inode where the inode was reused, else as a copy of a file whose
// name holds another now) and stays, renamed, for the user.
TEST_F(Interrupted, CopyOfAReplacedFileIsStale)
{
    Grid other;
    dated_grid(other, 5, 3, [](int i) { return 50.0f - static_cast<float>(i); });
    GRD_info other_info;
    GRD_set_info(&other_info, &other.r.date, &other.r.domain);
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    int reused = 0;
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel), before = slurp(file);
        int status = 0;
        const int killed = kill_mid_write(rel, type, &status);
        if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
        ASSERT_EQ(killed, 1) << type << " status " << status;
        const std::string kept = kept_copy(file);
        ASSERT_FALSE(kept.empty()) << type;

        // The damaged file goes; another grid, made beside, takes its name.
        struct stat was {}, now {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        ASSERT_EQ(unlink(file.c_str()), 0);
        ASSERT_EQ(GRD_save_file(("other" + name(type)).c_str(), &other.r, &other_info, type), 1) << all_messages();
        ASSERT_EQ(rename(path("other" + name(type)).c_str(), file.c_str()), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        const bool same = now.st_ino == was.st_ino;
        reused += same;
        std::printf("type %d: the new file %s the inode of the old\n", type, same ? "has" : "does not have");
        const std::string stale =
            kept.substr(0, kept.rfind('/') + 1) + "zev_grid_stale." + kept.substr(kept.rfind('/') + 1 + 13);

        // Root's read: no word of the copy.
        if (geteuid() == 0) {
            messages().clear();
            EXPECT_TRUE(holds(file, other)) << type;
            EXPECT_EQ(all_messages().find(kept), std::string::npos) << type << all_messages();
        }
        status = in_child([&] {
            if (!drop_root()) return kNoDrop;
            child_folders();
            struct Say {
                ~Say() { std::fprintf(stderr, "%s", all_messages().c_str()); }
            } say;
            // The owner's reads say nothing of the copy and change nothing.
            for (int round = 0; round < 2; ++round) {
                messages().clear();
                if (!holds(file, other)) return 10;
                if (all_messages().find("incomplete") != std::string::npos) return 11;
                if (all_messages().find(kept) != std::string::npos || !fs::exists(kept)) return 12;
            }
            // The write in place says it once, in the words of what it
            // found; the next write says nothing.
            const std::string once = "The old content kept in " + kept + " is not that of grid file " + file +
                                     ", which was replaced since; it stays in: " + stale + "\n";
            const std::string replaced = "The old content kept in " + kept + " was taken of grid file " + file +
                                         ", which was replaced or removed since; it stays in: " + stale + "\n";
            messages().clear();
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 1) return 14;
            const std::string said = all_messages();
            if (said.find("incomplete") != std::string::npos) return 15;
            if ((said.find(once) != std::string::npos) != same || (said.find(replaced) != std::string::npos) == same)
                return 16;
            messages().clear();
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) != 1) return 17;
            if (all_messages().find(kept) != std::string::npos) return 18;
            if (!holds(file, new_grid)) return 19;
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type << " status " << status;
        // The old content stays for the user under the stale name.
        EXPECT_EQ(slurp(stale), before) << type;
        EXPECT_EQ(copies().size(), 1u) << type;
        fs::remove(stale);
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
    }
    std::printf("inode reused %d of 3 times\n", reused);

    // The same whether or not the file system reused the inode: a copy of
    // this user's under the device and inode of a file whose mark does not
    // name it is said stale once, by the write in place; reads say nothing.
    const std::string file = path("shared/" + name(2));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const std::string tail = std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + ".0123456789abcdef";
    const std::string fake = (state / "zev" / (GRD_KEPT_PREFIX + tail)).string();
    const std::string stale = (state / "zev" / ("zev_grid_stale." + tail)).string();
    { std::ofstream(fake) << "the old content of another file\n"; }
    if (geteuid() == 0) {
        ASSERT_EQ(chown(fake.c_str(), kNobody, kNobody), 0);
    }
    const int status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        const std::string once = "The old content kept in " + fake + " is not that of grid file " + file +
                                 ", which was replaced since; it stays in: " + stale + "\n";
        for (int round = 0; round < 2; ++round) {
            messages().clear();
            if (!holds(file, old_grid)) return 10 + round;
            if (all_messages().find(fake) != std::string::npos || !fs::exists(fake)) return 20 + round;
        }
        for (int round = 0; round < 2; ++round) {
            messages().clear();
            if (GRD_save_file(("shared/" + name(2)).c_str(), &new_grid.r, &new_info, 2) != 1) return 30 + round;
            const size_t at = all_messages().find(once);
            if (round == 0 ? at == std::string::npos : at != std::string::npos) return 40 + round;
        }
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(copies(), std::vector<std::string>{"zev_grid_stale." + tail});
}

// A file left cut by a killed writer, copied with its attributes (cp -a):
// the copy, cut too, carries the mark of the other file.  Root's reads and
// the owner's say so every time, naming the other file's copy (a copy of
// the owner's), and change nothing; the owner's write of the file in place
// goes on, and leaves no mark.  The file the mark was made of still names
// its copy.
TEST_F(Interrupted, FileCopiedWithAnothersMarkSaysSo)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::string rel = "shared/" + name(2), file = path(rel);
    int status = 0;
    const int killed = kill_mid_write(rel, 2, &status);
    if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
    ASSERT_EQ(killed, 1) << "status " << status;
    const std::string kept = kept_copy(file);
    ASSERT_FALSE(kept.empty());
    const std::string copied = path("copied");
    ASSERT_EQ(std::system(("cp -a " + file + " " + copied).c_str()), 0);
    ASSERT_TRUE(has_mark(copied)) << "cp -a kept no attribute here";
    const std::string said = "Grid file " + copied +
                             " carries the mark of another file left incomplete by an interrupted write; that file's "
                             "old content is kept in: " + kept + "\n";
    Grid back;
    GRD_info info;
    int t = 0;
    if (geteuid() == 0) {
        for (int round = 0; round < 2; ++round) {
            messages().clear();
            GRD_read_file((copied + "#0").c_str(), &back.r, &info, &t);
            EXPECT_NE(all_messages().find(said), std::string::npos) << round << all_messages();
            EXPECT_TRUE(has_mark(copied));
        }
    }
    const bool in_place = geteuid() == 0;
    status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        for (int round = 0; round < 2; ++round) {
            messages().clear();
            GRD_read_file((copied + "#0").c_str(), &back.r, &info, &t);
            if (all_messages().find(said) == std::string::npos) return 10 + round;
            if (all_messages().find("was left incomplete") != std::string::npos) return 12;
        }
        if (!has_mark(copied)) return 13;
        messages().clear();
        if (GRD_save_file("copied", &new_grid.r, &new_info, 2) != 1) return 14;
        // (In place where the test runs as root: the folder is root's.)
        if (in_place && all_messages().find("Keeping the old content of grid file " + copied) == std::string::npos)
            return 15;
        return has_mark(copied) || !holds(copied, new_grid) ? 16 : 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The cut file itself: its mark and copy are as they were.
    messages().clear();
    GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
    EXPECT_NE(all_messages().find("Grid file " + file + " was left incomplete by an interrupted write; its old "
                                  "content is kept in: " + kept + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_TRUE(fs::exists(kept));
}

// A copy kept for a file that was since removed and replaced by another
// file (another inode) under its name: the owner's next write in place
// says once which file it was taken of and where it stays, out of the
// copies' names; the next write says nothing of it.
TEST_F(Interrupted, CopyOfAFileReplacedUnderAnotherInodeIsSaidOnce)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::string rel = "shared/" + name(2), file = path(rel), before = slurp(file);
    int status = 0;
    const int killed = kill_mid_write(rel, 2, &status);
    if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
    ASSERT_EQ(killed, 1) << "status " << status;
    const std::string kept = kept_copy(file);
    ASSERT_FALSE(kept.empty());
    // Another file, made while the cut one still stands, takes its name.
    struct stat was {}, now {};
    ASSERT_EQ(stat(file.c_str(), &was), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    ASSERT_EQ(GRD_save_file("shared/other", &old_grid.r, &old_info, 2), 1) << all_messages();
    ASSERT_EQ(rename(path("shared/other").c_str(), file.c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    ASSERT_EQ(stat(file.c_str(), &now), 0);
    ASSERT_NE(now.st_ino, was.st_ino);
    const std::string stale =
        kept.substr(0, kept.rfind('/') + 1) + "zev_grid_stale." + kept.substr(kept.rfind('/') + 1 + 13);
    status = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        struct Say {
            ~Say() { std::fprintf(stderr, "%s", all_messages().c_str()); }
        } say;
        const std::string once = "The old content kept in " + kept + " was taken of grid file " + file +
                                 ", which was replaced or removed since; it stays in: " + stale + "\n";
        for (int round = 0; round < 2; ++round) {
            messages().clear();
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, 2) != 1) return 10 + round;
            const bool told = all_messages().find(once) != std::string::npos;
            if (told != (round == 0)) return 20 + round;
        }
        return holds(file, new_grid) ? 0 : 30;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(copies(), std::vector<std::string>{fs::path(stale).filename().string()});
    EXPECT_EQ(slurp(stale), before);
}

// With TMPDIR in memory and XDG_STATE_HOME unset, the copy of a killed
// write in place is under ~/.local/state/zev, on a file system that is not
// held in memory, byte for byte the old content; the README says where.
TEST_F(Interrupted, CopyIsKeptOnADisk)
{
    const std::string mem = memory_folder();
    if (mem.empty()) std::printf("no folder in memory here: TMPDIR is a folder on the disk\n");
    const fs::path home = dir / "home";
    fs::create_directory(home);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    }
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::string rel = "shared/" + name(3), file = path(rel), before = slurp(file);
    std::string mess;
    int status = 0, ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        g_ready = ready[1];
        g_mess = open("/dev/null", O_WRONLY);
        g_hold = -1;
        if (!drop_root()) _exit(kNoDrop);
        unsetenv("XDG_STATE_HOME");
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", mem.empty() ? (dir / "tmp").c_str() : mem.c_str(), 1);
        GRD_replace_seams(1, stop_here);
        GRD_save_file(rel.c_str(), &new_grid.r, &new_info, 3);
        _exit(4);
    }
    close(ready[1]);
    char c = 0;
    const bool stopped = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!stopped) {
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
        FAIL() << "status " << status;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::vector<std::string> kept = names_in(home / ".local/state/zev");
    ASSERT_EQ(kept.size(), 1u);
    const std::string copy = (home / ".local/state/zev" / kept[0]).string();
    EXPECT_FALSE(in_memory(copy));
    EXPECT_EQ(slurp(copy), before);
    if (!mem.empty()) {
        for (const std::string &n : names_in(mem)) EXPECT_EQ(n.find("zev_grid"), std::string::npos) << n;
    }
    // The README's paragraph names the folder.
    std::ifstream in(std::string(ZEV_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(readme.find("`$XDG_STATE_HOME/zev`"), std::string::npos);
    EXPECT_NE(readme.find("`~/.local/state/zev`"), std::string::npos);
}

// Readers started while a writer in place is stopped at each point of its
// write: refused with a message when they may not wait, else they wait for
// the writer and read the new grid whole; never a part of it with status
// success.
TEST_F(Interrupted, ReaderDuringAWriteInPlace)
{
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    int refused = 0, waited = 0, rounds = 0;
    for (int type : types) {
        const std::string rel = "shared/" + name(type), file = path(rel), before = slurp(file);
        for (Stop stop : {Stop::copied, Stop::opened, Stop::mid_write, Stop::complete}) {
            for (bool wait : {false, true}) {
                // Only a writer stopped with its whole content goes on when
                // let; the others are ended (SIGTERM puts the old content back).
                if (wait && stop != Stop::complete) continue;
                for (int round = 0; round < 4; ++round) {
                    const std::string w = what(type, stop, 0) + (wait ? " waiting" : " not waiting");
                    std::string mess;
                    int status = 0, release = -1;
                    const pid_t pid = stopped_writer(rel, type, stop, true, true, &mess, &status, wait ? &release : nullptr);
                    if (pid < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoDrop)
                        GTEST_SKIP() << "cannot take user 65534";
                    ASSERT_GT(pid, 0) << w << " status " << status;
                    ++rounds;
                    // The reader: root, in a child of its own.
                    int go[2];
                    ASSERT_EQ(pipe(go), 0);
                    const pid_t reader = fork();
                    if (reader == 0) {
                        close(go[1]);
                        if (release >= 0) close(release);
                        GRD_lock_wait(wait ? 60000 : 0);
                        char g;
                        (void)!read(go[0], &g, 1);
                        messages().clear();
                        Grid back;
                        GRD_info info;
                        int t = 0;
                        const int got = GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
                        const bool refusal =
                            all_messages().find("Grid file is being written in place by another process: " + file +
                                                "\n") != std::string::npos;
                        if (got != 1) _exit(refusal ? 0 : 10);
                        auto same = [&](const Grid &g2) {
                            const int n = g2.r.domain.nx * g2.r.domain.ny;
                            if (back.r.domain.nx * back.r.domain.ny != n) return false;
                            for (int i = 0; i < n; ++i)
                                if (back.at(i) != g2.at(i)) return false;
                            return true;
                        };
                        _exit(same(new_grid) ? 1 : same(old_grid) ? 2 : 11);
                    }
                    close(go[0]);
                    (void)!write(go[1], "g", 1);
                    close(go[1]);
                    if (wait) {
                        close(release);
                    }
                    int rstatus = 0;
                    waitpid(reader, &rstatus, 0);
                    if (!wait) kill(pid, SIGTERM);
                    waitpid(pid, &status, 0);
                    ASSERT_TRUE(WIFEXITED(rstatus)) << w << " reader status " << rstatus;
                    const int r = WEXITSTATUS(rstatus);
                    EXPECT_TRUE(r == 0 || r == 1 || r == 2) << w << " reader " << r;
                    if (!wait) {
                        EXPECT_EQ(r, 0) << w;
                        refused += r == 0;
                    } else {
                        EXPECT_EQ(r, 1) << w;
                        waited += r == 1;
                        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w << " writer " << status;
                    }
                    { std::ofstream(file, std::ios::binary | std::ios::trunc) << before; }
                    EXPECT_FALSE(has_mark(file)) << w;
                    EXPECT_TRUE(copies().empty()) << w;
                }
            }
        }
    }
    std::printf("%d rounds: %d reads refused with a message, %d waited and read the new grid whole\n", rounds,
                refused, waited);
}

// A mark is text any user who may write a file can put on it, read by
// every user who reads the file.  One that names a file of the reader's
// (equal in content to the marked file, so that the file reads as whole)
// removes nothing of the reader's; one that names a FIFO does not hold the
// read, and neither names a copy.
TEST_F(Replace, MarkNamingAnotherFileRemovesNothing)
{
    const fs::path file = dir / "marked.grd", own = dir / "readers_own", fifo = dir / "fifo";
    std::ofstream(file) << "the same bytes\n";
    std::ofstream(own) << "the same bytes\n";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const fs::path *named;
        bool whole_by_times;   // the mark records the file's present size and time
    } cases[] = {{&own, true}, {&own, false}, {&fifo, true}, {&fifo, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named->string() + (c.whole_by_times ? ", size and time as recorded" : ", changed since"));
        const int fd = open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        GRD_kept_mark mark;
        ASSERT_TRUE(GRD_kept_mark_of(fd, c.named->string(), &mark));
        if (!c.whole_by_times) mark.size += 1;
        const std::string text = GRD_kept_encode(mark);
        ASSERT_EQ(setxattr(file.c_str(), GRD_KEPT_ATTR, text.data(), text.size(), 0), 0) << std::strerror(errno);
        std::string named;
        const int left = GRD_kept_check(fd, file.string(), false, false, &named);
        close(fd);
        EXPECT_TRUE(fs::exists(own));
        EXPECT_TRUE(fs::is_fifo(fifo));
        if (c.named == &fifo) {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(named, "");
        } else {
            // The reader's file holds what the marked file holds: the file
            // is whole, or the mark names it as a copy; never removed.
            EXPECT_TRUE(left == 0 || named == own.string()) << left << " " << named;
        }
        removexattr(file.c_str(), GRD_KEPT_ATTR);
    }
}
