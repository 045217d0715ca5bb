// pchost end to end: init, set, run (with the pcprobe program) and the command dispatch,
// each run as a user would, in a temporary folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using pctest::RunResult;
using pctest::TempDir;

namespace {

using pctest::contains;

// A failure message is one line on standard error, starting with "pchost: ".
void expect_one_line_failure(const RunResult& r, const std::string& part)
{
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("pchost: ", 0), 0u) << r.err;
    EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, part)) << r.err;
}

// A folder made a workspace folder by pchost init.
using Workspace = pctest::Folder;

TEST(PchostInit, MakesAWorkspaceFolderAndRefusesASecondTime)
{
    TempDir tmp;
    std::string dir = tmp.path + "/new/folder";
    RunResult r = pctest::run({"pchost", "init", dir}, tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "workspace folder")) << r.out;
    EXPECT_TRUE(contains(r.out, "WORKSPACE.PCW, GEOMDEF.TAB")) << r.out;
    ASSERT_TRUE(pctest::file_exists(dir + "/WORKSPACE.PCW"));
    EXPECT_EQ(pctest::read_file(dir + "/GEOMDEF.TAB"),
              pctest::read_file(pctest::data_dir() + "/GEOMDEF.TAB"));
    // The host's own tables live in the workspace, not beside it.
    EXPECT_FALSE(pctest::file_exists(dir + "/ATOMTYPE.TAB"));
    EXPECT_FALSE(pctest::file_exists(dir + "/BONDTYPE.TAB"));

    std::string before = pctest::read_file(dir + "/WORKSPACE.PCW");
    RunResult again = pctest::run({"pchost", "init"}, dir);
    expect_one_line_failure(again, "already holds a workspace");
    EXPECT_EQ(pctest::read_file(dir + "/WORKSPACE.PCW"), before);

    RunResult forced = pctest::run({"pchost", "init", "--force"}, dir);
    EXPECT_EQ(forced.status, 0) << forced.err;
}

// init run in a workspace folder for another folder still makes the workspace, and says
// that the current folder is one already and where the new one is; in a plain folder it
// says nothing.
TEST(PchostInit, InsideAWorkspaceFolderItSaysWhereTheNewOneIs)
{
    Workspace w;
    RunResult nested = pctest::run({"pchost", "init", "inner"}, w.dir);
    ASSERT_EQ(nested.status, 0) << nested.err;
    EXPECT_TRUE(pctest::file_exists(w.dir + "/inner/WORKSPACE.PCW"));
    std::string here = fs::canonical(w.dir).string();  // as the program's current folder
    EXPECT_EQ(nested.err, "pchost: note: the current folder " + here +
                              " is a workspace folder already; the new workspace is " + here +
                              "/inner/WORKSPACE.PCW\n");
    EXPECT_TRUE(contains(nested.out, "workspace folder " + here + "/inner: ")) << nested.out;

    // Replacing the workspace of the current folder itself is no nesting.
    RunResult forced = pctest::run({"pchost", "init", ".", "--force"}, w.dir);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    RunResult plain = pctest::run({"pchost", "init", "other"}, w.tmp.path);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
}

