// What a minimisation's outcome tells the user, end to end under pchost: the protocol
// names the molecule that was minimised, an earlier protocol survives a run with nothing
// to minimise, a failed run (an energy that is not finite) and a protocol that could not
// be written are failures, MINIM.STA is never written through a link, the early ends
// show their own message alone, and a wrong event in the script ends the run unsaved.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pclib/ff/ffdata.h"
#include "tests/getmol/session.h"

using looptest::Session;

namespace {

std::string status_file(const Session& s) { return pctest::read_file(s.dir + "/MINIM.STA"); }

// Loads the sample molecules in order (the last is current) and sets up the first.
void prepare(Session& s, const std::vector<std::string>& names, bool setup_first = true)
{
    for (size_t k = 0; k < names.size(); k++) {
        s.add_example(names[k] + ".MOL");
        s.run("getmol", "item " + names[k] + "\nquit\n");
        ASSERT_EQ(s.last.status, 0) << s.last.err;
        if (k == 0 && setup_first) {
            s.run("minsetup", "");
            ASSERT_TRUE(s.printed("SETUP COMPLETE")) << s.last.err;
        }
    }
}

// Changes the workspace file in this process and saves it.
void edit(Session& s, const std::function<void()>& change)
{
    s.molecules();
    change();
    std::string error;
    ASSERT_TRUE(host::save(s.ws, &error)) << error;
    host::reset();
}

std::vector<filetest::Molecule> molecules_after(Session& s)
{
    std::vector<filetest::Molecule> m = s.molecules();
    host::reset();
    return m;
}

bool same_atoms(const filetest::Molecule& a, const filetest::Molecule& b)
{
    if (a.atoms.size() != b.atoms.size())
        return false;
    for (size_t i = 0; i < a.atoms.size(); i++)
        if (a.atoms[i].x != b.atoms[i].x || a.atoms[i].y != b.atoms[i].y ||
            a.atoms[i].z != b.atoms[i].z)
            return false;
    return true;
}

TEST(MinimOutcome, TheProtocolNamesTheMoleculeSetUpNotTheCurrentOne)
{
    Session s;
    prepare(s, {"HEXANE", "ETHANE"});  // ETHANE, loaded last, is current
    std::vector<filetest::Molecule> before = molecules_after(s);
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    std::string text = status_file(s);
    EXPECT_TRUE(pctest::contains(text, "\nMolecule: HEXANE\n  Number of Atoms: 20\n  Number of bonds: 19"))
        << text.substr(0, 200);
    std::vector<filetest::Molecule> after = molecules_after(s);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(same_atoms(before[0], after[0])) << "HEXANE is minimised";
    EXPECT_TRUE(same_atoms(before[1], after[1])) << "ETHANE is left alone";

    // The plot's title comes from the protocol, so it names HEXANE too.
    pctest::RunResult plot = s.pchost({"plot", "-o", s.tmp.file("plot.svg")});
    EXPECT_EQ(plot.status, 0) << plot.err;
    std::string svg = pctest::read_file(s.tmp.file("plot.svg"));
    EXPECT_TRUE(pctest::contains(svg, "HEXANE"));
    EXPECT_FALSE(pctest::contains(svg, "ETHANE"));
}

TEST(MinimOutcome, NothingToMinimiseLeavesTheLastProtocolAsItWas)
{
    Session s;
    prepare(s, {"ETHANE"});
    s.run("minim", "");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    std::string protocol = status_file(s);
    ASSERT_TRUE(pctest::contains(protocol, "Minimization Complete"));

    s.run("minim", "");  // the structure is gone now
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.out, (std::vector<std::string>{"*** INVALID FORCE FIELD DATA STRUCTURE ***"}));
    EXPECT_EQ(status_file(s), protocol);
}

