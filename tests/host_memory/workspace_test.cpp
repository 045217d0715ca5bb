// The workspace file: save and attach, files that are refused and why, programs that
// end normally, crash, fail to save or find the workspace locked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pclib/host/host.h"
#include "pclib/mol/records.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

// Resolves the CommArea anew on each call, so no pointer is held across a reset or an attach. The
// tests start from a good workspace file saved by the fixture, then either attach to it in this
// process or run the probe program on it, and compare the file's bytes, the exit status and the
// messages. The file is locked while a program is attached, so this process must be detached
// whenever a probe is expected to get in.
const CommArea* comm_area() { return far_ptr(host_comm_area()); }

// Far address of the probe's block, kept in CommArea byte 34.
uint32_t probe_block()
{
    // The probe stores the address as four raw bytes, so it is copied out rather than read through
    // a cast. Without a CommArea the result is 0.
    const CommArea* comm = comm_area();
    uint32_t b = 0;
    if (comm)
        std::memcpy(&b, comm->unused34, 4);
    return b;
}

// Only the first byte is checked to resolve; the end of the string relies on the terminator that
// the probe wrote. A block that does not resolve gives an empty text, so a comparison fails
// instead of crashing.
std::string probe_text()
{
    const char* p = static_cast<const char*>(far_resolve(probe_block(), 1));
    return p ? p : "";
}

