// pchost batch end to end, in workspace folders made by pchost init.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"
#include "tests/support/support.h"

namespace {

using pctest::contains;
using pctest::read_file;
using pctest::write_file;

// A small library: alkanes, alcohols, amides, aromatics, a sulfide, a selenide.
const char* const kLibrary[] = {
    "CCCC butane",          "CCCCCC hexane",        "CC(=O)Nc1ccc(O)cc1 paracet",
    "c1ccccc1 benzene",     "CCO ethanol",          "CC(C)CO isobutanol",
    "CC(=O)NC nma",         "c1ccncc1 pyridine",    "CCSCC sulfide",
    "CC[Se]CC selenide",    "OC(=O)c1ccccc1 benzoic", "CCN(CC)CC triethylamine",
    "C1CCCCC1 cyclohexane", "CC(=O)OC methylacetate", "Cc1ccccc1 toluene",
    "CCCCCCCC octane",      "OCCO glycol",          "CC(C)(C)O tbutanol",
    "NC(=O)c1ccccc1 benzamide", "C=CC=C butadiene", "CC#N acetonitrile",
    "ClCCl dichloromethane", "CCOCC ether",         "c1ccc2ccccc2c1 naphthalene",
};

std::string library_smi(size_t n)
{
    std::string s;
    for (size_t k = 0; k < n && k < std::size(kLibrary); ++k)
        s += std::string(kLibrary[k]) + "\n";
    return s;
}

// The SDF records of a file, each with its "$$$$" line.
std::vector<std::string> records(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        cur += l + "\n";
        if (l.rfind("$$$$", 0) == 0) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string mol_block(const std::string& rec)
{
    size_t e = rec.find("M  END\n");
    return e == std::string::npos ? rec : rec.substr(0, e + 7);
}

std::string item(const std::string& rec, const std::string& name)
{
    std::string tag = "<" + name + ">\n";
    size_t at = rec.find(tag);
    if (at == std::string::npos)
        return "";
    at += tag.size();
    return rec.substr(at, rec.find('\n', at) - at);
}

// A user's own run of one record: import, minsetup picking it, minim, export. The
// exported SDF and MINIM.STA.
struct UserRun {
    std::string sdf, sta;
};
UserRun user_run(const std::string& file, const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& tables = {})
{
    pctest::Folder f;
    write_file(f.dir + "/" + file, text);
    for (const auto& [name, table] : tables)
        write_file(f.dir + "/" + name, table);
    UserRun u;
    pctest::RunResult r = f.pchost({"import", file});
    EXPECT_EQ(r.status, 0) << r.err;
    write_file(f.dir + "/pick.events", "pick 1 1\n");
    r = f.pchost({"run", "minsetup", "--events", "pick.events"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = f.pchost({"run", "minim", "--events", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = f.pchost({"export", "1", "out.sdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    u.sdf = read_file(f.dir + "/out.sdf");
    u.sta = read_file(f.dir + "/MINIM.STA");
    return u;
}

// The last "Iteration N  Total Energy E" of a protocol.
std::pair<int, std::string> last_iteration(const std::string& sta)
{
    size_t at = sta.rfind("Iteration ");
    if (at == std::string::npos)
        return {-1, ""};
    std::istringstream in(sta.substr(at));
    std::string w1, w2, w3, e;
    int it = -1;
    in >> w1 >> it >> w2 >> w3 >> e;
    return {it, e};
}

std::string one_decimal(const std::string& v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", std::atof(v.c_str()));
    return b;
}

// Each record of a library, by the batch on three workers, is what a user's own import,
// minsetup, minim and export of it alone give: the same molecule block to the last digit,
// the same iterations and energy as MINIM.STA's last report; SMILES, SDF with data items
// and MOL2 alike.
TEST(Batch, EachRecordIsAUsersOwnImportSetupMinimAndExportToTheBit)
{
    pctest::Folder f;
    std::string sdf_in = read_file(pctest::source_dir() + "/examples/DRUGLIKE.sdf");
    std::vector<std::string> drug = records(sdf_in);
    ASSERT_GE(drug.size(), 3u);
    struct Case {
        const char* file;
        std::string text;
        std::vector<std::string> alone;  // each record as a file of its own
    };
    std::vector<Case> cases;
    Case smi{"lib.smi", library_smi(6), {}};
    for (size_t k = 0; k < 6; ++k)
        smi.alone.push_back(std::string(kLibrary[k]) + "\n");
    cases.push_back(smi);
    Case sdf{"lib.sdf", drug[0] + drug[1] + drug[2], {drug[0], drug[1], drug[2]}};
    cases.push_back(sdf);
    std::string mol2 = read_file(pctest::source_dir() + "/examples/IMATINIB.mol2");
    cases.push_back({"lib.mol2", mol2, {mol2}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(f.dir + "/" + c.file, c.text);
        pctest::RunResult r = f.pchost({"batch", c.file, "out.sdf", "--jobs", "3"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> got = records(read_file(f.dir + "/out.sdf"));
        ASSERT_EQ(got.size(), c.alone.size());
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE("record " + std::to_string(k + 1));
            UserRun u = user_run(c.file, c.alone[k]);
            EXPECT_EQ(mol_block(got[k]), mol_block(u.sdf));
            auto [it, energy] = last_iteration(u.sta);
            EXPECT_EQ(item(got[k], "PC_ITERATIONS"), std::to_string(it));
            EXPECT_EQ(one_decimal(item(got[k], "PC_ENERGY")), energy);
            EXPECT_EQ(item(got[k], "PC_INDEX"), std::to_string(k + 1));
            // The workspace's default limit is 500 iterations.
            EXPECT_EQ(item(got[k], "PC_STATUS"), it >= 500 ? "iteration limit" : "converged");
        }
    }
}

// A workspace's own tables are the batch's, read once: a record naming no atom type and a
// field that does not convert (the set-up reads no further) give each molecule the
// parameters a user's own minsetup gives it from those tables.
TEST(Batch, EditedTablesGiveWhatAUsersOwnSetupGivesFromThem)
{
    pctest::Folder f;
    auto edit = [&](const std::string& name, size_t at, const std::string& line) {
        std::vector<std::string> lines =
            pctest::split_lines(read_file(pctest::data_dir() + "/" + name));
        std::string out;
        for (size_t k = 0; k < lines.size(); ++k)
            out += (k == at ? line + "\n" : "") + lines[k] + "\n";
        write_file(f.dir + "/" + name, out);
        return std::make_pair(name, out);
    };
    std::vector<std::pair<std::string, std::string>> tables = {
        edit("MINBND.TAB", 2, "QQ C3 1.20 100.0"),
        edit("MINANG.TAB", 40, "C3 C3 C3 abc 0.03"),
        edit("MINTOR.TAB", 5, "* C3 C3 * 0.5 0"),
    };
    const char* lib = "CC(=O)Nc1ccc(O)cc1 paracet\nCCCCCC hexane\n";
    write_file(f.dir + "/lib.smi", lib);
    pctest::RunResult r = f.pchost({"batch", "lib.smi", "out.sdf", "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> got = records(read_file(f.dir + "/out.sdf"));
    ASSERT_EQ(got.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(kLibrary[k == 0 ? 2 : 1]);
        UserRun u = user_run("lib.smi", pctest::split_lines(lib)[k] + "\n", tables);
        EXPECT_EQ(mol_block(got[k]), mol_block(u.sdf));
        UserRun plain = user_run("lib.smi", pctest::split_lines(lib)[k] + "\n");
        EXPECT_NE(mol_block(u.sdf), mol_block(plain.sdf)) << "the edits changed nothing";
    }
}

// An SDF record of a zigzag chain of n carbons (its hydrogens left implicit).
std::string alkane_sdf(int n, const char* name)
{
    std::string s = std::string(name) + "\n  test\n\n";
    char line[128];
    std::snprintf(line, sizeof line, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", n, n - 1);
    s += line;
    for (int k = 0; k < n; ++k) {
        std::snprintf(line, sizeof line,
                      "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n", 1.26 * k,
                      k % 2 ? 0.89 : 0.0, k % 2 ? 0.1 : 0.0);
        s += line;
    }
    for (int k = 1; k < n; ++k) {
        std::snprintf(line, sizeof line, "%3d%3d  1  0\n", k, k + 1);
        s += line;
    }
    return s + "M  END\n$$$$\n";
}

// Records that cannot be read, typed or minimised are logged and left out; every other
// record is written in input order with its own data items kept; the log has a line per
// record with the reason of each failure.
TEST(Batch, AFailingRecordIsLoggedAndSkippedAndTheOthersKeepTheirOrderAndItems)
{
    pctest::Folder f;
    write_file(f.dir + "/lib.smi", "CCO ethanol\nC[Ge](C)(C)C germane\nC1CC broken\n"
                                   "c1ccccc1 benzene\n# a comment\n\nCCCC butane\n");
    pctest::RunResult r = f.pchost({"batch", "lib.smi", "out.sdf", "--log", "log.tsv",
                                    "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> got = records(read_file(f.dir + "/out.sdf"));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(item(got[0], "PC_INDEX"), "1");
    EXPECT_EQ(item(got[1], "PC_INDEX"), "4");
    EXPECT_EQ(item(got[2], "PC_INDEX"), "5");
    EXPECT_EQ(got[1].substr(0, 8), "benzene\n");
    std::vector<std::string> log = pctest::split_lines(read_file(f.dir + "/log.tsv"));
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].substr(0, 11), "index\tname\t");
    EXPECT_EQ(log[2].substr(0, 16), "2\tgermane\tfailed");
    EXPECT_TRUE(contains(log[2], "no rule for the element Ge")) << log[2];
    EXPECT_TRUE(contains(log[3], "3\tbroken\tfailed")) << log[3];
    EXPECT_TRUE(contains(log[3], "\tnot a SMILES string")) << log[3];
    EXPECT_TRUE(contains(log[4], "4\tbenzene\tconverged")) << log[4];
    EXPECT_TRUE(contains(r.err, "record 2 germane: failed:")) << r.err;
    EXPECT_TRUE(contains(r.out, "3 records minimised into out.sdf, 2 failed")) << r.out;

    // A molecule larger than a set-up takes is refused before the set-up's passes.
    write_file(f.dir + "/chains.sdf", alkane_sdf(90, "C90") + alkane_sdf(4, "C4"));
    r = f.pchost({"batch", "chains.sdf", "chains-out.sdf", "--log", "chains.tsv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(read_file(f.dir + "/chains-out.sdf")).size(), 1u);
    EXPECT_TRUE(contains(read_file(f.dir + "/chains.tsv"),
                         "1\tC90\tfailed\t\t\t\t\t\t\t\t\t"))
        << read_file(f.dir + "/chains.tsv");
    EXPECT_TRUE(contains(r.err, "272 atoms: at most 255 can be set up")) << r.err;

    // An SDF's data items are kept, and a batch's own items are given anew, not twice.
    std::string rec = got[0].substr(0, got[0].find("M  END\n") + 7) +
                      ">  <VENDOR_ID>\nZ-123\n\n>  <PC_ENERGY>\n99\n\n$$$$\n";
    write_file(f.dir + "/again.sdf", rec);
    r = f.pchost({"batch", "again.sdf", "again-out.sdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = read_file(f.dir + "/again-out.sdf");
    EXPECT_EQ(item(out, "VENDOR_ID"), "Z-123");
    EXPECT_NE(item(out, "PC_ENERGY"), "99");
    EXPECT_EQ(out.find("<PC_ENERGY>"), out.rfind("<PC_ENERGY>"));
}

// Starts pchost with the arguments in dir; its pid.
pid_t start(const std::string& dir, const std::vector<std::string>& args)
{
    std::string exe = pctest::bin_dir() + "/pchost";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int wait_status(pid_t pid)
{
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Waits until the batch pid has written at least n whole records to path, or has ended,
// or ten seconds have passed: a stop placed by progress falls inside the run however
// loaded the machine is, where a stop placed by the clock may fall after it.
void wait_for_records(pid_t pid, const std::string& path, size_t n)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = read_file(path);
        size_t whole = 0;
        for (size_t at = text.find("$$$$\n"); at != std::string::npos;
             at = text.find("$$$$\n", at + 5))
            ++whole;
        siginfo_t info{};
        if (whole >= n || waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool whole_records(const std::string& text)
{
    return text.empty() || (text.size() >= 5 && text.compare(text.size() - 5, 5, "$$$$\n") == 0);
}

// Stopped at many moments by Ctrl-C, a termination or a kill, the output holds whole
// records only, and --resume (once or again after a second stop) gives the output of an
// uninterrupted run byte for byte, its log a line per record once.
TEST(Batch, StoppedAtAnyMomentThenResumedTheOutputIsThatOfAnUninterruptedRun)
{
    pctest::Folder f;
    write_file(f.dir + "/lib.smi", library_smi(std::size(kLibrary)));
    pctest::RunResult r = f.pchost({"batch", "lib.smi", "whole.sdf", "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = read_file(f.dir + "/whole.sdf");
    ASSERT_EQ(records(expected).size(), std::size(kLibrary));

    struct Stop {
        int signal;
        double at;      // share of the library written when the stop comes
        double again;   // a second stop during the resumed run, by the share of what
                        // was left (0: none)
    };
    const Stop stops[] = {
        {SIGINT, 0.05, 0},   {SIGINT, 0.3, 0},    {SIGINT, 0.6, 0.3}, {SIGTERM, 0.2, 0},
        {SIGTERM, 0.5, 0},   {SIGTERM, 0.8, 0.2}, {SIGKILL, 0.1, 0},  {SIGKILL, 0.4, 0},
        {SIGKILL, 0.7, 0.5}, {SIGKILL, 0.9, 0},
    };
    int stopped_midway = 0;
    for (const Stop& s : stops) {
        SCOPED_TRACE(std::string(strsignal(s.signal)) + " at " + std::to_string(s.at));
        unlink((f.dir + "/out.sdf").c_str());
        unlink((f.dir + "/log.tsv").c_str());
        std::vector<std::string> args = {"batch", "lib.smi", "out.sdf", "--jobs", "2",
                                         "--log", "log.tsv"};
        pid_t pid = start(f.dir, args);
        wait_for_records(pid, f.dir + "/out.sdf", size_t(s.at * double(std::size(kLibrary))));
        kill(pid, s.signal);
        int st = wait_status(pid);
        std::string part = read_file(f.dir + "/out.sdf");
        EXPECT_TRUE(st == 0 || st == 128 + s.signal) << st;
        if (s.signal != SIGKILL) {
            EXPECT_TRUE(whole_records(part));
        }
        stopped_midway += st != 0 && !part.empty() && part.size() < expected.size();
        args.push_back("--resume");
        if (s.again > 0) {
            pid = start(f.dir, args);
            size_t kept = records(part).size();
            wait_for_records(pid, f.dir + "/out.sdf",
                             kept + size_t(s.again * double(std::size(kLibrary) - kept)));
            kill(pid, s.signal);
            wait_status(pid);
        }
        pid = start(f.dir, args);
        ASSERT_EQ(wait_status(pid), 0);
        EXPECT_EQ(read_file(f.dir + "/out.sdf"), expected);
        std::vector<std::string> log = pctest::split_lines(read_file(f.dir + "/log.tsv"));
        // A kill between a record and its log line costs that line only.
        EXPECT_GE(log.size() + (s.signal == SIGKILL ? 2 : 0), std::size(kLibrary) + 1);
        for (size_t k = 1; k < log.size(); ++k)
            EXPECT_LT(std::atol(log[k - 1].c_str()), std::atol(log[k].c_str())) << log[k];
    }
    // The table is only worth its rows when some stops fell inside the run.
    EXPECT_GT(stopped_midway, 2);
}

// The worker processes of a running batch (the children of pid).
std::vector<pid_t> children(pid_t pid)
{
    std::vector<pid_t> out;
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/task/" +
                                    std::to_string(pid) + "/children"));
    for (long k; in >> k;)
        out.push_back(pid_t(k));
    return out;
}

// A worker that dies (a crash on some record, the machine's out-of-memory killer) costs its
// own record only: that one is logged as failed with the signal, a new worker takes its
// place, and every other record is written, in order.
TEST(Batch, AWorkerThatDiesCostsItsOwnRecordOnly)
{
    pctest::Folder f;
    write_file(f.dir + "/lib.smi", library_smi(std::size(kLibrary)));
    ASSERT_EQ(f.pchost({"batch", "lib.smi", "whole.sdf", "--jobs", "2"}).status, 0);
    std::vector<std::string> whole = records(read_file(f.dir + "/whole.sdf"));
    bool killed = false;
    for (int round = 0; round < 5 && !killed; ++round) {
        pid_t pid = start(f.dir, {"batch", "lib.smi", "out.sdf", "--jobs", "2", "--log",
                                  "log.tsv"});
        std::vector<pid_t> kids;
        for (int k = 0; k < 2000 && kids.size() < 2; ++k) {
            kids = children(pid);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (kids.size() == 2)
            kill(kids[0], SIGKILL);
        ASSERT_EQ(wait_status(pid), 0);
        std::string log = read_file(f.dir + "/log.tsv");
        killed = contains(log, "failed");
        if (!killed)
            continue;  // the worker had ended already: once more
        EXPECT_TRUE(contains(log, "the worker was ended by signal 9")) << log;
        std::vector<std::string> got = records(read_file(f.dir + "/out.sdf"));
        ASSERT_EQ(got.size() + 1, whole.size());
        size_t w = 0;
        for (const std::string& rec : got) {
            while (w < whole.size() && item(whole[w], "PC_INDEX") != item(rec, "PC_INDEX"))
                ++w;
            ASSERT_LT(w, whole.size());
            EXPECT_EQ(rec, whole[w]);
        }
        EXPECT_EQ(pctest::split_lines(log).size(), whole.size() + 1);
    }
    EXPECT_TRUE(killed) << "no worker was caught running in five tries";
}

// The shards of --shard K/N, merged, are the one-machine run; overlapping parts and
// files without indices are refused.
TEST(Batch, ShardsMergedAreTheOneMachineRun)
{
    pctest::Folder f;
    write_file(f.dir + "/lib.smi", library_smi(10));
    ASSERT_EQ(f.pchost({"batch", "lib.smi", "whole.sdf", "--jobs", "2"}).status, 0);
    std::vector<std::string> merge = {"batch-merge", "merged.sdf"};
    for (int k = 0; k < 3; ++k) {
        std::string part = "part" + std::to_string(k) + ".sdf";
        pctest::RunResult r = f.pchost({"batch", "lib.smi", part, "--shard",
                                        std::to_string(k) + "/3", "--jobs", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& rec : records(read_file(f.dir + "/" + part)))
            EXPECT_EQ(std::atol(item(rec, "PC_INDEX").c_str()) % 3, k);
        merge.push_back(part);
    }
    pctest::RunResult r = f.pchost(merge);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(f.dir + "/merged.sdf"), read_file(f.dir + "/whole.sdf"));

    r = f.pchost({"batch-merge", "bad.sdf", "part0.sdf", "whole.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the parts overlap")) << r.err;
    write_file(f.dir + "/plain.sdf", records(read_file(pctest::source_dir() +
                                                       "/examples/DRUGLIKE.sdf"))[0]);
    r = f.pchost({"batch-merge", "bad.sdf", "plain.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "has no PC_INDEX")) << r.err;
    EXPECT_FALSE(pctest::file_exists(f.dir + "/bad.sdf"));
}

// Mistakes in the use of the commands end with status 2 and say what is wrong.
TEST(Batch, MistakesAreRefusedWithTheirReason)
{
    pctest::Folder f;
    write_file(f.dir + "/lib.smi", "CCO\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"batch", "lib.smi", "out.mol2"}, "the output is an SDF file"},
        {{"batch", "lib.txt", "out.sdf"}, "the name does not tell the format"},
        {{"batch", "lib.smi", "out.sdf", "--jobs", "0"}, "--jobs takes a number"},
        {{"batch", "lib.smi", "out.sdf", "--shard", "3/3"}, "--shard takes K/N"},
        {{"batch", "lib.smi", "out.sdf", "--shard", "1"}, "--shard takes K/N"},
        {{"batch", "lib.smi", "out.sdf", "--tolerance", "-1"}, "--tolerance takes"},
        {{"batch", "lib.smi", "out.sdf", "--iterations", "x"}, "--iterations takes"},
        {{"batch", "lib.smi", "lib.smi.sdf", "--format", "pdb"}, "unknown format 'pdb'"},
        {{"batch-merge", "out.sdf"}, "at least one PART"},
    };
    for (const Case& c : cases) {
        pctest::RunResult r = f.pchost(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
    pctest::RunResult r = f.pchost({"batch", "missing.smi", "out.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "missing.smi: cannot open it")) << r.err;
}

}  // namespace
