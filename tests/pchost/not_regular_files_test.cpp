// Files the programs read that are no regular file (a FIFO, a link to a device, a
// directory) are refused by name and kind instead of hanging or reading as empty; and a
// workspace its owner made read-only is never replaced, while every save keeps the mode.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plot/fixture.h"
#include "tests/support/session.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using pctest::contains;
using pctest::RunResult;

namespace {

enum class Kind { kFifo, kDevZero, kDirectory };

void make_special(const std::string& path, Kind kind)
{
    fs::remove(path);
    switch (kind) {
    case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::kDevZero: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::kDirectory: ASSERT_TRUE(fs::create_directory(path)); break;
    }
}

// pchost in the folder, ended after 20 s should it hang.
RunResult bounded(const pctest::Folder& w, std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/timeout", "20", pctest::bin_dir() + "/pchost"});
    return pctest::run(args, w.dir);
}

TEST(SpecialFiles, ATableOrStatusFileThatIsNoFileIsNamedWithItsKind)
{
    const struct {
        const char* file;
        Kind kind;
        const char* what;
    } rows[] = {
        {"MINANG.TAB", Kind::kFifo, "a FIFO"},
        {"MINANG.TAB", Kind::kDevZero, "a device"},
        {"MINBND.TAB", Kind::kDirectory, "a directory"},
        {"MINIM.STA", Kind::kFifo, "a FIFO"},
        {"MINIM.STA", Kind::kDevZero, "a device"},
        {"MINIM.STA", Kind::kDirectory, "a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " as " + row.what);
        pctest::Folder w;
        ASSERT_EQ(w.pchost({"import", "--smiles", "CCO"}).status, 0);
        make_special(w.dir + "/" + row.file, row.kind);
        bool table = std::string(row.file) != "MINIM.STA";
        RunResult r = table ? bounded(w, {"run", "minsetup", "--events", "/dev/null"})
                            : bounded(w, {"plot"});
        EXPECT_NE(r.status, 124) << "it hung";
        if (table) {
            EXPECT_TRUE(contains(r.out, std::string("error reading ") + row.file + ": " +
                                            row.what + ", not a table file"))
                << r.out;
            EXPECT_TRUE(contains(r.out, "*** ERROR OCCURRED IN SETUP ***")) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.err, std::string("plot: MINIM.STA is ") + row.what +
                                            ", not a status file"))
                << r.err;
        }
    }
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The tests run as root, who may write any file: what is checked is the mode the owner
// gave the workspace, so the mode bits are what the rows set.
TEST(ReadOnlyWorkspace, NotReplacedAndEverySaveKeepsTheMode)
{
    pctest::Folder w;
    ASSERT_EQ(w.pchost({"import", "--smiles", "CCO"}).status, 0);
    pctest::write_file(w.dir + "/quit", "quit\n");
    const std::vector<std::vector<std::string>> saving = {
        {"set", "iterations=7"},
        {"import", "--smiles", "CC"},
        {"run", "getmol", "--events", "quit"},
    };
    for (mode_t readonly : {mode_t(0444), mode_t(0400), mode_t(0040)}) {
        ASSERT_EQ(chmod(w.ws.c_str(), readonly), 0);
        const std::string before = pctest::read_file(w.ws);
        for (const auto& args : saving) {
            SCOPED_TRACE(args[0] + " at mode " + std::to_string(readonly));
            RunResult r = w.pchost(args);
            EXPECT_NE(r.status, 0);
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", unsigned(readonly));
            EXPECT_TRUE(contains(r.err, std::string("read-only (mode ") + octal + "): not saved"))
                << r.err;
            EXPECT_EQ(pctest::read_file(w.ws), before);
            EXPECT_EQ(mode_of(w.ws), readonly);
        }
    }
    for (mode_t writable : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        ASSERT_EQ(chmod(w.ws.c_str(), writable), 0);
        for (const auto& args : saving) {
            SCOPED_TRACE(args[0] + " at mode " + std::to_string(writable));
            RunResult r = w.pchost(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(mode_of(w.ws), writable);
        }
    }
}

}  // namespace
