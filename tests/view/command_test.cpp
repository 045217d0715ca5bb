// pchost view run as a user runs it, on workspaces that the library built and the host
// saved: the drawing written, the views chosen, the page, bad arguments and damaged or
// empty workspaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/getmol/session.h"
#include "tests/view/scenes.h"
#include "tests/support/support.h"
#include "tests/view/tools.h"

namespace {

using namespace viewtest;

using pctest::contains;

// Saves the workspace built so far as dir/SAVED.PCW.
std::string save(const pctest::TempDir& dir)
{
    // These checks are EXPECT because a fatal ASSERT can't be used in a function that returns a
    // value. The path comes back even when saving failed, so the failure shows again in the run
    // that reads it.
    std::string file = dir.file("SAVED.PCW"), error;
    EXPECT_TRUE(host::save(file, &error)) << error;
    // The molecules now exist only in the file. Pointers into host records must not be used after
    // this, and a test that builds more calls fresh_workspace first.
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
    // Kept to compare byte for byte at the end, after the four rows and the run to standard
    // output.
    std::string before = pctest::read_file(ws);

    // main and aux say whether the molecule shown in that view must be named in the file: FORMALD
    // stands for the main view, OTHER for the auxiliary one.
    struct Row {
        std::vector<std::string> args;
        const char* file;
        const char* summary;
        bool main, aux;
        const char* reason;
    };
    // The rows cover both spellings of an option, "--view main" and "--view=aux", and the default
    // file names: view.svg, or view.html with --html.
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
        // Fatal, since a failed run leaves no file worth reading below.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.summary);
        EXPECT_EQ(r.err, "");
        std::string text = pctest::read_file(dir.file(row.file));
        // HTML need not be well-formed XML, so the page skips this check.
        if (!contains(row.file, ".html")) {
            EXPECT_EQ(xml_problem(text), "");
        }
        // A view that was not asked for must leave no trace: m.svg has to hold FORMALD and must
        // not hold OTHER.
        EXPECT_EQ(contains(text, "FORMALD"), row.main);
        EXPECT_EQ(contains(text, "OTHER"), row.aux);
    }
    // The drawing to standard output.
    pctest::RunResult r = pctest::run({"pchost", "view", "--ws", ws, "-o", "-"}, dir.path);
    // With "-o -" r.out is the drawing itself and not the summary line the rows compared.
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(xml_problem(r.out), "");
    // Drawing never writes the workspace.
    EXPECT_EQ(pctest::read_file(ws), before);
}

TEST(PchostView, EmptyAndDamagedWorkspacesGetADrawingAndAMessage)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // Saved with no molecule built, yet the run must succeed and still write a well-formed
    // drawing.
    std::string empty = save(dir);
    pctest::RunResult r = pctest::run({"pchost", "view", "--ws", empty, "-o", "e.svg"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "e.svg: MAIN WINDOW empty, AUXILIARY WINDOW empty\n");
    EXPECT_EQ(xml_problem(pctest::read_file(dir.file("e.svg"))), "");

    // Saving reset the host, so the workspace is built anew. The next save writes the same
    // SAVED.PCW, so the checks on the empty workspace have to be finished by now.
    pctest::fresh_workspace();
    int16_t m = shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    // ends is an offset into the host's memory, which resolve turns into a pointer. This must
    // happen before save, which resets that memory.
    auto* ends = static_cast<host::HostLineEndBlock*>(
        host::resolve(record_of(m)->ends, sizeof(host::HostLineEndBlock)));
    // The bad link is set in memory and goes into the file with the save, which is itself expected
    // to succeed. The message below must quote this same address.
    ends->next = 0x7FFFFFF0u;
    std::string damaged = save(dir);
    r = pctest::run({"pchost", "view", "--ws", damaged, "-o", "d.svg"}, dir.path);
    // The damaged chain is refused as the workspace is read, with the reason.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "corrupted (a line-end block at 0x7FFFFFF0 is not a block of its "
                           "own)")) << r.err;
    EXPECT_FALSE(pctest::file_exists(dir.file("d.svg")));
}

