// getmol end to end: scripted runs under pchost, checked against the printed lines, the
// request log and the workspace afterwards.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/getmol/session.h"

using looptest::names;
using looptest::Session;

namespace {

TEST(Getmol, LoadsOnePickedFileAndLeavesTheMenu)
{
    Session s;
    s.add_example("BENZENE.MOL");
    s.run("getmol", "item 1\nquit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_TRUE(s.printed("Reading molecule : BENZENE.MOL")) << s.last.out;
    EXPECT_EQ(s.menu(), std::vector<std::string>{"BENZENE"});
    EXPECT_EQ(s.count("14 "), 1) << "menu removed once";
    EXPECT_EQ(s.line_with("PC-"), -1) << "no error report";
    auto mols = s.molecules();
    ASSERT_EQ(mols.size(), 1u);
    EXPECT_EQ(mols[0].name, "BENZENE");
    EXPECT_EQ(mols[0].atoms.size(), 12u);
    EXPECT_EQ(mols[0].bonds.size(), 12u);
    EXPECT_EQ(mols[0].bonds[0].type, kBondAromatic);
}

// Every drive letter pchost set accepts can name the molecules directory: a folder
// mapped to the last letter, L, and to K is found by getmol.
TEST(Getmol, MoleculesDirectoryOnAnyMappedDriveLetter)
{
    for (const char* letter : {"K", "L"}) {
        SCOPED_TRACE(letter);
        Session s;
        std::string mols = s.tmp.path + "/mols";
        std::filesystem::create_directory(mols);
        pctest::copy_file(pctest::source_dir() + "/examples/ETHANE.MOL", mols + "/ETHANE.MOL");
        std::string drive = std::string("drive.") + letter + "=" + mols;
        std::string moldir = std::string("moldir=") + letter + ":\\";
        pctest::RunResult set = s.pchost({"set", drive, moldir});
        ASSERT_EQ(set.status, 0) << set.err;
        s.run("getmol", "item 1\nquit\n");
        EXPECT_EQ(s.last.status, 0) << s.last.out;
        EXPECT_FALSE(s.printed("*** ERROR: Path to molecules is bad ***")) << s.last.out;
        EXPECT_EQ(names(s.molecules()), std::vector<std::string>{"ETHANE"});
    }
}

// Files of the molecule kinds whose names do not fit 8.3 stay out of the menu, and pchost
// run and pchost list say on standard error how many there are, naming a few.
TEST(Getmol, MoleculeFilesWithLongNamesAreCountedOnStandardError)
{
    Session s;
    s.add_example("ETHANE.MOL");
    for (const char* name : {"Benzene ring.mol", "a.b.kor", "toolongname.MOL", "x.frgx"})
        s.add_file(name, "    0            0\n");
    s.run("getmol", "quit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.menu(), std::vector<std::string>{"ETHANE"}) << "the menu is as before";
    const std::string said = "3 molecule files in " + std::filesystem::canonical(s.dir).string() +
                             " are not listed: the names do not fit DOS 8.3";
    EXPECT_NE(s.last.err.find(said), std::string::npos) << s.last.err;
    EXPECT_NE(s.last.err.find("Benzene ring.mol, a.b.kor, toolongname.MOL"), std::string::npos)
        << s.last.err;
    EXPECT_EQ(s.last.err.find("x.frgx"), std::string::npos) << "not a molecule kind";
    pctest::RunResult list = s.pchost({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.err.find(said), std::string::npos) << list.err;
    EXPECT_EQ(list.out.find("not listed"), std::string::npos) << "standard output as before";

    // The molecules folder of the settings is the one looked at.
    std::string mols = s.tmp.path + "/mols";
    std::filesystem::create_directory(mols);
    pctest::write_file(mols + "/Long name.kor", "");
    ASSERT_EQ(s.pchost({"set", "moldir=" + mols}).status, 0);
    s.run("getkor", "quit\n");
    EXPECT_NE(s.last.err.find("1 molecule file in " + std::filesystem::canonical(mols).string() +
                              " is not listed"),
              std::string::npos)
        << s.last.err;
    s.run("mm2read", "cancel\n");
    EXPECT_EQ(s.last.err.find("not listed"), std::string::npos) << "mm2read shows no such menu";
}

TEST(Getmol, TwoFilesInTurnAndTheSameFileTwice)
{
    Session s;
    s.add_example("ETHANE.MOL");
    s.add_example("METHANOL.MOL");
    s.run("getmol", "item 1\nitem 2\nitem 1\nquit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    std::vector<std::string> menu = s.menu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(names(s.molecules()), (std::vector<std::string>{menu[0], menu[1], menu[0]}));
}

TEST(Getmol, LoneAtomIsCompletedWithTheUnfilledValencesOfItsGeometry)
{
    Session s;
    s.add_example("CARBON.MOL");
    s.run("getmol", "item 1\nquit\n");
    auto mols = s.molecules();
    ASSERT_EQ(mols.size(), 1u);
    const filetest::Molecule& m = mols[0];
    ASSERT_EQ(m.atoms.size(), 5u);
    ASSERT_EQ(m.bonds.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.atoms[k].type, "~");
        float d2 = m.atoms[k].x * m.atoms[k].x + m.atoms[k].y * m.atoms[k].y +
                   m.atoms[k].z * m.atoms[k].z;
        EXPECT_NEAR(d2, 1.09f * 1.09f, 1e-3f) << "a C-H length from the carbon";
        EXPECT_EQ(m.bonds[k - 1].a1, 1);
        EXPECT_EQ(m.bonds[k - 1].a2, k + 1);
    }
}

TEST(Getmol, NoMoleculeFilesGiveAnEmptyMenuAndANormalEnd)
{
    Session s;
    s.run("getmol", "quit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_TRUE(s.printed("NO MOLECULES FOUND")) << s.last.out;
    EXPECT_EQ(s.count("11 "), 1);
    EXPECT_EQ(s.count("12 "), 0);
    EXPECT_EQ(s.count("14 "), 1);
    EXPECT_TRUE(s.molecules().empty());
}

TEST(Getmol, BadMoleculesDirectoryEndsWithoutAMenu)
{
    Session s;
    std::string gone = s.tmp.path + "/gone";
    std::filesystem::create_directory(gone);
    pctest::RunResult set = s.pchost({"set", "moldir=" + gone});
    ASSERT_EQ(set.status, 0) << set.err;
    std::filesystem::remove(gone);
    s.run("getmol", "item 1\nquit\n");
    int a = s.line_with("*** ERROR SETTING PATH ***");
    int b = s.line_with("*** ERROR: Path to molecules is bad ***");
    int c = s.line_with("Use CONFIGURE SYSTEM to change it");
    EXPECT_GE(a, 0) << s.last.out;
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
    EXPECT_EQ(s.count("11 "), 0) << "no menu";
    EXPECT_TRUE(s.molecules().empty());
}

TEST(Getmol, FilesInTheMoleculesDirectoryAreListedFromThere)
{
    Session s;
    std::string mols = s.tmp.path + "/mols";
    std::filesystem::create_directory(mols);
    pctest::copy_file(pctest::source_dir() + "/examples/ACETIC.MOL", mols + "/ACETIC.MOL");
    s.add_example("ETHANE.MOL");  // in the current directory: not listed
    ASSERT_EQ(s.pchost({"set", "moldir=" + mols}).status, 0);
    s.run("getmol", "item 1\nquit\n");
    EXPECT_EQ(s.menu(), std::vector<std::string>{"ACETIC"});
    EXPECT_EQ(names(s.molecules()), std::vector<std::string>{"ACETIC"});
}

// A file that cannot be read ends the run with the error report; the molecule loaded
// before it in the same run stays, and nothing of the bad one is left.
struct BadFile {
    std::string text;
    std::string header;  // the reader's failure as the report names it
    std::string trace;   // first traceback entry
    const char* reason;
};

TEST(Getmol, AFailedReadKeepsEarlierMoleculesAndEndsWithTheReport)
{
    const BadFile cases[] = {
        {"    2            1\n    1 C3      0.0000   0.0000   0.0000\n", "PC-EFILE-F-FILE_EOF",
         "Traceback:  PC_EFILE_READ_MOL (2)", "file ends early"},
        {"    1            0\n    1 QQ      0.0000   0.0000   0.0000\n", "PC-GENERIC-F-BAD_ATYPE",
         "Traceback:  PC_ATYPE_ID: atom type (QQ)", "unknown atom type"},
        {"    2            1\n    1 C3      0.0000   0.0000   0.0000\n"
         "    2 H       1.0900   0.0000   0.0000\n    1     1     2  QUADRUPLE\n",
         "PC-GENERIC-W-BAD_BTYPE", "Traceback:  PC_BTYPE_ID : blabel= (QUADRUPLE)",
         "unknown bond type"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.reason);
        Session s;
        s.add_example("ETHANE.MOL");
        s.add_file("BAD.MOL", c.text);
        std::string good = s.item_of("ETHANE", "getmol"), bad = s.item_of("BAD", "getmol");
        s.run("getmol", good + bad + "item 1\nquit\n");
        EXPECT_NE(s.last.status, 0);
        int h = s.line_with(c.header), t = s.line_with(c.trace);
        int nf = s.line_with("PC-EFILE-F-FILE_NOT_FOUND"), get = s.line_with("GET_MOL");
        int pcget = s.line_with("PC_GET");
        EXPECT_GE(h, 0) << s.last.out;
        EXPECT_GT(t, h) << s.last.out;
        EXPECT_GT(nf, t) << s.last.out;
        EXPECT_GT(get, nf) << s.last.out;
        EXPECT_GT(pcget, get) << s.last.out;
        EXPECT_EQ(s.count("14 "), 1) << "menu removed";
        EXPECT_EQ(s.count("10 "), 2) << "no pick after the failure";
        EXPECT_EQ(names(s.molecules()), std::vector<std::string>{"ETHANE"});
    }
}

}  // namespace

// Files that yield no atom are told to the user, and the run ends as after any read
// failure: status 1, nothing loaded.
TEST(Getmol, AFileThatHoldsNoMoleculeIsReported)
{
    const std::pair<const char*, std::string> files[] = {
        {"a count of 0", "    0            0\n"},
        {"garbage", "not a molecule at all\nreally\n"},
        {"NUL bytes", std::string(40, '\0')},
        {"UTF-16", std::string("\xFF\xFE" "3\0 \0 \0", 8)},
    };
    for (const auto& [reason, text] : files) {
        SCOPED_TRACE(reason);
        Session s;
        s.add_file("EMPTY.MOL", text);
        s.run("getmol", "item EMPTY\nquit\n");
        EXPECT_EQ(s.last.status, 1) << s.last.err;
        EXPECT_GE(s.line_with("FILE HOLDS NO MOLECULE"), 0) << s.last.out;
        EXPECT_GE(s.line_with("GET_MOL (no atoms)"), 0) << s.last.out;
        EXPECT_TRUE(s.molecules().empty());
    }
}

// 10,000 bondless atoms would need 40,000 unfilled valences: the completion stops when the
// molecule is full, and that is reported instead of being left pending in silence.
TEST(Getmol, ACompletionThatStopsOnAFullMoleculeIsReported)
{
    Session s;
    std::string text = "10000            0\n";
    char line[64];
    for (int k = 1; k <= 10000; ++k) {
        snprintf(line, sizeof line, "%5d C3   %9.3f%9.3f%9.3f\n", k, 3.0 * (k % 100),
                 3.0 * (k / 100), 0.0);
        text += line;
    }
    s.add_file("LONELY.MOL", text);
    s.run("getmol", "item LONELY\nquit\n");
    EXPECT_EQ(s.last.status, 1) << s.last.err;
    EXPECT_GE(s.line_with("NO_MEMORY"), 0) << s.last.out;
    int at = s.line_with("add_unfilled_valences");
    EXPECT_GE(at, 0) << s.last.out;
    EXPECT_GE(s.line_with("GET_MOL"), at);
    EXPECT_TRUE(s.molecules().empty()) << "the half-completed molecule is not kept";
}

// A workspace folder deeper than a DOS path can hold: the run starts on a drive letter of
// its own, and the molecule loads as anywhere else.
TEST(Getmol, RunsInAFolderDeeperThan63Characters)
{
    pctest::TempDir tmp;
    std::string dir = tmp.path + "/" + std::string(40, 'p') + "/" + std::string(40, 'q');
    ASSERT_EQ(pctest::run({"pchost", "init", dir}, tmp.path).status, 0);
    pctest::copy_file(pctest::source_dir() + "/examples/METHANOL.MOL", dir + "/METHANOL.MOL");
    pctest::write_file(tmp.path + "/events", "item METHANOL\nquit\n");
    pctest::RunResult r =
        pctest::run({"pchost", "run", "getmol", "--events", tmp.path + "/events"}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("too long"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reading molecule : METHANOL.MOL"), std::string::npos) << r.out;
    pctest::RunResult list = pctest::run({"pchost", "list"}, dir);
    EXPECT_NE(list.out.find("METHANOL"), std::string::npos) << list.out;
}

// The menu lists files sorted by name, whatever order they were made in.
TEST(Getmol, TheMenuIsSortedByName)
{
    Session s;
    for (const char* name : {"ZETA.MOL", "alpha.mol", "MID.MOL", "BETA.MOL", "A1.MOL"})
        s.add_file(name, "    0            0\n");
    s.run("getmol", "quit\n");
    EXPECT_EQ(s.menu(), (std::vector<std::string>{"A1", "ALPHA", "BETA", "MID", "ZETA"}));
}

// A molecules folder deeper than a DOS path can hold gets a free drive letter of its own.
TEST(Getmol, AMoleculesFolderDeeperThan63CharactersGetsADriveLetter)
{
    Session s;
    std::string mols = s.tmp.path + "/" + std::string(40, 'm') + "/" + std::string(40, 'n');
    std::filesystem::create_directories(mols);
    pctest::copy_file(pctest::source_dir() + "/examples/ETHANE.MOL", mols + "/ETHANE.MOL");
    pctest::RunResult set = s.pchost({"set", "moldir=" + mols});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("moldir=D:\\\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("drive.D=" + std::filesystem::canonical(mols).string()), std::string::npos)
        << set.out;
    s.run("getmol", "item ETHANE\nquit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.out << s.last.err;
    EXPECT_EQ(names(s.molecules()), std::vector<std::string>{"ETHANE"});
}

// Files past the 90 a menu holds are counted and the first few named, as names that do
// not fit 8.3 are.
TEST(Getmol, FilesBeyondTheNinetyAMenuHoldsAreCounted)
{
    Session s;
    for (int k = 0; k < 95; ++k) {
        char name[16];
        snprintf(name, sizeof name, "M%02d.MOL", k);
        s.add_file(name, "    0            0\n");
    }
    s.add_file("m00.mol", "    0            0\n");  // the same name to the search
    s.run("getmol", "quit\n");
    EXPECT_EQ(s.menu().size(), 90u);
    EXPECT_EQ(s.menu().back(), "M89");
    EXPECT_NE(s.last.err.find(".MOL files in "), std::string::npos) << s.last.err;
    EXPECT_NE(s.last.err.find("5 .MOL files in " + std::filesystem::canonical(s.dir).string() +
                              " are not listed: a menu shows the first 90: M90.MOL, M91.MOL, "
                              "M92.MOL, ...\n"),
              std::string::npos)
        << s.last.err;
}
