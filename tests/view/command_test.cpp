// pchost view run as a user runs it, on workspaces that the library built and the host
// saved: the drawing written, the views chosen, the page, bad arguments and damaged or
// empty workspaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/view/scenes.h"
#include "tests/view/tools.h"

namespace {

using namespace viewtest;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Saves the workspace built so far as dir/SAVED.PCW.
std::string save(const pctest::TempDir& dir)
{
    std::string file = dir.file("SAVED.PCW"), error;
    EXPECT_TRUE(host::save(file, &error)) << error;
    host::reset();
    return file;
}

TEST(PchostView, WritesTheViewsAsSvgOrAsAPage)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds, 1);
    shown_molecule("OTHER", kFormaldehyde, kFormaldehydeBonds, 2);
    std::string ws = save(dir);
    std::string before = pctest::read_file(ws);

    struct Row {
        std::vector<std::string> args;
        const char* file;
        const char* summary;
        bool main, aux;
        const char* reason;
    };
    const Row rows[] = {
        {{}, "view.svg", "view.svg: MAIN WINDOW 1 picture, AUXILIARY WINDOW 1 picture\n", true, true,
         "both views by default"},
        {{"--view", "main", "-o", "m.svg"}, "m.svg", "m.svg: MAIN WINDOW 1 picture\n", true, false,
         "the main view alone"},
        {{"--view=aux", "-o=a.svg"}, "a.svg", "a.svg: AUXILIARY WINDOW 1 picture\n", false, true,
         "the auxiliary view alone"},
        {{"--html"}, "view.html", "view.html: MAIN WINDOW 1 picture, AUXILIARY WINDOW 1 picture\n",
         true, true, "the page"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::vector<std::string> argv = {"pchost", "view", "--ws", ws};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.summary);
        EXPECT_EQ(r.err, "");
        std::string text = pctest::read_file(dir.file(row.file));
        if (!has(row.file, ".html")) {
            EXPECT_EQ(xml_problem(text), "");
        }
        EXPECT_EQ(has(text, "FORMALD"), row.main);
        EXPECT_EQ(has(text, "OTHER"), row.aux);
    }
    // The drawing to standard output.
    pctest::RunResult r = pctest::run({"pchost", "view", "--ws", ws, "-o", "-"}, dir.path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(xml_problem(r.out), "");
    // Drawing never writes the workspace.
    EXPECT_EQ(pctest::read_file(ws), before);
}

TEST(PchostView, EmptyAndDamagedWorkspacesGetADrawingAndAMessage)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    std::string empty = save(dir);
    pctest::RunResult r = pctest::run({"pchost", "view", "--ws", empty, "-o", "e.svg"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "e.svg: MAIN WINDOW empty, AUXILIARY WINDOW empty\n");
    EXPECT_EQ(xml_problem(pctest::read_file(dir.file("e.svg"))), "");

    pctest::fresh_workspace();
    int16_t m = shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    auto* ends = static_cast<host::HostLineEndBlock*>(
        host::resolve(record_of(m)->ends, sizeof(host::HostLineEndBlock)));
    ends->next = 0x7FFFFFF0u;
    std::string damaged = save(dir);
    r = pctest::run({"pchost", "view", "--ws", damaged, "-o", "d.svg"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "pchost: view: picture " + std::to_string(m + 1) +
                               ": line-end chain damaged after 6 line ends\n")) << r.err;
    EXPECT_EQ(xml_problem(pctest::read_file(dir.file("d.svg"))), "");
}

TEST(PchostView, BadArgumentsAndMissingFilesAreRefusedClearly)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    std::string ws = save(dir);
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Row rows[] = {
        {{"--ws", ws, "--view", "sideways"}, 2, "pchost: view: --view takes main, aux or both, not 'sideways'\n"},
        {{"--ws", ws, "--colour"}, 2, "pchost: view: unexpected argument '--colour' (see 'pchost view --help')\n"},
        {{"--ws", ws, "-o"}, 2, "pchost: -o needs a value\n"},
        {{"--ws", dir.file("NONE.PCW")}, 1, "pchost: view: no workspace "},
        {{"--ws", ws, "-o", dir.file("no/such/folder.svg")}, 1, "pchost: view: cannot write "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> argv = {"pchost", "view"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err.compare(0, std::strlen(row.message), row.message), 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    pctest::RunResult help = pctest::run({"pchost", "view", "--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(has(help.out, "usage: pchost view"));
}

}  // namespace
