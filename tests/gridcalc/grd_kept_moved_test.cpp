// A grid file left cut by a killed write in place keeps its state wherever
// it goes: moved to another folder, renamed in its own, hard-linked, or
// its copy backed up with the state folder (cp -al, cp -a).  After each,
// the owner writes other files in place (the writer's housekeeping of its
// copies runs), and root and the owner read the cut file: it still says
// that it was left incomplete and names its copy, its owner's write in
// place is refused, the copy holds the old content byte for byte, and
// nothing is renamed stale while the file's old name holds no other file.
// Only where another file took that name is the copy renamed stale, and
// the mark still finds it.  Then the owner's recovery: what readers are
// told afterwards, and how the mark goes.
//
// Run as root (as CI runs), the owner is user 65534, in child processes.
#include "grd_replace_fixture.h"

#include <fstream>

namespace {

constexpr uid_t kOtherUser = 65533;

// In a child: another unprivileged user, who may not look into the owner's
// state folder.
bool become_other()
{
    return setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 &&
           prctl(PR_SET_DUMPABLE, 1) == 0;
}

int run(const std::string &command) { return std::system(command.c_str()); }

std::string quoted(const std::string &path) { return "'" + path + "'"; }

}  // namespace

// Who runs a step: root, the owner of the files (user 65534), or another
// user, who may not look into the owner's state folder.
enum class Who { root, owner, other };

