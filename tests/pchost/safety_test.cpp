// The workspace kept safe: a request log that would overwrite a file of the run, a
// workspace that is not a regular file or has a second name, temporary files of killed
// saves, signals sent to pchost, and programs killed at random moments of their run and
// of their save.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/mol/records.h"
#include "platform/host/host.h"
#include "tests/support/session.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using pctest::RunResult;
using pctest::TempDir;

namespace {

using pctest::probe_host;
// The probe program itself, started without pchost.
std::string probe() { return pctest::probe_dir() + "/pcprobe"; }

using pctest::contains;

// A folder made a workspace folder by pchost init.
using Workspace = pctest::Folder;

// A process started without waiting for it: argv[0] a program of the bin folder, in
// folder cwd, with extra environment entries; its output goes to files of `out`.
struct Started {
    pid_t pid = -1;
    int status = -1;
    bool wait(int timeout_ms = 10000)
    {
        for (int t = 0; t < timeout_ms; t += 5) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

Started start(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env, const std::string& out,
              rlim_t file_size_limit = RLIM_INFINITY, const char* input = "/dev/null")
{
    Started s;
    s.pid = fork();
    if (s.pid == 0) {
        if (file_size_limit != RLIM_INFINITY) {
            // Writes beyond the limit fail (EFBIG) instead of killing the writer.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {file_size_limit, file_size_limit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        int in = open(input, O_RDONLY);
        int o = open((out + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::string path = argv[0].find('/') == std::string::npos
                               ? pctest::bin_dir() + "/" + argv[0]
                               : argv[0];
        execv(path.c_str(), args.data());
        _exit(127);
    }
    return s;
}

// The process number a waiting pcprobe wrote, 0 when it did not within the time.
pid_t waiting_probe(const std::string& pid_file)
{
    for (int t = 0; t < 10000; t += 5) {
        std::string text = pctest::file_exists(pid_file) ? pctest::read_file(pid_file) : "";
        if (!text.empty() && text.back() == '\n')
            return pid_t(std::atoi(text.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Running (a zombie that nobody has reaped yet runs no more).
bool alive(pid_t pid)
{
    std::string stat = pctest::file_exists("/proc/" + std::to_string(pid) + "/stat")
                           ? pctest::read_file("/proc/" + std::to_string(pid) + "/stat")
                           : "";
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
           stat[paren + 2] != 'X';
}

bool gone_within(pid_t pid, int ms)
{
    for (int t = 0; t < ms; t += 5) {
        if (!alive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (contains(e.path().filename().string(), ".tmp-"))
            names.push_back(e.path().filename().string());
    return names;
}

// The current molecule number of a workspace file; -1 when the file does not attach.
int cur_mol_of(const std::string& ws)
{
    host::reset();
    std::string error;
    int n = -1;
    if (host::attach(ws, &error)) {
        CommArea* comm = far_ptr(host_comm_area());
        n = comm ? comm->cur_mol : -1;
    }
    host::reset();
    return n;
}

TEST(PchostRunLog, ALogThatWouldOverwriteAFileOfTheRunIsRefused)
{
    Workspace w;
    pctest::write_file(w.dir + "/events", "quit\n");
    ASSERT_EQ(symlink("WORKSPACE.PCW", (w.dir + "/ws-link").c_str()), 0);
    ASSERT_EQ(link(w.ws.c_str(), (w.dir + "/ws-hard").c_str()), 0);
    ASSERT_EQ(symlink("events", (w.dir + "/events-link").c_str()), 0);
    fs::create_directory(w.dir + "/sub");
    const struct {
        std::string log;
        const char* what;
    } rows[] = {
        {"WORKSPACE.PCW", "the workspace"},
        {"sub/../WORKSPACE.PCW", "the workspace"},
        {"ws-link", "the workspace"},
        {"ws-hard", "the workspace"},
        {"WORKSPACE.PCW.lock", "the workspace's lock file"},
        {"WORKSPACE.PCW.tmp-Ab12Cd", "a temporary file of the workspace"},
        {"events", "the event script"},
        {"events-link", "the event script"},
    };
    std::string before = pctest::read_file(w.ws);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.log);
        RunResult r = w.pchost({"run", "getmol", "--events", "events", "--log", row.log});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, std::string("is ") + row.what)) << r.err;
        EXPECT_EQ(pctest::read_file(w.ws), before);
        EXPECT_EQ(pctest::read_file(w.dir + "/events"), "quit\n");
    }
    // A file of its own is fine.
    EXPECT_EQ(w.pchost({"run", "getmol", "--events", "events", "--log", "run.log"}).status, 0);
    EXPECT_TRUE(contains(pctest::read_file(w.dir + "/run.log"), "62 get_comm"));
}

TEST(PchostWorkspace, EveryCommandOutsideAWorkspaceFolderSaysTheSame)
{
    TempDir tmp;
    const std::vector<std::string> commands[] = {
        {probe_host(), "run", "pcprobe"}, {"pchost", "list"}, {"pchost", "show", "1"},
        {"pchost", "set"}};
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[1]);
        RunResult r = pctest::run(argv, tmp.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pchost: no workspace here: run 'pchost init' first\n");
    }
}

TEST(PchostWorkspace, AFifoOrADirectoryNamedLikeTheWorkspaceIsNamedByItsType)
{
    for (const char* kind : {"FIFO", "directory"}) {
        SCOPED_TRACE(kind);
        TempDir tmp;
        std::string ws = tmp.file("WORKSPACE.PCW");
        if (std::string(kind) == "FIFO")
            ASSERT_EQ(mkfifo(ws.c_str(), 0644), 0);
        else
            ASSERT_TRUE(fs::create_directory(ws));
        for (const auto& argv : std::vector<std::vector<std::string>>{
                 {"pchost", "list"},
                 {probe_host(), "run", "pcprobe"},
                 {"pchost", "set"},
                 {"pchost", "init"}}) {
            SCOPED_TRACE(argv[1]);
            RunResult r = pctest::run(argv, tmp.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.err, std::string("is a ") + kind + ", not a workspace file"))
                << r.err;
            EXPECT_FALSE(contains(r.err, "pchost init' first")) << r.err;
        }
        // A program started on it directly gives the same reason, without waiting.
        RunResult direct = pctest::run({probe()}, tmp.path, {"PCHOST_WS=" + ws});
        EXPECT_TRUE(contains(direct.err, std::string("a ") + kind + ", not a workspace file"))
            << direct.err;
    }
}

TEST(PchostWorkspace, ALinkedWorkspaceIsTheSameWorkspace)
{
    Workspace w;
    std::string link = w.tmp.path + "/LINK.PCW";
    ASSERT_EQ(symlink(w.ws.c_str(), link.c_str()), 0);
    // The run through the link changes the linked file, and the link stays a link.
    ASSERT_EQ(w.run_probe({"--ws", link}, {"PCPROBE_CHANGE=1"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(cur_mol_of(w.ws), 77);
    EXPECT_TRUE(temporaries(w.tmp.path).empty());

    // While a program holds the workspace by one name, the other name is refused.
    std::string pid_file = w.tmp.path + "/pid";
    Started first = start({probe_host(), "run", "pcprobe"}, w.dir, {"PCPROBE_WAIT=" + pid_file},
                          w.tmp.path + "/first");
    pid_t probe = waiting_probe(pid_file);
    ASSERT_NE(probe, 0);
    RunResult second = w.run_probe({"--ws", link});
    EXPECT_EQ(second.status, 75);
    EXPECT_TRUE(contains(second.err, "is in use by another program")) << second.err;
    kill(probe, SIGKILL);
    EXPECT_TRUE(first.wait());
}

TEST(PchostWorkspace, TemporaryFilesOfKilledSavesGoWithTheNextProgram)
{
    Workspace w;
    const std::string stale = "WORKSPACE.PCW.tmp-Xy12Ab";
    const std::string others[] = {"WORKSPACE.PCW.tmp-longer123", "OTHER.PCW.tmp-Xy12Ab", "NOTES"};
    pctest::write_file(w.dir + "/" + stale, std::string(1000, 'x'));
    for (const std::string& o : others)
        pctest::write_file(w.dir + "/" + o, "keep");
    ASSERT_EQ(w.run_probe({}).status, 0);
    EXPECT_FALSE(pctest::file_exists(w.dir + "/" + stale));
    for (const std::string& o : others)
        EXPECT_TRUE(pctest::file_exists(w.dir + "/" + o)) << o;
}

TEST(PchostRunSignals, SignalsSentToPchostReachTheProgram)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Workspace w;
        std::string before = pctest::read_file(w.ws);
        std::string pid_file = w.tmp.path + "/pid";
        Started run = start({probe_host(), "run", "pcprobe"}, w.dir,
                            {"PCPROBE_WAIT=" + pid_file, "PCPROBE_CHANGE=1"}, w.tmp.path + "/run");
        pid_t probe = waiting_probe(pid_file);
        ASSERT_NE(probe, 0);
        kill(run.pid, sig);
        ASSERT_TRUE(run.wait());
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + sig);
        EXPECT_FALSE(alive(probe));
        EXPECT_EQ(pctest::read_file(w.tmp.path + "/run.err"),
                  "pchost: pcprobe was stopped; the workspace is as it was before this run.\n");
        EXPECT_EQ(pctest::read_file(w.ws), before);
    }
}

TEST(PchostRunSignals, TheProgramDiesWithPchost)
{
    Workspace w;
    std::string before = pctest::read_file(w.ws);
    std::string pid_file = w.tmp.path + "/pid";
    Started run = start({probe_host(), "run", "pcprobe"}, w.dir,
                        {"PCPROBE_WAIT=" + pid_file, "PCPROBE_CHANGE=1"}, w.tmp.path + "/run");
    pid_t probe = waiting_probe(pid_file);
    ASSERT_NE(probe, 0);
    kill(run.pid, SIGKILL);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(gone_within(probe, 5000)) << "an orphan would hold the lock and save later";
    EXPECT_EQ(pctest::read_file(w.ws), before);
    EXPECT_EQ(w.run_probe({}).status, 0) << "the lock is free again";
}

TEST(PchostRunOutcome, AFailedSaveSaysWhatBecameOfTheWork)
{
    Workspace w;
    std::string before = pctest::read_file(w.ws);
    Started run = start({probe_host(), "run", "pcprobe"}, w.dir, {"PCPROBE_CHANGE=1"},
                        w.tmp.path + "/run", 4096);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(WEXITSTATUS(run.status), 74);
    std::vector<std::string> err = pctest::split_lines(pctest::read_file(w.tmp.path + "/run.err"));
    ASSERT_EQ(err.size(), 2u);
    EXPECT_TRUE(contains(err[0], "WORKSPACE.PCW: cannot save: File too large")) << err[0];
    EXPECT_EQ(err[1], "pchost: pcprobe could not save its work; the workspace is as it was "
                      "before this run.");
    EXPECT_EQ(pctest::read_file(w.ws), before);
    EXPECT_TRUE(temporaries(w.dir).empty());
}

TEST(PchostRunOutcome, ABadMoleculesFolderIsNamedWithTheCommandThatChangesIt)
{
    Workspace w;
    std::string mols = w.tmp.path + "/mols";
    fs::create_directory(mols);
    ASSERT_EQ(w.pchost({"set", "moldir=" + mols}).status, 0);
    fs::remove(mols);
    pctest::write_file(w.dir + "/events", "quit\n");
    RunResult r = w.pchost({"run", "getmol", "--events", "events"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "*** ERROR: Path to molecules is bad ***")) << r.out;
    std::vector<std::string> err = pctest::split_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_TRUE(contains(err[0], "pchost: the molecules folder C:\\")) << err[0];
    EXPECT_TRUE(contains(err[0], "(" + fs::canonical(w.tmp.path).string() + "/mols)")) << err[0];
    EXPECT_TRUE(contains(err[0], "'pchost set moldir=FOLDER'")) << err[0];

    // A read that fails for another reason says nothing about the folder.
    fs::create_directory(mols);
    pctest::write_file(mols + "/BAD.MOL", "    1            0\n");
    pctest::write_file(w.dir + "/events", "item BAD\nquit\n");
    r = w.pchost({"run", "getmol", "--events", "events"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

// A script line that is no event, or an event source without end, ends the run at once:
// status 2, the line named, the workspace as it was.
TEST(PchostRunEvents, AWrongLineEndsTheRunUnsaved)
{
    Workspace w;
    pctest::copy_file(pctest::source_dir() + "/examples/METHANOL.MOL", w.dir + "/METHANOL.MOL");
    std::string before = pctest::read_file(w.ws);
    const struct {
        std::string events;      // --events
        const char* input;       // standard input
        std::string script;      // written to w.dir/events when not empty
        std::string message;
    } rows[] = {
        {"events", "/dev/null", "item METHANOL\nitem\nquit\n",
         "pchost: events line 2: 'item' is not an event; the run ends and the workspace is not "
         "saved\n"},
        {"/dev/zero", "/dev/null", "", "is longer than 4096 characters"},
        {"-", "/dev/zero", "", "is longer than 4096 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.events);
        if (!row.script.empty())
            pctest::write_file(w.dir + "/events", row.script);
        Started run = start({"pchost", "run", "getmol", "--events", row.events}, w.dir, {},
                            w.tmp.path + "/run", RLIM_INFINITY, row.input);
        ASSERT_TRUE(run.wait()) << "an endless source must not keep the run going";
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        std::string err = pctest::read_file(w.tmp.path + "/run.err");
        EXPECT_TRUE(contains(err, row.message)) << err;
        EXPECT_EQ(pctest::read_file(w.ws), before) << "nothing of the run is saved";
    }
}

// A program killed at random moments of its run and of its save, many times: the
// workspace always loads and holds the state of before or after the run, every kept
// generation loads, and no temporary file outlives the next run.
TEST(PchostKill, KilledAtRandomMomentsTheWorkspaceIsBeforeOrAfter)
{
    Workspace w;
    // About 8 MB of host memory, so a save takes long enough to be hit.
    ASSERT_EQ(w.run_probe({}, {"PCPROBE_GROW=8000"}).status, 0);
    // The moments are spread over one and a half times a whole run as long as it takes on
    // this machine now (a loaded machine, a sanitizer build), so that both outcomes come up.
    auto run_started = std::chrono::steady_clock::now();
    Started whole = start({probe()}, w.dir, {"PCHOST_WS=" + w.ws, "PCPROBE_COUNT=1"},
                          w.tmp.path + "/probe");
    ASSERT_TRUE(whole.wait());
    ASSERT_EQ(WEXITSTATUS(whole.status), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - run_started)
                          .count() * 3 / 2 + 1;
    int count = cur_mol_of(w.ws);
    ASSERT_GE(count, 0);
    std::mt19937 random(12);
    int before_seen = 0, after_seen = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int round = 0;
         round < 60 && (round < 16 || std::chrono::steady_clock::now() < deadline); ++round) {
        SCOPED_TRACE(round);
        Started p = start({probe()}, w.dir, {"PCHOST_WS=" + w.ws, "PCPROBE_COUNT=1"},
                          w.tmp.path + "/probe");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % uint64_t(span)));
        kill(p.pid, SIGKILL);
        ASSERT_TRUE(p.wait());
        int now = cur_mol_of(w.ws);
        ASSERT_TRUE(now == count || now == count + 1) << "count " << count << ", now " << now;
        (now == count ? before_seen : after_seen)++;
        count = now;
        // The next program takes the lock and removes what a killed save left.
        ASSERT_EQ(pctest::run({probe()}, w.dir, {"PCHOST_WS=" + w.ws}).status, 0);
        ASSERT_EQ(temporaries(w.dir), std::vector<std::string>{});
        ASSERT_EQ(cur_mol_of(w.ws), count);
        // Every generation kept is whole, within the ten, its note's temporary file gone.
        ASSERT_EQ(temporaries(w.ws + ".history"), std::vector<std::string>{});
        std::vector<host::Generation> gens = host::history(w.ws);
        ASSERT_FALSE(gens.empty());
        ASSERT_LE(gens.size(), size_t(host::kHistoryGenerations));
        for (const host::Generation& g : gens) {
            std::string error;
            EXPECT_TRUE(host::inspect(g.file, &error)) << error;
            host::reset();
        }
    }
    EXPECT_GT(before_seen, 0);
    EXPECT_GT(after_seen, 0);
}

}  // namespace