// Runs the probe to its end in the folder of the workspace file, with PCHOST_WS naming that file.
// The probe attaches by itself at its first request.
pctest::RunResult probe(const std::string& ws, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {pctest::probe_dir() + "/host_memory_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return pctest::run(argv, fs::path(ws).parent_path().string(), {"PCHOST_WS=" + ws});
}

// Names in this folder, not in its subfolders, that contain ".tmp", the mark of a save that did
// not clean up.
std::vector<std::string> leftovers(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

// Each test gets its own folder with a freshly saved workspace file, and begins with nothing
// attached.
class Workspace : public ::testing::Test {
protected:
    pctest::TempDir dir;
    std::string ws;

    void SetUp() override
    {
        ws = dir.file("work.pcw");
        host::reset();
        std::string error;
        ASSERT_TRUE(host::workspace_new(pctest::data_dir() + "/ATOMTYPE.TAB",
                                        pctest::data_dir() + "/BONDTYPE.TAB", nullptr, &error))
            << error;
        ASSERT_TRUE(host::save(ws, &error)) << error;
        host::reset();
    }
    void TearDown() override { host::reset(); }
};

TEST_F(Workspace, SaveAndAttachKeepHostMemoryAndAllocator)
{
    std::string error;
    ASSERT_TRUE(host::attach(ws, &error)) << error;
    uint32_t comm = host_get_comm();
    ASSERT_NE(comm, 0u);
    // The middle block is released below to leave a hole between two live ones, so the allocator
    // has a state worth saving.
    uint32_t a = host_alloc(40), gap = host_alloc(200), b = host_alloc(40);
    ASSERT_TRUE(a && gap && b);
    std::strcpy(static_cast<char*>(far_resolve(a, 40)), "alpha");
    std::strcpy(static_cast<char*>(far_resolve(b, 40)), "beta");
    ASSERT_NE(host_release(gap), 0);
    // 0.25 is exact in binary. Drives count from A: as 0, so index 3 is D: and index 2 is C:.
    host::Settings set{77, 0.25f, "C:\\MOLS", {}};
    set.drives[3] = "/srv/molecules";  // D:
    ASSERT_TRUE(host::set_settings(set, &error)) << error;
    ASSERT_TRUE(host::save(ws, &error)) << error;
    EXPECT_TRUE(leftovers(dir.path).empty());

    host::reset();
    EXPECT_EQ(far_resolve(a, 1), nullptr) << "reset empties host memory";
    ASSERT_TRUE(host::attach(ws, &error)) << error;
    // Far addresses must survive the round trip, since host memory itself holds them, as in the
    // CommArea's table pointers.
    EXPECT_EQ(host_get_comm(), comm);
    EXPECT_STREQ(static_cast<const char*>(far_resolve(a, 40)), "alpha");
    EXPECT_STREQ(static_cast<const char*>(far_resolve(b, 40)), "beta");
    host::Settings s = host::settings();
    EXPECT_EQ(s.iteration_limit, 77);
    EXPECT_FLOAT_EQ(s.tolerance, 0.25f);
    EXPECT_EQ(s.mol_dir, "C:\\MOLS");
    EXPECT_EQ(s.drives[3], "/srv/molecules");
    EXPECT_EQ(s.drives[2], "") << "C: is not mapped";
    EXPECT_EQ(comm_area()->n_atom_types, 27);
    // The allocator came back too: the gap is free and reused, the live blocks release.
    EXPECT_EQ(far_resolve(gap, 1), nullptr);
    // This must come before the next allocation: once the gap is handed out again, releasing it
    // would succeed.
    EXPECT_EQ(host_release(gap), 0);
    EXPECT_EQ(host_alloc(200), gap);
    EXPECT_NE(host_release(a), 0);
    EXPECT_EQ(host_release(a), 0);
}

TEST_F(Workspace, DamagedFilesAreRefusedWithTheirReason)
{
    const std::string good = pctest::read_file(ws);
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* why;
        std::string bytes;
        const char* expect;
    };
    // Turns over a single bit, so the byte surely changes while the file keeps its length.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = char(s[at] ^ 0x10);
        return s;
    };
    // The version is the four bytes after the eight of the magic word. The header checksum is not
    // renewed, so the answer "newer" shows that the version is judged before that checksum.
    auto with_version = [&](uint32_t v) {
        std::string s = good;
        std::memcpy(&s[8], &v, 4);
        return s;
    };
    const Case cases[] = {
        {"empty file", "", "truncated"},
        {"cut inside the header", good.substr(0, 20), "truncated"},
        {"cut inside host memory", good.substr(0, good.size() - 100), "truncated"},
        {"trailing bytes", good + "xx", "corrupted"},
        {"byte flipped in host memory", flip(good.size() / 2), "corrupted (checksum"},
        {"byte flipped in the last word", flip(good.size() - 1), "corrupted (checksum"},
        {"byte flipped in the header", flip(20), "corrupted (header checksum"},
        {"size field damaged", flip(17), "corrupted"},
        {"wrong magic word", "GARBAGE!" + good.substr(8), "wrong magic word"},
        {"a text file", std::string(200, 'x'), "wrong magic word"},
        {"newer format", with_version(2), "newer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pctest::write_file(ws, c.bytes);
        host::reset();
        std::string error;
        EXPECT_FALSE(host::attach(ws, &error));
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the path.
        EXPECT_EQ(error.rfind(ws + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(host_get_comm(), 0u);
        EXPECT_EQ(pctest::read_file(ws), c.bytes) << "a refused file is left alone";
    }
    host::reset();
    std::string error;
    EXPECT_FALSE(host::attach(dir.file("none.pcw"), &error));
    EXPECT_NE(error.find("none.pcw: cannot open"), std::string::npos) << error;
}

TEST_F(Workspace, ProgramSavesWhenItEndsNormally)
{
    pctest::RunResult r = probe(ws, {"write", "hello"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string error;
    ASSERT_TRUE(host::attach(ws, &error)) << error;
    EXPECT_EQ(probe_text(), "hello");
    EXPECT_TRUE(leftovers(dir.path).empty());
}

TEST_F(Workspace, KilledProgramLeavesTheFileAsItWas)
{
    ASSERT_EQ(probe(ws, {"write", "before"}).status, 0);
    // The first run makes the file differ from a fresh workspace, so the old text can be told from
    // no text at all.
    const std::string before = pctest::read_file(ws);
    pctest::RunResult r = probe(ws, {"kill", "after"});
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(pctest::read_file(ws), before);
    std::string error;
    ASSERT_TRUE(host::attach(ws, &error)) << "the lock died with the program: " << error;
    EXPECT_EQ(probe_text(), "before");
}

TEST_F(Workspace, FailedSaveAtExitKeepsTheOldFile)
{
    const std::string before = pctest::read_file(ws);
    // A block of 256 KB cannot fit under the probe's file size limit of 64 KB. The probe ignores
    // SIGXFSZ, so the write fails with an error instead of killing it.
    pctest::RunResult r = probe(ws, {"full", "lost", "256"});
    // The probe's main returns 0, so this status comes from the failed save at exit.
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.err.rfind("pchost: " + ws + ": cannot save: ", 0), 0u) << r.err;
    EXPECT_EQ(pctest::read_file(ws), before);
    EXPECT_TRUE(leftovers(dir.path).empty());
}

TEST_F(Workspace, SaveErrorsLeaveNothingBehind)
{
    std::string error;
    ASSERT_TRUE(host::attach(ws, &error)) << error;
    const std::string gone = dir.file("gone");
    // Made and removed again, so the path is well formed but its folder does not exist.
    fs::create_directory(gone);
    fs::remove(gone);
    EXPECT_FALSE(host::save(gone + "/work.pcw", &error));
    EXPECT_EQ(error.rfind(gone + "/work.pcw: cannot save: ", 0), 0u) << error;

    const std::string folder = dir.file("taken");
    // The subfolder keeps the target from being empty, so no rename can replace it.
    fs::create_directories(folder + "/inside");
    EXPECT_FALSE(host::save(folder, &error)) << "the name is a folder";
    EXPECT_EQ(error.rfind(folder + ": cannot save: ", 0), 0u) << error;
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    EXPECT_TRUE(leftovers(dir.path).empty());
}

TEST_F(Workspace, SecondProgramIsRefusedWhileTheFirstRuns)
{
    // The child reports over ready that it has attached, then holds the lock until the parent
    // closes done.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        // Without this the child would keep a write end of done open itself, and its read below
        // would never see the end of the pipe.
        close(done[1]);
        host::Config cfg;
        cfg.workspace = ws;
        cfg.save_at_exit = false;
        host::configure(cfg);
        // This first request is what attaches the workspace and takes the lock.
        char c = host_get_comm() ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // Leaves at once, so the forked copy runs neither exit handlers nor the rest of the tests.
        _exit(0);
    }
    // If the child dies before it answers, the read below then returns 0 instead of waiting
    // forever.
    close(ready[1]);
    close(done[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string before = pctest::read_file(ws);

    pctest::RunResult r = probe(ws, {"write", "second"});
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "pchost: " + ws + " is in use by another program\n");
    EXPECT_EQ(pctest::read_file(ws), before);

    // Closing the pipe ends the child's read. Waiting for the child makes sure its lock is gone
    // before the next probe starts.
    close(done[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    r = probe(ws, {"comm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out, "comm=0\n");
}

TEST_F(Workspace, UnusableWorkspaceRunsTransientAndIsNotOverwritten)
{
    // These 33 characters are shorter than a header, so the message says truncated rather than
    // wrong magic word. Unlike a locked file, an unusable one does not stop the program: it runs
    // on without a CommArea.
    pctest::write_file(ws, "not a workspace at all, just text");
    pctest::RunResult r = probe(ws, {"comm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "comm=0\n");
    EXPECT_EQ(r.err, "pchost: " + ws + ": truncated (no complete header)\n");
    EXPECT_EQ(pctest::read_file(ws), "not a workspace at all, just text");
}

TEST_F(Workspace, ResetDetachesWithoutSavingAndForgetsTheEnvironment)
{
    const std::string before = pctest::read_file(ws);
    host::Config cfg;
    cfg.workspace = ws;
    host::configure(cfg);
    ASSERT_NE(host_get_comm(), 0u);
    // Changes host memory, so a save during the reset would show in the file's bytes.
    ASSERT_NE(host_alloc(1000), 0u);
    host::reset();
    EXPECT_EQ(pctest::read_file(ws), before);
    EXPECT_EQ(probe(ws, {"comm"}).status, 0) << "the lock was released";

    setenv("PCHOST_WS", ws.c_str(), 1);
    EXPECT_EQ(host_get_comm(), 0u) << "after reset the environment is not read again";
    // Later tests and the programs they start would otherwise inherit the variable.
    unsetenv("PCHOST_WS");
}

}  // namespace