class KeptMoved : public Interrupted {
protected:
    void SetUp() override
    {
        Interrupted::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "run as root: the cut file's owner is user 65534";
        for (const char *folder : {"moved", "others"}) fs::create_directory(dir / folder);
        old_files("shared/");
        old_files("others/");
        // No folder takes a new file of the owner's: every write of the
        // owner's is in place.
        for (const char *folder : {"shared", "moved", "others"}) ASSERT_EQ(chmod((dir / folder).c_str(), 0555), 0);
    }
    // Runs `body` in a child process as `who` (the owner with the owner's
    // folders); what the child's library said, with "status N" after it
    // where `body` did not return 0.
    std::string as(Who who, const std::function<int()> &body)
    {
        int pipes[2];
        if (pipe(pipes) != 0) return "status: no pipe";
        const int status = in_child([&] {
            close(pipes[0]);
            if (who == Who::owner && !drop_root()) return kNoDrop;
            if (who == Who::other && !become_other()) return kNoDrop;
            if (who == Who::owner) child_folders();
            messages().clear();
            const int code = body();
            const std::string m = all_messages();
            (void)!write(pipes[1], m.data(), m.size());
            close(pipes[1]);
            return code;
        });
        close(pipes[1]);
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = read(pipes[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        close(pipes[0]);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "status " + std::to_string(status);
        return said;
    }
    // What a read of `file` by `who` is told.
    std::string read_by(Who who, const std::string &file)
    {
        return as(who, [&] {
            Grid back;
            GRD_info info;
            int t = 0;
            GRD_read_file((file + "#0").c_str(), &back.r, &info, &t);
            return 0;
        });
    }
};

// The scenarios, each on a file freshly cut, and each reads, writes and
// checks as the file header says.
TEST_F(KeptMoved, CutFileKeepsItsStateWhereverItGoes)
{
    struct Case {
        const char *what;
        int type;
        // Run as root after the kill: what becomes of the file at `file`
        // or of the owner's state folder; the path the file has then.
        std::function<std::string(const std::string &file, int type)> step;
        bool stale;   // another file takes the old name: the copy is renamed stale
    };
    const std::string st = (dir / "state").string();
    const std::vector<Case> cases = {
        {"moved to another folder (mv)", 2,
         [&](const std::string &file, int type) {
             const std::string to = path("moved/g" + std::to_string(type));
             return run("mv " + quoted(file) + " " + quoted(to)) == 0 ? to : "";
         },
         false},
        {"renamed within its folder (mv)", 3,
         [&](const std::string &file, int type) {
             const std::string to = path("shared/g" + std::to_string(type));
             return run("mv " + quoted(file) + " " + quoted(to)) == 0 ? to : "";
         },
         false},
        {"hard-linked (ln), read through the link", 11,
         [&](const std::string &file, int type) {
             const std::string to = path("moved/h" + std::to_string(type));
             return run("ln " + quoted(file) + " " + quoted(to)) == 0 ? to : "";
         },
         false},
        {"hard-linked, its first name removed", 2,
         [&](const std::string &file, int type) {
             const std::string to = path("moved/h" + std::to_string(type));
             return run("ln " + quoted(file) + " " + quoted(to) + " && rm " + quoted(file)) == 0 ? to : "";
         },
         false},
        {"state folder copied with cp -al", 3,
         [&](const std::string &file, int) {
             return run("cp -al " + quoted(st) + " " + quoted(st + "_links")) == 0 ? file : "";
         },
         false},
        {"state folder copied with cp -a", 11,
         [&](const std::string &file, int) {
             return run("cp -a " + quoted(st) + " " + quoted(st + "_copy")) == 0 ? file : "";
         },
         false},
        {"moved, another file under its old name", 2,
         [&](const std::string &file, int type) {
             const std::string to = path("moved/g" + std::to_string(type));
             const std::string other = path("others/" + name(type) + ".orig");
             if (run("mv " + quoted(file) + " " + quoted(to)) != 0) return std::string();
             return GRD_save_file(("others/" + name(type) + ".orig").c_str(), &old_grid.r, &old_info, type) == 1 &&
                            run("mv " + quoted(other) + " " + quoted(file) + " && chown 65534:65534 " + quoted(file)) ==
                                0
                        ? to
                        : "";
         },
         true},
    };

    std::printf("%-44s | %-10s | %-10s | %-8s | %s\n", "after the cut", "root reads", "owner reads", "rewrite",
                "copy");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rel = "shared/" + name(c.type), file = path(rel), before = slurp(file);
        int status = 0;
        const int killed = kill_mid_write(rel, c.type, &status);
        if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
        ASSERT_EQ(killed, 1) << "status " << status;
        const std::string kept = kept_copy(file);
        ASSERT_FALSE(kept.empty());
        ASSERT_EQ(slurp(kept), before);
        const std::string stale =
            kept.substr(0, kept.rfind('/') + 1) + "zev_grid_stale." + kept.substr(kept.rfind('/') + 1 + 13);
        const std::string copy = c.stale ? stale : kept;

        const std::string cut = c.step(file, c.type);
        ASSERT_FALSE(cut.empty());
        // The owner writes other files in place: the housekeeping renames
        // nothing, but where another file took the cut file's name.
        const std::string others = as(Who::owner, [&] {
            for (int t : types)
                if (GRD_save_file(("others/" + name(t)).c_str(), &new_grid.r, &new_info, t) != 1) return 10;
            return 0;
        });
        EXPECT_EQ(others.find("status"), std::string::npos) << others;
        if (c.stale) {
            EXPECT_NE(others.find("The old content kept in " + kept + " was taken of grid file " + file +
                                  ", which was replaced or removed since; it stays in: " + stale + "\n"),
                      std::string::npos)
                << others;
        } else {
            EXPECT_EQ(others.find("stays in"), std::string::npos) << others;
        }

        // Reads as root and as the owner; then the owner's write in place.
        const std::string said = "Grid file " + cut + " was left incomplete by an interrupted write; its old content "
                                 "is kept in: " + copy + "\n";
        const bool root_told = read_by(Who::root, cut).find(said) != std::string::npos;
        EXPECT_TRUE(root_told) << read_by(Who::root, cut);
        const bool owner_told = read_by(Who::owner, cut).find(said) != std::string::npos;
        EXPECT_TRUE(owner_told) << read_by(Who::owner, cut);
        const std::string cut_rel = cut.substr(dir.string().size() + 1);
        const std::string rewrite = as(Who::owner, [&] {
            return GRD_save_file(cut_rel.c_str(), &new_grid.r, &new_info, c.type) == 0 ? 0 : 10;
        });
        const bool refused = rewrite.find("and the old content of an interrupted write of it is still kept in " + copy +
                                          ": " + cut + "\n") != std::string::npos &&
                             rewrite.find("status") == std::string::npos;
        EXPECT_TRUE(refused) << rewrite;
        EXPECT_NE(read_by(Who::owner, cut).find(said), std::string::npos);

        // The copy: the old content, under its own name but where another
        // file took the cut file's name; no other copy renamed.
        EXPECT_EQ(slurp(copy), before);
        const std::vector<std::string> left = copies();
        EXPECT_EQ(left, std::vector<std::string>{fs::path(copy).filename().string()});
        EXPECT_TRUE(has_mark(cut));
        std::printf("%-44s | %-10s | %-10s | %-8s | %s\n", c.what, root_told ? "cut, named" : "NOT TOLD",
                    owner_told ? "cut, named" : "NOT TOLD", refused ? "refused" : "WRITTEN",
                    slurp(copy) == before ? (c.stale ? "stale name, whole" : "whole") : "CHANGED");

        // Back to a whole file under the first name, nothing else left.
        ASSERT_EQ(run("rm -rf " + quoted(st + "_links") + " " + quoted(st + "_copy")), 0);
        for (const std::string &p : {cut, file}) fs::remove(p);
        fs::remove(copy);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &old_grid.r, &old_info, c.type), 1) << all_messages();
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
        for (const std::string &n : names_in(dir / "moved")) fs::remove(dir / "moved" / n);
        fs::remove(path("others/" + name(c.type) + ".orig"));
    }
}

