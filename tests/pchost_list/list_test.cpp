// pchost list and show, run as a user runs them, on a workspace that the library built
// and the host saved.
#include <gtest/gtest.h>

#include <string>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

using pctest::contains;

// A saved workspace with two molecules: "WATER   " (3 atoms, 2 bonds, shown) and an
// unnamed one with a double bond; the second is current. Returns the file.
struct Saved {
    std::string file;
    // The numbers PC_MOL_CREATE returned are kept so that the tests build their arguments and
    // expected text from them instead of assuming which numbers a fresh workspace hands out.
    int16_t water = 0, other = 0;
};

// Builds the molecules in this process through the library, saves them to SAVED.PCW in dir and
// then resets the host, so that the pchost commands run afterwards are checked against the file
// alone. The file lives as long as the caller's TempDir.
Saved save_workspace(const pctest::TempDir& dir)
{
    Saved s;
    pctest::fresh_workspace();
    s.water = PC_MOL_CREATE();
    // The second hydrogen has digits past the fourth decimal and a negative z on purpose: show
    // prints four decimals, so -0.23999 must come out as -0.2400 and 0.92663 as 0.9266.
    float o[3] = {0.0f, 0.0f, 0.0f}, h1[3] = {0.9572f, 0.0f, 0.0f},
          h2[3] = {-0.23999f, 0.92663f, -1.5f};
    // Atoms are numbered from 1 in the order they are appended, here O3 as 1 and the hydrogens as
    // 2 and 3. The bonds below refer to those numbers, so the atoms have to come first.
    PC_APPEND_ATOM(s.water, PC_ATYPE_ID("O3"), o);
    PC_APPEND_ATOM(s.water, PC_ATYPE_ID("H"), h1);
    PC_APPEND_ATOM(s.water, PC_ATYPE_ID("H"), h2);
    PC_APPEND_BOND(s.water, kBondSingle, 1, 2);
    PC_APPEND_BOND(s.water, kBondSingle, 1, 3);
    PC_MOL_FIND_HDR(s.water)->name = far_of(UTL_STR_SAVE("WATER   "));
    // Only this molecule is displayed, which is what lets the list test tell a row with a picture
    // from one without.
    EXPECT_EQ(PC_MOL_DSP(s.water, 1), 1);

    s.other = PC_MOL_CREATE();
    PC_APPEND_ATOM(s.other, PC_ATYPE_ID("C2"), o);
    PC_APPEND_ATOM(s.other, PC_ATYPE_ID("O2"), h1);
    PC_APPEND_BOND(s.other, kBondDouble, 1, 2);
    // The results of the create and append calls are not looked at one by one; an error that any
    // of them left pending shows up here, before the workspace is saved.
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    s.file = dir.file("SAVED.PCW");
    std::string error;
    EXPECT_TRUE(host::save(s.file, &error)) << error;
    host::reset();
    return s;
}