// An atom of the set-up molecule moved to a coordinate whose energy is not finite: the
// run stops at its first evaluation, says so, fails, and writes nothing not finite.
TEST(MinimOutcome, AnEnergyThatIsNotFiniteStopsTheRunAsAFailure)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* reason;
        float x;
    } rows[] = {
        {"an atom far away: the bond energy overflows", 1e30f},
        {"an atom at infinity", inf},
        {"an atom at NaN", std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        prepare(s, {"ETHANE"});
        edit(s, [&] {
            ForceFieldData* f = far_ptr(pc_comm->ff_data);
            ASSERT_NE(f, nullptr);
            far_array(f->coords, 3)[0] = r.x;
        });
        std::vector<filetest::Molecule> before = molecules_after(s);
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 255) << s.last.err;
        EXPECT_EQ(s.count("7 redraw"), 1) << "no report, only the set-down";
        EXPECT_TRUE(s.printed("*** ENERGY OR GRADIENT NOT FINITE: MINIMIZATION STOPPED ***"))
            << s.last.out;
        std::string text = status_file(s);
        EXPECT_TRUE(pctest::contains(
            text, "\n\n    ****** Minimization Failed: Energy or Gradient Not Finite at the "
                  "Start Point ******\n\nMinimization Ended: "))
            << text;
        EXPECT_FALSE(pctest::contains(text, "Minimization Complete"));
        EXPECT_FALSE(pctest::contains(text, "Iteration")) << "no report of a point not finite";

        std::vector<filetest::Molecule> after = molecules_after(s);
        ASSERT_EQ(after.size(), 1u);
        for (size_t i = 1; i < after[0].atoms.size(); i++) {
            EXPECT_EQ(after[0].atoms[i].x, before[0].atoms[i].x) << "atom " << i + 1;
            EXPECT_TRUE(std::isfinite(after[0].atoms[i].y));
        }
        pctest::RunResult list = s.pchost({"list"});
        EXPECT_TRUE(pctest::contains(list.out, "Force-field data: none")) << list.out;
    }
}