// The owner's recovery of a cut file that was moved: the old content
// copied back over it and the copy removed.  Then no reader is told
// anything, root or the owner, and a reader who may not look into the
// owner's state folder is told what it was told before: the mark names no
// copy.  The mark stays (readers change nothing) until the owner's next
// write of the file, which goes on in place and leaves no mark and no
// copy.  A mark that cannot be decoded is said in the README's words and
// goes at the next write too.
TEST_F(KeptMoved, RecoveryAndTheMarkThatNamesNoCopy)
{
    const std::string rel = "shared/" + name(2), file = path(rel), before = slurp(file);
    int status = 0;
    const int killed = kill_mid_write(rel, 2, &status);
    if (killed == 0) GTEST_SKIP() << "cannot take user 65534";
    ASSERT_EQ(killed, 1) << "status " << status;
    const std::string kept = kept_copy(file);
    ASSERT_FALSE(kept.empty());
    const std::string cut = path("moved/g2");
    ASSERT_EQ(run("mv " + quoted(file) + " " + quoted(cut)), 0);

    const std::string no_copy =
        "Grid file " + cut + " carries a mark of an interrupted write that names no copy of it: " + kept + "\n";
    const auto told = [&](int who) { return read_by(static_cast<Who>(who), cut); };
    const char *readers[] = {"root", "the owner", "another user"};
    const std::string incomplete =
        "Grid file " + cut + " was left incomplete by an interrupted write; its old content is kept in: " + kept + "\n";
    // Before: root and the owner are told where the copy is; the other
    // user, who may not look into the owner's state folder, that the mark
    // names no copy it may see.
    for (int who = 0; who < 3; ++who) {
        const std::string m = told(who);
        EXPECT_NE(m.find(who < 2 ? incomplete : no_copy), std::string::npos) << readers[who] << ": " << m;
    }
    // The owner's recovery step.
    ASSERT_EQ(as(Who::owner, [&] {
                  return run("cp " + quoted(kept) + " " + quoted(cut) + " && rm " + quoted(kept)) == 0 ? 0 : 10;
              }),
              "");
    EXPECT_EQ(slurp(cut), before);
    for (int round = 0; round < 2; ++round) {
        for (int who = 0; who < 3; ++who) {
            const std::string m = told(who);
            if (who < 2) {
                for (const char *word : {"incomplete", "mark", "status"})
                    EXPECT_EQ(m.find(word), std::string::npos) << readers[who] << ": " << m;
            } else {
                EXPECT_NE(m.find(no_copy), std::string::npos) << readers[who] << ": " << m;
            }
        }
        EXPECT_TRUE(has_mark(cut)) << round;
    }
    // The owner's next write of the file, in place: no mark, no copy.
    const std::string wrote =
        as(Who::owner, [&] { return GRD_save_file("moved/g2", &new_grid.r, &new_info, 2) == 1 ? 0 : 10; });
    EXPECT_NE(wrote.find("Keeping the old content of grid file " + cut), std::string::npos) << wrote;
    EXPECT_EQ(wrote.find("status"), std::string::npos) << wrote;
    EXPECT_FALSE(has_mark(cut));
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(holds(cut, new_grid));

    // A mark that decodes to none: the README's line, the mark kept by
    // reads, gone after the next write.
    ASSERT_EQ(setxattr(cut.c_str(), GRD_KEPT_ATTR, "copy=", 5, 0), 0);
    std::ifstream in(std::string(ZEV_SOURCE_DIR) + "/README.md");
    std::string readme_line;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Grid file <file> carries a mark of an interrupted write that names no copy of it", 0) == 0 &&
            line.find(':') == std::string::npos)
            readme_line = "Grid file " + cut + line.substr(std::strlen("Grid file <file>")) + "\n";
    ASSERT_FALSE(readme_line.empty()) << "README.md quotes no line for a mark that cannot be decoded";
    for (int who = 0; who < 2; ++who) EXPECT_NE(told(who).find(readme_line), std::string::npos) << readers[who];
    EXPECT_TRUE(has_mark(cut));
    const std::string again =
        as(Who::owner, [&] { return GRD_save_file("moved/g2", &old_grid.r, &old_info, 2) == 1 ? 0 : 10; });
    EXPECT_EQ(again.find("status"), std::string::npos) << again;
    EXPECT_FALSE(has_mark(cut));
}