TEST(PchostList, ListsMoleculesCurrentAndHeldTables)
{
    pctest::TempDir dir;
    Saved s = save_workspace(dir);
    pctest::RunResult r = pctest::run({"pchost", "list", "--ws", s.file}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = pctest::split_lines(r.out);
    // Six lines are the header, two molecule rows and the three summary lines checked below. This
    // has to be an ASSERT, because lines[0] to lines[2] are indexed next.
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_TRUE(contains(lines[0], "NAME") && contains(lines[0], "ATOMS") && contains(lines[0], "PICTURE"));
    // The name as stored, trailing blanks inside the quotes.
    EXPECT_TRUE(contains(lines[1], std::to_string(s.water) + "  \"WATER   \"")) << lines[1];
    EXPECT_TRUE(contains(lines[1], "3      2  main")) << lines[1];
    // Two atoms, one bond, and a dash where the water row says main, since this molecule was never
    // displayed.
    EXPECT_TRUE(contains(lines[2], "2      1  -          -")) << lines[2];
    // The newline closes the number, so that an expected 2 cannot match a printed 21.
    EXPECT_TRUE(contains(r.out, "Current molecule: " + std::to_string(s.other) + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Force-field data: none\n"));
    EXPECT_TRUE(contains(r.out, "MM2 type table: none\n"));

    // Listing never writes the workspace.
    std::string before = pctest::read_file(s.file);
    ASSERT_EQ(pctest::run({"pchost", "list", "--ws", s.file}, dir.path).status, 0);
    // The whole file is compared byte for byte across the second listing, so even a change that
    // leaves the molecules alone would fail.
    EXPECT_EQ(pctest::read_file(s.file), before);
}

TEST(PchostList, DefaultWorkspaceIsHereAndMissingOneIsAnError)
{
    pctest::TempDir dir;
    // This run has to come before any workspace is put in dir, since it checks the message for a
    // folder without one.
    pctest::RunResult r = pctest::run({"pchost", "list"}, dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "pchost: no workspace here: run 'pchost init' first\n");

    Saved s = save_workspace(dir);
    // save_workspace writes SAVED.PCW, which pchost does not look for by itself. The copy under
    // the default name is what lets the next run work without --ws.
    pctest::copy_file(s.file, dir.file("WORKSPACE.PCW"));
    r = pctest::run({"pchost", "list"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\"WATER   \""));

    r = pctest::run({"pchost", "list", "--help"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "usage: pchost list"));
}

TEST(PchostShow, ShowsAtomsAndBonds)
{
    pctest::TempDir dir;
    Saved s = save_workspace(dir);
    pctest::RunResult r =
        pctest::run({"pchost", "show", std::to_string(s.water), "--ws", s.file}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\"WATER   \": 3 atoms, 2 bonds")) << r.out;
    // The row is matched with its column spacing and line end, so a change of field width in show
    // breaks this test as well as a wrong value.
    EXPECT_TRUE(contains(r.out, "     2  H              0.9572       0.0000       0.0000     15\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "     3  H             -0.2400       0.9266      -1.5000     15\n"))
        << r.out;
    // Bond 2 joins atoms 1 and 3, as it was appended: bonds too are numbered from 1 in order.
    EXPECT_TRUE(contains(r.out, "     2       1      3  SINGLE\n")) << r.out;

    r = pctest::run({"pchost", "show", std::to_string(s.other), "--ws", s.file}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "     1       1      2  DOUBLE\n")) << r.out;
}

TEST(PchostShow, RefusesBadNumbersAndMissingMolecules)
{
    pctest::TempDir dir;
    Saved s = save_workspace(dir);
    // Text made only of digits is judged as a number and anything else as a name, so 1.5 gets the
    // message for an unknown name. 99 is a valid number with no molecule behind it, while 99999 is
    // beyond 32767, the largest int16_t, and is refused as a number.
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* why;
    } cases[] = {
        {{"99"}, "no molecule 99", "a molecule that does not exist"},
        {{"x1"}, "no molecule is named 'x1'", "neither a number nor a name"},
        {{"1.5"}, "no molecule is named '1.5'", "not whole"},
        {{"0"}, "not a molecule number", "numbers start at 1"},
        {{"99999"}, "not a molecule number", "past int16"},
        {{}, "which molecule", "no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = {"pchost", "show"};
        // With empty args the command line is just show and --ws, which is the case of a missing
        // molecule number.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--ws", s.file});
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // A refused show must leave standard output empty, so a script reading it never gets half
        // a listing.
        EXPECT_EQ(r.out, "");
    }
    pctest::RunResult r = pctest::run({"pchost", "show", "1", "--ws", dir.file("NONE.PCW")}, dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.err, "NONE.PCW")) << r.err;
}

// A molecule named instead of numbered: the stored trailing blanks and the case do not
// matter; a name two molecules share is refused with both numbers. show, export and
// view --mol take names alike.
TEST(PchostShow, TakesTheNameOfOneMolecule)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // Makes a two-atom molecule with the given stored name and returns its number as text, ready
    // to be put into arguments and expected messages.
    auto named = [](const char* name, bool shown) {
        int16_t m = PC_MOL_CREATE();
        float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {1.2f, 0.0f, 0.0f};
        PC_APPEND_ATOM(m, PC_ATYPE_ID("C2"), a);
        PC_APPEND_ATOM(m, PC_ATYPE_ID("O2"), b);
        PC_APPEND_BOND(m, kBondDouble, 1, 2);
        PC_MOL_FIND_HDR(m)->name = far_of(UTL_STR_SAVE(name));
        if (shown) {
            EXPECT_EQ(PC_MOL_DSP(m, 1), 1);
        }
        return std::to_string(m);
    };
    std::string acetone = named("ACETONE             ", true);
    // These two names differ only in case and trailing blanks, so a lookup that ignores both must
    // find two molecules and refuse.
    std::string first = named("Ethanol", false);
    std::string second = named("ETHANOL  ", false);
    ASSERT_EQ(UTL_ERROR_PENDING(), 0);
    std::string ws = dir.file("SAVED.PCW"), error;
    ASSERT_TRUE(host::save(ws, &error)) << error;
    host::reset();

    // out is only the beginning of the expected standard output, while err is the whole of
    // standard error. An empty out means that nothing may be printed.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // Only acetone was displayed, so view reports one picture. In the last case a valid number
    // stands beside an unknown name, and the whole command must be refused.
    const Case cases[] = {
        {{"show", "acetone"}, 0, "Molecule " + acetone + " \"ACETONE             \": 2 atoms", ""},
        {{"show", "ACETONE             "}, 0, "Molecule " + acetone + " ", ""},
        {{"show", "ethanol"}, 1, "",
         "pchost: show: 2 molecules are named 'ethanol' (" + first + ", " + second +
             "): give the number\n"},
        {{"show", "propanol"}, 1, "",
         "pchost: show: no molecule is named 'propanol' (see 'pchost list')\n"},
        {{"export", "Acetone", "A.xyz"}, 0, "Wrote molecule " + acetone + " ", ""},
        {{"export", "ETHANOL", "E.xyz"}, 1, "",
         "pchost: export: 2 molecules are named 'ETHANOL' (" + first + ", " + second +
             "): give the number\n"},
        {{"view", "--mol", "acetone", "-o", "v.svg"}, 0,
         "v.svg: MAIN WINDOW 1 picture, AUXILIARY WINDOW empty\n", ""},
        {{"view", "--mol", acetone + ",propanol", "-o", "w.svg"}, 1, "",
         "pchost: view: no molecule is named 'propanol' (see 'pchost list')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> argv = {"pchost"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--ws", ws});
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            // A prefix comparison, because show goes on with its atom and bond rows after the part
            // given in the table.
            EXPECT_EQ(r.out.compare(0, c.out.size(), c.out), 0) << r.out;
        }
    }
    // The relative output names land in dir, where the commands run. The refused export and view
    // must not leave even an empty file.
    EXPECT_TRUE(pctest::file_exists(dir.file("A.xyz")));
    EXPECT_FALSE(pctest::file_exists(dir.file("E.xyz")));
    EXPECT_FALSE(pctest::file_exists(dir.file("w.svg")));
}

}  // namespace