// While a program holds the workspace, init --force must not replace it: the program's
// save at its end would silently undo the new workspace.
TEST(PchostInit, ForceRefusesAWorkspaceInUse)
{
    Workspace w;
    std::string before = pctest::read_file(w.ws);
    int fd = open((w.ws + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    RunResult r = w.pchost({"init", "--force"});
    close(fd);
    EXPECT_EQ(r.status, 75);
    expect_one_line_failure(r, w.ws + " is in use by another program");
    EXPECT_EQ(pctest::read_file(w.ws), before);

    RunResult freed = w.pchost({"init", "--force"});
    EXPECT_EQ(freed.status, 0) << freed.err;
}

TEST(PchostInit, CopiesEveryTableOfTheDataFolderAndKeepsTablesAlreadyThere)
{
    TempDir data, tmp;
    for (const char* name : {"ATOMTYPE.TAB", "BONDTYPE.TAB", "GEOMDEF.TAB"})
        pctest::copy_file(pctest::data_dir() + "/" + name, data.file(name));
    pctest::write_file(data.file("MINBND.TAB"), "new bond table\n");
    pctest::write_file(data.file("MM2.TAB"), "new mm2 table\n");
    pctest::write_file(data.file("NOTES.TXT"), "not a table\n");
    pctest::write_file(tmp.file("MINBND.TAB"), "the user's own bond table\n");

    RunResult r = pctest::run({"pchost", "init"}, tmp.path, {"PCHOST_DATA=" + data.path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pctest::read_file(tmp.file("MM2.TAB")), "new mm2 table\n");
    EXPECT_EQ(pctest::read_file(tmp.file("MINBND.TAB")), "the user's own bond table\n");
    EXPECT_TRUE(contains(r.out, "MINBND.TAB (kept: it differs from the default, as edited here)")) << r.out;
    EXPECT_FALSE(pctest::file_exists(tmp.file("NOTES.TXT")));
}

TEST(PchostInit, ABrokenGeometryTableLeavesNoWorkspace)
{
    TempDir data, tmp;
    for (const char* name : {"ATOMTYPE.TAB", "BONDTYPE.TAB"})
        pctest::copy_file(pctest::data_dir() + "/" + name, data.file(name));
    pctest::write_file(data.file("GEOMDEF.TAB"), "/* only a comment\n");

    RunResult r = pctest::run({"pchost", "init"}, tmp.path, {"PCHOST_DATA=" + data.path});
    expect_one_line_failure(r, "GEOMDEF.TAB");
    EXPECT_FALSE(pctest::file_exists(tmp.file("WORKSPACE.PCW")));
}

TEST(PchostRun, TheProbeFindsTheWorkspaceThatInitMade)
{
    Workspace w;
    RunResult r = w.run_probe({});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"n_atom_types=27", "types=C3,C2,C1", "pair_table=resolves",
                             "C2-C2=2", "n_geom_types=11", "geometry of C3=TET with 4 positions",
                             "moldir=\n", "cur_mol=0"})
        EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
}

// pchost runs any program of its own folder, so the build puts nothing else there: a
// benchmark or a test probe cannot be started as a program.
TEST(PchostRun, TheProgramsFolderHoldsPchostAndTheProgramsAlone)
{
    const std::vector<std::string> programs = {"pchost", "pchost-toolkit", "pchost-screen",
                                               "getmol", "getkor", "mm2read", "minsetup",
                                               "minim", "fit"};
    for (const auto& entry : fs::directory_iterator(pctest::bin_dir()))
        EXPECT_NE(std::find(programs.begin(), programs.end(), entry.path().filename().string()),
                  programs.end())
            << entry.path();
    Workspace w;
    for (const char* other : {"bench_workspace", "bench_minim", "pcprobe", "term_probe",
                              "host_memory_probe", "pchost_tests", "fuzz_attach"}) {
        SCOPED_TRACE(other);
        expect_one_line_failure(w.pchost({"run", other}),
                                std::string("unknown program '") + other + "'");
    }
    // The programs pchost starts in its place lie there too, but are no programs.
    for (const char* helper : {"pchost-toolkit", "pchost-screen"})
        expect_one_line_failure(w.pchost({"run", helper}),
                                std::string("run: ") + helper + " is no program of the suite");
}

// The commands of standard formats run in pchost-toolkit beside pchost, and run with the
// screen in pchost-screen. Their help and the mistakes their tables find are answered by
// pchost itself, word for word as with the programs beside it; only a command that runs
// needs its program, and a pchost without it says so in one line.
TEST(PchostToolkit, HelpAndMistakesWithoutTheToolkitProgramAndTheRunWithIt)
{
    Workspace w;
    TempDir lone;  // a copy of pchost with none of its helper programs beside it
    fs::copy_file(pctest::bin_dir() + "/pchost", lone.file("pchost"));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* why;
    } cases[] = {
        {{"import", "--help"}, 0, "help"},
        {{"help", "export"}, 0, "help by pchost help"},
        {{"export", "--version"}, 0, "version"},
        {{"import", "--bogus", "A.sdf"}, 2, "an option the table does not know"},
        {{"import", "--format"}, 2, "an option without its value"},
        {{"export", "1", "A.sdf", "B.sdf"}, 2, "a word too many"},
        {{"pairs", "1"}, 2, "a word missing"},
        {{"batch", "--bogus", "IN.sdf", "OUT.sdf"}, 2, "an option batch does not know"},
        {{"batch-merge", "--help"}, 0, "help of batch-merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = {lone.file("pchost")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult alone = pctest::run(argv, w.dir);
        argv[0] = "pchost";
        RunResult beside = pctest::run(argv, w.dir);
        EXPECT_EQ(alone.status, c.status) << alone.err;
        EXPECT_EQ(beside.status, c.status) << beside.err;
        EXPECT_EQ(alone.out, beside.out);
        EXPECT_EQ(alone.err, beside.err);
    }
    RunResult run = pctest::run({lone.file("pchost"), "import", "--smiles", "CCO"}, w.dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pchost: import: cannot start " + fs::canonical(lone.path).string() +
                           "/pchost-toolkit: No such file or directory\n");
    // The screen likewise: run --screen is served by pchost-screen.
    fs::copy_file(pctest::bin_dir() + "/getmol", lone.file("getmol"));
    RunResult screen = pctest::run({lone.file("pchost"), "run", "getmol", "--screen"}, w.dir);
    EXPECT_EQ(screen.status, 1);
    EXPECT_EQ(screen.err, "pchost: run: cannot start " + fs::canonical(lone.path).string() +
                              "/pchost-screen: No such file or directory\n");
    RunResult imported = w.pchost({"import", "--smiles", "CCO", "--name", "ETHANOL"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(contains(imported.out, "Imported molecule 1 \"ETHANOL\": 9 atoms")) << imported.out;
    // Started by hand it names the commands it is for.
    RunResult direct = pctest::run({pctest::bin_dir() + "/pchost-toolkit", "list"}, w.dir);
    EXPECT_EQ(direct.status, 2);
    EXPECT_TRUE(contains(direct.err, "'pchost import'")) << direct.err;
}

TEST(PchostRun, PassesTheExitStatusAndTheLog)
{
    Workspace w;
    RunResult r = w.run_probe({"--log", "probe.log"}, {"PCPROBE_EXIT=7"});
    EXPECT_EQ(r.status, 7) << r.err;
    std::string log = pctest::read_file(w.dir + "/probe.log");
    EXPECT_EQ(log.rfind("62 ", 0), 0u) << log;
}

TEST(PchostRun, AKilledProgramLeavesTheWorkspaceFileAsItWas)
{
    Workspace w;
    std::string before = pctest::read_file(w.ws);
    RunResult killed = w.run_probe({}, {"PCPROBE_CHANGE=1", "PCPROBE_KILL=1"});
    EXPECT_EQ(killed.status, 128 + 9);
    EXPECT_EQ(killed.err, "pchost: pcprobe was stopped; the workspace is as it was before this run.\n");
    EXPECT_EQ(pctest::read_file(w.ws), before);
    EXPECT_TRUE(contains(w.run_probe({}).out, "cur_mol=0"));

    // The same change made by a program that ends normally is kept.
    ASSERT_EQ(w.run_probe({}, {"PCPROBE_CHANGE=1"}).status, 0);
    EXPECT_NE(pctest::read_file(w.ws), before);
    EXPECT_TRUE(contains(w.run_probe({}).out, "cur_mol=77"));
}

// minim without force-field data (never set up, or used up by the run before) ends with
// its own message and 255; pchost run then names the step left out. A minim that fails
// with the data still held gets no such line.
TEST(PchostRun, MinimWithoutSetUpPointsToMinsetup)
{
    const std::string hint = "pchost: run 'pchost run minsetup' first, to set up the molecule\n";
    pctest::Session s;
    s.add_example("ETHANE.MOL");
    s.run("getmol", "item ETHANE\nquit\n");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    struct Step {
        const char* program;
        int status;
        bool hint;
        const char* reason;
    };
    const Step steps[] = {
        {"minim", 255, true, "never set up"},
        {"minsetup", 0, false, "the set-up"},
        {"minim", 0, false, "a minimisation that uses the set-up"},
        {"minim", 255, true, "the set-up used up"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.reason);
        s.run(step.program, "");
        EXPECT_EQ(s.last.status, step.status) << s.last.err;
        EXPECT_EQ(s.last.err, step.hint ? hint : "");
        if (step.hint) {
            EXPECT_NE(s.line_with("*** INVALID FORCE FIELD DATA STRUCTURE ***"), -1) << s.last.out;
        }
    }

    // Set up again, but the status file cannot be made: 255 with the data kept.
    s.run("minsetup", "");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    ASSERT_EQ(std::remove((s.dir + "/MINIM.STA").c_str()), 0);
    ASSERT_EQ(mkdir((s.dir + "/MINIM.STA").c_str(), 0755), 0);
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.last.err, "");
}

TEST(PchostRun, Refusals)
{
    Workspace w;
    TempDir empty;
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::string message;
        const char* reason;
    } cases[] = {
        {{"run", "nosuch"}, w.dir, "unknown program 'nosuch'", "not a program of the suite"},
        {{"run", "../bin/pcprobe"}, w.dir, "not a program name", "a path"},
        {{"run", "bin/pcprobe"}, w.dir, "not a program name", "a relative path"},
        {{"run", ".."}, w.dir, "not a program name", "the parent folder"},
        {{"run", "ls"}, w.dir, "unknown program 'ls'", "never a search of PATH"},
        {{"run"}, w.dir, "which program", "no program"},
        {{"run", "pcprobe", "extra"}, w.dir, "unexpected argument", "programs take none"},
        {{"run", "pcprobe", "--bogus"}, w.dir, "unknown option", "bad option"},
        {{"run", "pcprobe"}, empty.path, "no workspace here: run 'pchost init' first",
         "no workspace"},
        {{"run", "pcprobe", "--ws", "missing.pcw"}, w.dir, "run: no workspace file", "bad --ws"},
        {{"run", "pcprobe", "--events", "missing.evt"}, w.dir, "no event script", "bad --events"},
        {{"run", "pcprobe", "--log"}, w.dir, "--log needs a value", "option without value"},
        {{"run", "pcprobe", "--no-h"}, w.dir, "--no-h is for the screen: give --screen too",
         "a drawing option without the screen"},
        {{"run", "pcprobe", "--screen", "--port", "70000"}, w.dir,
         "--port takes a port number, 1 to 65535", "a port that is none"},
        {{"run", "pcprobe", "--screen", "--labels", "colour"}, w.dir,
         "--labels takes type, element, number, none or host", "a label kind that is none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), pctest::probe_host());
        expect_one_line_failure(pctest::run(args, c.cwd), c.message);
    }
}

TEST(PchostSet, SettingsReachTheProgramsAndListBack)
{
    Workspace w;
    fs::create_directories(w.dir + "/mols");
    RunResult r = w.pchost({"set", "iterations=500", "tolerance=0.25", "moldir=mols"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string mols_dos = "C:" + (fs::canonical(w.dir) / "mols").string();
    for (char& c : mols_dos)
        if (c == '/')
            c = '\\';
    RunResult listed = w.pchost({"set"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "moldir=" + mols_dos + "\niterations=500\ntolerance=0.25\nhistory=64\n");

    RunResult probe = w.run_probe({});
    EXPECT_TRUE(contains(probe.out, "iterations=500\ntolerance=0.25\nmoldir=" + mols_dos + "\n"))
        << probe.out;

    // The DOS form is accepted as well, and moldir= clears the setting.
    ASSERT_EQ(w.pchost({"set", "moldir=" + mols_dos}).status, 0);
    ASSERT_EQ(w.pchost({"set", "moldir="}).status, 0);
    EXPECT_TRUE(contains(w.pchost({"set"}).out, "moldir=\n"));
}

TEST(PchostSet, AMappedDriveLetsTheProgramsReachADeepFolder)
{
    // A folder whose DOS path would not fit 63 characters is reached through a drive
    // letter that stands for it: moldir=D:\ after drive.D=FOLDER, in one call.
    Workspace w;
    std::string deep = w.dir;
    while (deep.size() < 80)
        deep += "/molecules";
    fs::create_directories(deep);
    pctest::copy_file(pctest::source_dir() + "/examples/ETHANE.MOL", deep + "/ETHANE.MOL");
    RunResult r = w.pchost({"set", "drive.d=" + deep, "moldir=D:\\"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "moldir=D:\\\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "drive.D=" + fs::canonical(deep).string() + "\n")) << r.out;

    pctest::write_file(w.dir + "/load.events", "item ETHANE\nquit\n");
    RunResult run = w.pchost({"run", "getmol", "--events", "load.events"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Reading molecule : ETHANE.MOL")) << run.out << run.err;
    EXPECT_TRUE(contains(w.pchost({"list"}).out, "\"ETHANE\"")) << "the molecule was loaded";

    // drive.D= clears the mapping; a letter beyond L is refused.
    ASSERT_EQ(w.pchost({"set", "moldir=", "drive.D="}).status, 0);
    EXPECT_FALSE(contains(w.pchost({"set"}).out, "drive.D"));
    expect_one_line_failure(w.pchost({"set", "drive.M=" + deep}), "the drive letters are A to L");
    expect_one_line_failure(w.pchost({"set", "drive.D=nowhere"}), "is not a folder");
}

TEST(PchostSet, ABadKeyOrValueChangesNothing)
{
    Workspace w;
    ASSERT_EQ(w.pchost({"set", "iterations=100"}).status, 0);
    pctest::write_file(w.dir + "/file.txt", "x");
    std::string deep = w.dir;
    while (deep.size() < 70)
        deep += "/abcdefgh";
    fs::create_directories(deep);

    struct Case {
        std::vector<std::string> pairs;
        std::string message;
        const char* reason;
    } cases[] = {
        {{"iterations=32768"}, "0 to 32767", "above the int16 range"},
        {{"iterations=-1"}, "0 to 32767", "negative"},
        {{"iterations=12abc"}, "0 to 32767", "trailing text"},
        {{"iterations="}, "0 to 32767", "empty"},
        {{"tolerance=0"}, "positive number", "zero"},
        {{"tolerance=-0.5"}, "positive number", "negative"},
        {{"tolerance=1e60"}, "positive number", "beyond single precision"},
        {{"tolerance=nan"}, "positive number", "not a number"},
        {{"moldir=nowhere"}, "not a folder", "missing folder"},
        {{"moldir=file.txt"}, "not a folder", "a file"},
        {{"moldir=Q:\\MOLS"}, "moldir", "unmapped drive"},
        {{"drive.A=/", "drive.B=/", "drive.D=/", "drive.E=/", "drive.F=/", "drive.G=/",
          "drive.H=/", "moldir=" + deep},
         "no drive letter is free", "too long for DOS, and every letter a path may name taken"},
        {{"colour=3"}, "unknown key 'colour'", "unknown key"},
        {{"iterations"}, "not KEY=VALUE", "no equals sign"},
        {{"iterations=7", "bogus=1"}, "unknown key 'bogus'", "a good pair before a bad one"},
        {{"tolerance=2", "iterations=99999"}, "0 to 32767", "a bad pair after a good one"},
    };
    std::string before = pctest::read_file(w.ws);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args = c.pairs;
        args.insert(args.begin(), "set");
        expect_one_line_failure(w.pchost(args), c.message);
        EXPECT_EQ(pctest::read_file(w.ws), before);
    }
    EXPECT_TRUE(contains(w.pchost({"set"}).out, "iterations=100\n"));

    TempDir empty;
    expect_one_line_failure(pctest::run({"pchost", "set", "iterations=1"}, empty.path),
                            "no workspace here: run 'pchost init' first");
}

TEST(PchostMain, DispatchHelpAndUnknownCommands)
{
    TempDir tmp;
    RunResult none = pctest::run({"pchost"}, tmp.path);
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(contains(none.err, "usage: pchost")) << none.err;

    RunResult unknown = pctest::run({"pchost", "frobnicate"}, tmp.path);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(contains(unknown.err, "pchost: unknown command 'frobnicate'")) << unknown.err;
    EXPECT_TRUE(unknown.out.empty());

    for (const char* word : {"--help", "help"}) {
        RunResult r = pctest::run({"pchost", word}, tmp.path);
        EXPECT_EQ(r.status, 0) << word;
        for (const char* command : {"init", "run", "set", "list", "show"})
            EXPECT_TRUE(contains(r.out, std::string("pchost ") + command)) << word << r.out;
    }
    for (const char* command : {"init", "run", "set"}) {
        SCOPED_TRACE(command);
        RunResult r = pctest::run({"pchost", command, "--help"}, tmp.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.out, std::string("usage: pchost ") + command)) << r.out;
        // Help changes nothing: no workspace appears.
        EXPECT_FALSE(pctest::file_exists(tmp.file("WORKSPACE.PCW")));
    }
}

}  // namespace

// Every command reads its arguments through the one parser: the same words and status 2
// for a mistake, --help made from its table, --version, and nothing touched meanwhile.
TEST(PchostOptions, EveryCommandAnswersMistakesHelpAndVersionAlike)
{
    TempDir tmp;
    // Every command 'pchost --help' lists ("  pchost NAME ..."), so a new one is covered.
    std::vector<std::string> commands;
    std::string summary = pctest::run({"pchost", "--help"}, tmp.path).out;
    for (const std::string& line : pctest::split_lines(summary))
        if (line.rfind("  pchost ", 0) == 0)
            commands.push_back(line.substr(9, line.find(' ', 9) - 9));
    EXPECT_GE(commands.size(), 10u);
    for (const std::string& name : commands) {
        const char* command = name.c_str();
        SCOPED_TRACE(command);
        std::string see = std::string(" (see 'pchost ") + command + " --help')\n";
        RunResult bogus = pctest::run({"pchost", command, "--bogus"}, tmp.path);
        EXPECT_EQ(bogus.status, 2);
        EXPECT_EQ(bogus.err,
                  std::string("pchost: ") + command + ": unknown option '--bogus'" + see);
        EXPECT_EQ(bogus.out, "");

        RunResult version = pctest::run({"pchost", command, "--version"}, tmp.path);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind("pchost ", 0), 0u) << version.out;
        EXPECT_EQ(version.out, pctest::run({"pchost", "--version"}, tmp.path).out);

        for (const char* help : {"--help", "-h"}) {
            RunResult r = pctest::run({"pchost", command, "--bogus", help}, tmp.path);
            EXPECT_EQ(r.status, 0) << help;
            EXPECT_EQ(r.out.rfind(std::string("usage: pchost ") + command, 0), 0u) << r.out;
            EXPECT_TRUE(contains(r.out, "  --version")) << r.out;
            EXPECT_EQ(r.out, pctest::run({"pchost", "help", command}, tmp.path).out);
            for (const std::string& line : pctest::split_lines(r.out))
                EXPECT_LE(line.size(), 88u) << "too wide for a terminal: " << line;
        }
    }
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "help, version and mistakes make nothing";
}

// The spellings the commands took before the one parser still work, and each mistake of
// use has one wording.
TEST(PchostOptions, SpellingsAndMistakes)
{
    Workspace w;
    std::string ws = w.ws;
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole of standard error; "" for none
        const char* reason;
    } rows[] = {
        {{"list", "--ws", ws}, 0, "", "--ws FILE"},
        {{"list", "--ws=" + ws}, 0, "", "--ws=FILE"},
        {{"list", "--ws", "nowhere.pcw", "--ws", ws}, 0, "", "given twice, the last counts"},
        {{"plot", "-o=x.svg", "nowhere.sta"}, 1,
         "pchost: plot: cannot open nowhere.sta: No such file or directory\n", "-o=FILE"},
        {{"view", "--ws", ws, "-o", "-", "--view=main"}, 0, "", "- as a value, --view=WHICH"},
        {{"view", "--mol", "1", "--mol", "2", "-o", "v.svg"}, 1,
         "pchost: view: the workspace has no molecule 1 (see 'pchost list')\n", "--mol twice"},
        {{"init", ".", "--force"}, 0, "", "a word before an option"},
        {{"list", "--ws"}, 2, "pchost: list: --ws needs a value (see 'pchost list --help')\n",
         "a value left out"},
        {{"list", "--ws="}, 2, "pchost: list: --ws needs a value (see 'pchost list --help')\n",
         "an empty value"},
        {{"list", "extra"}, 2, "pchost: list: unexpected argument 'extra' (see 'pchost list --help')\n",
         "a word the command does not take"},
        {{"init", "a", "b"}, 2, "pchost: init: unexpected argument 'b' (see 'pchost init --help')\n",
         "one word too many"},
        {{"show"}, 2, "pchost: show: which molecule? (see 'pchost show --help')\n", "a word missing"},
        {{"view", "--view", "top"}, 2,
         "pchost: view: --view takes main, aux or both, not 'top' (see 'pchost view --help')\n",
         "a choice outside the list"},
        {{"set", "moldir"}, 2, "pchost: set: 'moldir' is not KEY=VALUE (see 'pchost set --help')\n",
         "a check of the command's own"},
        {{"ff", "--terms=1", "--bogus=1"}, 2,
         "pchost: ff: unknown option '--bogus=1' (see 'pchost ff --help')\n", "unknown with a value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        RunResult r = w.pchost(row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.err, row.err);
    }
    EXPECT_FALSE(pctest::file_exists(w.dir + "/x.svg"));
}