// MINIM.STA as a link or a second name of another file: the protocol replaces the name,
// and the file elsewhere keeps what it held (or is never made).
TEST(MinimOutcome, TheProtocolReplacesALinkAndNeverWritesThroughIt)
{
    struct Row {
        const char* reason;
        bool hard;            // a hard link rather than a symbolic one
        bool target_exists;
    } rows[] = {
        {"a symbolic link to a file elsewhere", false, true},
        {"a dangling symbolic link", false, false},
        {"a second name (hard link) of a file elsewhere", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        prepare(s, {"ETHANE"});
        std::string target = s.tmp.file("precious.txt");
        if (r.target_exists)
            pctest::write_file(target, "keep me\n");
        std::string name = s.dir + "/MINIM.STA";
        ASSERT_EQ(r.hard ? link(target.c_str(), name.c_str()) : symlink(target.c_str(), name.c_str()), 0);
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the protocol";
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_TRUE(pctest::contains(status_file(s), "Minimization Complete"));
        if (r.target_exists)
            EXPECT_EQ(pctest::read_file(target), "keep me\n");
        else
            EXPECT_FALSE(pctest::file_exists(target));
    }
}

// MINIM.STA as a FIFO: never opened (opening one waits for a reader that never comes).
TEST(MinimOutcome, AStatusFileThatIsAFifoIsNeitherOpenedNorReplaced)
{
    struct Row {
        const char* reason;
        bool set_up;
        const char* first_line;
    } rows[] = {
        {"nothing to minimise: the FIFO is left alone", false,
         "*** INVALID FORCE FIELD DATA STRUCTURE ***"},
        {"a set-up: the status file cannot be created", true, "PC-EFILE-F-FILE_OPEN_ERROR"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        prepare(s, {"ETHANE"}, r.set_up);
        std::string name = s.dir + "/MINIM.STA";
        ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 255);
        ASSERT_FALSE(s.out.empty());
        EXPECT_EQ(s.out[0], r.first_line);
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(s.count("7 redraw"), 0) << "nothing minimised";
    }
}

// A folder of a small file system of its own, filled to its last page (needs root).
struct FullFolder {
    pctest::TempDir tmp;
    bool mounted = false;
    FullFolder()
    {
        if (mount("tmpfs", tmp.path.c_str(), "tmpfs", 0, "size=64k") != 0)
            return;
        mounted = true;
        // Sixty of its sixty-four kilobytes taken: one page is left.
        pctest::write_file(tmp.file("filler"), std::string(60 * 1024, 'x'));
    }
    ~FullFolder()
    {
        if (mounted) {
            std::remove(tmp.file("filler").c_str());
            std::remove(tmp.file("MINIM.STA").c_str());
            umount2(tmp.path.c_str(), MNT_DETACH);
        }
    }
};

TEST(MinimOutcome, AProtocolCutByAFullDiskIsAFailureAndTheResultIsStillSaved)
{
    FullFolder full;
    if (!full.mounted)
        GTEST_SKIP() << "mounting a small file system needs root";
    Session s;
    prepare(s, {"TRIHEXAN"});
    std::vector<filetest::Molecule> before = molecules_after(s);
    // minim runs in the full folder, on the workspace of the session.
    std::string log = s.tmp.file("log");
    pctest::RunResult r = pctest::run({"pchost", "run", "minim", "--ws", s.ws, "--log", log},
                                      full.tmp.path);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_TRUE(pctest::contains(
        r.out, "*** MINIM.STA NOT WRITTEN WHOLE (No space left on device): THE PROTOCOL IS CUT ***"))
        << r.out;
    std::string text = pctest::read_file(full.tmp.file("MINIM.STA"));
    EXPECT_TRUE(pctest::contains(text, "QUORVEN MINIMIZATION"));
    EXPECT_FALSE(pctest::contains(text, "Minimization Complete"));
    EXPECT_LE(text.size(), 4096u);

    std::vector<filetest::Molecule> after = molecules_after(s);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_FALSE(same_atoms(before[0], after[0])) << "the minimised coordinates are saved";
    EXPECT_TRUE(pctest::contains(s.pchost({"list"}).out, "Force-field data: none"));
}

// The early ends show the program's own message and nothing else: no error report.
TEST(MinimOutcome, EarlyEndsShowTheirOwnMessageAlone)
{
    struct Row {
        const char* reason;
        std::function<void(Session&)> make;
        const char* message;
    } rows[] = {
        {"no workspace", [](Session& s) { std::remove(s.ws.c_str()); }, "*** BAD ENTRY POINT ***"},
        {"a current molecule that names none",
         [](Session& s) {
             prepare(s, {"ETHANE"});
             edit(s, [] { pc_comm->cur_mol = 42; });
         },
         "*** INVALID CURRENT MOLECULE ***"},
        {"a structure whose molecule is gone",
         [](Session& s) {
             prepare(s, {"ETHANE", "METHANOL"});
             edit(s, [] { far_ptr(pc_comm->ff_data)->mol_id = 42; });
         },
         "*** INVALID FORCE FIELD DATA STRUCTURE ***"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        r.make(s);
        // minim started by hand in the folder, as a user may start it.
        pctest::RunResult run = pctest::run({"minim"}, s.dir, {"PCHOST_WS=" + s.ws});
        EXPECT_EQ(run.status, 255) << run.err;
        EXPECT_EQ(pctest::split_lines(run.out), (std::vector<std::string>{r.message}));
    }
}

TEST(MinimOutcome, AWrongEventInTheScriptEndsTheRunUnsaved)
{
    struct Row {
        const char* events;
        const char* line;
    } rows[] = {
        {"polls 2\nbogus\n", "events line 2: 'bogus' is not an event"},
        {"polls -1\n", "events line 1: 'polls -1' is not an event"},
        {"key\n", "events line 1: 'key' is not an event"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.events);
        Session s;
        prepare(s, {"TRIHEXAN"});
        std::string saved = pctest::read_file(s.ws);
        s.run("minim", r.events);
        EXPECT_EQ(s.last.status, int(host::kExitWrongEvent)) << s.last.err;
        EXPECT_TRUE(pctest::contains(s.last.err, r.line)) << s.last.err;
        EXPECT_TRUE(pctest::contains(s.last.err, "the workspace is not saved"));
        EXPECT_EQ(pctest::read_file(s.ws), saved);
    }
}

}  // namespace
