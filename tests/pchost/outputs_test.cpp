// Files pchost writes that must never be a file of the workspace: every command that
// writes a file, aimed at the workspace under each of its names, at its lock and at the
// temporary and kept files of its saves; and listings written to a full output.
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

// A workspace folder with one molecule, a status file to plot, a second workspace file
// named like an SDF (export's name must end in .sdf), and second names of the workspace.
struct Outputs : pctest::Folder {
    Outputs()
    {
        EXPECT_EQ(pchost({"import", "--smiles", "CCO"}).status, 0);
        pctest::write_file(dir + "/MINIM.STA", plottest::status_text(plottest::StatusRun{}));
        pctest::copy_file(ws, dir + "/ws.sdf");
        EXPECT_EQ(link(ws.c_str(), (dir + "/ws-hard").c_str()), 0);
        EXPECT_EQ(symlink("WORKSPACE.PCW", (dir + "/ws-link").c_str()), 0);
        EXPECT_EQ(link((dir + "/ws.sdf").c_str(), (dir + "/hard.sdf").c_str()), 0);
        EXPECT_EQ(symlink("ws.sdf", (dir + "/link.sdf").c_str()), 0);
        fs::create_directory(dir + "/sub");
    }
};

TEST(PchostOutputs, NoCommandWritesOverAFileOfTheWorkspace)
{
    Outputs w;
    const struct {
        std::vector<std::string> args;
        const char* what;
    } rows[] = {
        // view, as SVG and as a page
        {{"view", "-o", "WORKSPACE.PCW"}, "the workspace"},
        {{"view", "-o", "sub/../WORKSPACE.PCW"}, "the workspace"},
        {{"view", "-o", "ws-hard"}, "the workspace"},
        {{"view", "-o", "ws-link"}, "the workspace"},
        {{"view", "--html", "-o", "WORKSPACE.PCW"}, "the workspace"},
        {{"view", "--html", "-o", "WORKSPACE.PCW.lock"}, "the workspace's lock file"},
        {{"view", "-o", "WORKSPACE.PCW.tmp-Ab12Cd"}, "a temporary file of the workspace"},
        {{"view", "-o", "WORKSPACE.PCW.history/1"}, "a kept generation of the workspace"},
        {{"view", "--ws", "ws.sdf", "-o", "ws.sdf"}, "the workspace"},
        // plot
        {{"plot", "-o", "WORKSPACE.PCW"}, "the workspace"},
        {{"plot", "-o", "ws-link"}, "the workspace"},
        {{"plot", "-o", "WORKSPACE.PCW.lock"}, "the workspace's lock file"},
        {{"plot", "-o", "WORKSPACE.PCW.tmp-x"}, "a temporary file of the workspace"},
        // export, onto a workspace given with --ws
        {{"export", "--ws", "ws.sdf", "1", "ws.sdf"}, "the workspace"},
        {{"export", "--ws", "ws.sdf", "1", "hard.sdf"}, "the workspace"},
        {{"export", "--ws", "ws.sdf", "1", "link.sdf"}, "the workspace"},
        {{"export", "--ws", "ws.sdf", "--all", "sub/../ws.sdf"}, "the workspace"},
        {{"export", "--ws", "sub/../ws.sdf", "1", "ws.sdf"}, "the workspace"},
        // the event script pairs writes
        {{"pairs", "1", "1", "-o", "WORKSPACE.PCW"}, "the workspace"},
        {{"pairs", "1", "1", "-o", "WORKSPACE.PCW.lock"}, "the workspace's lock file"},
        // the request log of a run
        {{"run", "getmol", "--events", "-", "--log", "WORKSPACE.PCW.history/x"},
         "a kept generation of the workspace"},
    };
    const std::string before = pctest::read_file(w.ws), before_sdf = pctest::read_file(w.dir + "/ws.sdf");
    for (const auto& row : rows) {
        std::string line;
        for (const std::string& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        RunResult r = w.pchost(row.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, std::string(" is ") + row.what + "; the output needs a "
                                                                      "file of its own") ||
                    contains(r.err, std::string(" is ") + row.what + "; the request log"))
            << r.err;
        EXPECT_EQ(pctest::read_file(w.ws), before);
        EXPECT_EQ(pctest::read_file(w.dir + "/ws.sdf"), before_sdf);
        EXPECT_TRUE(fs::is_symlink(w.dir + "/ws-link"));
        EXPECT_FALSE(fs::exists(w.dir + "/WORKSPACE.PCW.tmp-Ab12Cd"));
    }
    // Files of their own are written.
    EXPECT_EQ(w.pchost({"view", "-o", "view.svg"}).status, 0);
    EXPECT_EQ(w.pchost({"plot", "-o", "WORKSPACE.PCW.svg"}).status, 0);
    EXPECT_EQ(w.pchost({"export", "1", "WORKSPACE.PCW.sdf"}).status, 0);
}

// A shell line in the workspace folder, with pchost named by its path.
RunResult shell(const pctest::Folder& w, const std::string& line)
{
    return pctest::run({"/bin/sh", "-c", "P=" + pctest::bin_dir() + "/pchost; " + line}, w.dir);
}

TEST(PchostOutputs, AListingThatCannotBeWrittenWholeFails)
{
    Outputs w;
    const std::string before = pctest::read_file(w.ws);
    const struct {
        const char* line;
        int status;
        const char* message;
    } rows[] = {
        {"$P list >/dev/full", 1, "list: cannot write the standard output: No space left"},
        {"$P show 1 >/dev/full", 1, "show: cannot write the standard output: No space left"},
        {"$P view -o - >/dev/full", 1, "view: cannot write the standard output"},
        // Appended to the workspace itself, the listing would spoil it.
        {"$P list >>WORKSPACE.PCW", 2, "list: the standard output is the workspace"},
        {"$P show 1 >>ws-link", 2, "show: the standard output is the workspace"},
        {"$P view -o - >>WORKSPACE.PCW", 2, "view: the standard output is the workspace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        RunResult r = shell(w, row.line);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_TRUE(contains(r.err, row.message)) << r.err;
        EXPECT_EQ(pctest::read_file(w.ws), before);
    }
    EXPECT_EQ(shell(w, "$P list >/dev/null").status, 0);
}

}  // namespace