TEST(PchostView, BadArgumentsAndMissingFilesAreRefusedClearly)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // A workspace that loads, so a row that names it can fail only through its other arguments.
    std::string ws = save(dir);
    // Status 2 marks a command line that is refused, status 1 a file that can't be found or
    // written, or a picture format that isn't offered. message is only the start of the expected
    // text.
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Row rows[] = {
        {{"--ws", ws, "--view", "sideways"}, 2, "pchost: view: --view takes main, aux or both, not 'sideways' (see 'pchost view --help')\n"},
        {{"--ws", ws, "--shadow"}, 2, "pchost: view: unknown option '--shadow' (see 'pchost view --help')\n"},
        {{"--ws", ws, "--colour"}, 2, "pchost: view: --colour needs a value (see 'pchost view --help')\n"},
        {{"--ws", ws, "--labels", "colour"}, 2, "pchost: view: --labels takes type, element, number, none or host, not 'colour' (see 'pchost view --help')\n"},
        {{"--ws", ws, "-o"}, 2, "pchost: view: -o needs a value (see 'pchost view --help')\n"},
        {{"--ws", dir.file("NONE.PCW")}, 1, "pchost: view: no workspace "},
        {{"--ws", ws, "-o", dir.file("no/such/folder.svg")}, 1, "pchost: view: cannot write "},
        {{"--ws", ws, "-o", "view.PNG"}, 1,
         "pchost: view: view.PNG: pchost writes SVG and HTML, not PNG: name it .svg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // No --ws is added here, because each row brings its own.
        std::vector<std::string> argv = {"pchost", "view"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_EQ(r.status, row.status);
        // Only the beginning is compared, since some messages go on with text that varies, such as
        // a temporary path. Output shorter than the message compares unequal, so it fails too.
        EXPECT_EQ(r.err.compare(0, std::strlen(row.message), row.message), 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(pctest::file_exists(dir.file("view.PNG")));
    pctest::RunResult help = pctest::run({"pchost", "view", "--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "usage: pchost view"));
}

// --mol draws the pictures of the chosen molecules alone, each in the view that shows it;
// a molecule the workspace does not hold is refused before anything is written.
TEST(PchostView, MolDrawsTheChosenMoleculesAlone)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // The numbers are taken from the library as text instead of being assumed. a and c are in the
    // main view, b in the auxiliary one.
    std::string a = std::to_string(shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds, 1));
    std::string b = std::to_string(shown_molecule("OTHER", kFormaldehyde, kFormaldehydeBonds, 2));
    std::string c = std::to_string(shown_molecule("THIRD", kFormaldehyde, kFormaldehydeBonds, 1));
    std::string ws = save(dir);

    struct Row {
        std::vector<std::string> args;
        const char* file;
        const char* summary;
        bool first, other, third;
        // A std::string, because one row joins its text from b at run time, and a plain pointer
        // into that temporary would dangle.
        std::string err;
    };
    // Several molecules may come as a comma list or as repeated --mol options. In the last row b
    // is in the auxiliary view while only the main one is drawn: the run still succeeds, with an
    // empty view and a note on standard error.
    const Row rows[] = {
        {{"--mol", a}, "view.svg", "view.svg: MAIN WINDOW 1 picture, AUXILIARY WINDOW empty\n",
         true, false, false, ""},
        {{"--mol=" + a + "," + b, "--html"}, "view.html",
         "view.html: MAIN WINDOW 1 picture, AUXILIARY WINDOW 1 picture\n", true, true, false, ""},
        {{"--mol", a, "--mol", c, "--view", "main", "-o", "m.svg"}, "m.svg",
         "m.svg: MAIN WINDOW 2 pictures\n", true, false, true, ""},
        {{"--mol", b, "--view", "main", "-o", "n.svg"}, "n.svg", "n.svg: MAIN WINDOW empty\n",
         false, false, false,
         "pchost: view: note: molecule " + b + " is in none of the views drawn\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.summary);
        std::vector<std::string> argv = {"pchost", "view", "--ws", ws};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.summary);
        EXPECT_EQ(r.err, row.err);
        std::string text = pctest::read_file(dir.file(row.file));
        if (!contains(row.file, ".html")) {
            EXPECT_EQ(xml_problem(text), "");
        }
        EXPECT_EQ(contains(text, "FORMALD"), row.first);
        EXPECT_EQ(contains(text, "OTHER"), row.other);
        EXPECT_EQ(contains(text, "THIRD"), row.third);
    }

    struct Bad {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // One valid number does not rescue a list: a followed by 99 is refused whole. An unknown
    // molecule gives status 1, a malformed list such as a trailing comma gives status 2.
    const Bad bad[] = {
        {{"--mol", "99"}, 1, "pchost: view: the workspace has no molecule 99 (see 'pchost list')\n"},
        {{"--mol", a + ",99"}, 1, "pchost: view: the workspace has no molecule 99 (see 'pchost list')\n"},
        {{"--mol", a + ","}, 2,
         "pchost: view: --mol takes molecule numbers or names separated by commas, not '" + a +
             ",' (see 'pchost view --help')\n"},
        {{"--mol"}, 2, "pchost: view: --mol needs a value (see 'pchost view --help')\n"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.message);
        // The output option goes before the row's arguments, so that a bare --mol is the last word
        // and has no value after it.
        std::vector<std::string> argv = {"pchost", "view", "--ws", ws, "-o", "bad.svg"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(pctest::file_exists(dir.file("bad.svg")));
    }

    // Both helps name the option.
    pctest::RunResult help = pctest::run({"pchost", "view", "--help"}, dir.path);
    EXPECT_TRUE(contains(help.out, "--mol N")) << help.out;
    pctest::RunResult summary = pctest::run({"pchost", "--help"}, dir.path);
    EXPECT_TRUE(contains(summary.out, "pchost view [--view main|aux|both] [--mol N,...]")) << summary.out;
}

// After a fit both molecules are in the main view, the moved one lying over the other:
// the views read from the workspace the fit left.
TEST(PchostView, AfterAFitBothMoleculesShareTheMainView)
{
    looptest::Session s;
    s.add_example("BUTANEA.MOL");
    s.add_example("BUTANEG.MOL");
    s.run("fit", pctest::read_file(pctest::source_dir() + "/examples/fit-butane.events"));
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    pctest::RunResult r = s.pchost({"view", "-o", "fitted.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "fitted.svg: MAIN WINDOW 2 pictures, AUXILIARY WINDOW empty\n");
    std::string svg = pctest::read_file(s.dir + "/fitted.svg");
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_TRUE(contains(svg, ">1 BUTANEA, 3 BUTANEG<")) << svg.substr(0, 800);

    // Cleared first, so that the scene comes from the saved file and not from anything left in
    // this process.
    host::reset();
    std::string error;
    ASSERT_TRUE(host::attach(s.dir + "/WORKSPACE.PCW", &error)) << error;
    view::Scene scene = view::scene_read();
    host::reset();
    // Fatal, because both pictures are indexed next.
    ASSERT_EQ(scene.main.pictures.size(), 2u);
    const view::Picture &a = scene.main.pictures[0], &g = scene.main.pictures[1];
    // The six picked pairs lie as far apart as the fit printed (0.690 root mean square):
    // the moved picture was drawn where the fit put it, in the main picture's placement.
    double sum = 0;
    // Indexes count from 0, so these are atoms 1, 2, 3, 4, 8 and 9, each paired with the same atom
    // of the other molecule.
    for (size_t k : {0, 1, 2, 3, 7, 8}) {
        double dx = a.atoms[k].x - g.atoms[k].x, dy = a.atoms[k].y - g.atoms[k].y,
               dz = a.atoms[k].z - g.atoms[k].z;
        sum += dx * dx + dy * dy + dz * dz;
    }
    // The 6 must match the length of the index list. A root mean square of 0.690 means a sum near
    // 2.857, as 6 x 0.4761; the tolerance lets it run from about 2.815 to 2.898.
    EXPECT_NEAR(std::sqrt(sum / 6), 0.690, 0.005);
}

}  // namespace
