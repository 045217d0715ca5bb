// The KORIX reader: type mapping, stages with their indexes, the samples read back against
// the molecule files of the same molecules (the stored fuzz inputs: tests/fuzz).

#include <string>

#include <gtest/gtest.h>

#include "getkor/korix.h"
#include "pclib/file/file.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

using filetest::failure;
using filetest::molecule;
using filetest::trace;

namespace {

// Formats one atom line in fixed columns: two 4-wide integers, then three 9-wide coordinates with
// four decimals, 35 characters before the newline. A value too wide for its field would shift the
// columns after it.
std::string atom(int k, int kor, float x, float y, float z)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%4d%4d%9.4f%9.4f%9.4f\n", k, kor, x, y, z);
    return buf;
}
// The empty string printed with %9s leaves nine blanks between the second atom number and the
// type, which ends up right-justified in columns 22 to 25. An empty type therefore gives a blank
// field, not a shorter line.
std::string bond(int k, int a1, int a2, const std::string& type)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%4d%4d%4d%9s%4s\n", k, a1, a2, "", type.c_str());
    return buf;
}
// Serves for both the atom count and the bond count, which share the 4-wide form; a negative
// number fits too, as -1 becomes two blanks and "-1".
std::string count(int n)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%4d\n", n);
    return buf;
}

// Returns the reader's result: an index above 0 for the new molecule, or 0 on failure. The name
// matters because the molecule is called after it without the extension, as AMIDE.KOR gives AMIDE.
int16_t read_kor(const std::string& text, const char* name = "TEST.KOR")
{
    return filetest::read_text(pc_efile_read_korixmol_stream, text, name);
}

// The tests check molecule indexes, the molecule count and the pending error, which live in shared
// state, so each test starts from a new workspace.
struct Korix : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(Korix, BondTypeMapping)
{
    // 1, 4 and 5 map to themselves; numbers above 5, zero and negative ones fall back to 1 without
    // being refused.
    const std::pair<int16_t, int16_t> cases[] = {{1, 1}, {4, 4}, {5, 5}, {6, 1}, {7, 1}, {0, 1}, {-3, 1}};
    for (auto [kor, type] : cases)
        EXPECT_EQ(kor_to_quor_btype(kor), type) << kor;
}

TEST_F(Korix, AtomTypeMappingTakesTheLowestTypeAndReportsUnknownNumbers)
{
    EXPECT_EQ(kor_to_quor_atype(4), PC_ATYPE_ID("CAR"));
    // Give a later type the KORIX number of N2 as well: the lower type still wins.
    AtomTypeRecord* later = find_atype(PC_ATYPE_ID("SE"));
    later->kor_type = 7;
    EXPECT_EQ(kor_to_quor_atype(7), PC_ATYPE_ID("N2"));
    // With no error pending here, the failure checked below can only come from the lookup of 99.
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    EXPECT_EQ(kor_to_quor_atype(99), 0);
    // The three values are facility, severity and code, in that order; the table test further down
    // compares only the code, at index 2.
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNotKorAtype}));
    EXPECT_EQ(trace(), std::vector<std::string>{"kor_to_quor_atype : ATYPE = (99)"});
}

TEST_F(Korix, ReadsAtomsAndBondsWithMappedTypes)
{
    // The last bond runs from atom 4 to atom 3, so the higher number may come first. Its blank
    // type and the unknown 7 of the bond before it both have to load as single bonds.
    std::string text = count(4) + atom(1, 2, 0, 0, 0) + atom(2, 12, 0, 0, 1.21f) +
                       atom(3, 9, 1.2f, 0, -0.7f) + atom(4, 1, 2.2f, 0, -0.7f) + count(4) +
                       bond(1, 1, 2, "2") + bond(2, 1, 3, "4") + bond(3, 2, 3, "7") +
                       bond(4, 4, 3, "");
    int16_t m = read_kor(text, "AMIDE.KOR");
    ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
    filetest::Molecule mol = molecule(m);
    EXPECT_EQ(mol.name, "AMIDE");
    ASSERT_EQ(mol.atoms.size(), 4u);
    EXPECT_EQ(mol.atoms[1].type, "O2");
    EXPECT_EQ(mol.atoms[1].color, find_atype(PC_ATYPE_ID("O2"))->color);
    EXPECT_FLOAT_EQ(mol.atoms[2].z, -0.7f);
    ASSERT_EQ(mol.bonds.size(), 4u);
    EXPECT_EQ(mol.bonds[0].type, kBondDouble);
    EXPECT_EQ(mol.bonds[1].type, kBondAmide);
    EXPECT_EQ(mol.bonds[2].type, kBondSingle) << "7 maps to SINGLE";
    EXPECT_EQ(mol.bonds[3].type, kBondSingle) << "blank maps to SINGLE";
    EXPECT_EQ(pc_comm->cur_mol, m);
}

// One malformed input with the error code and the complete traceback it must give. The traceback
// is compared as a whole, so an extra, missing or reordered entry fails the case.
struct FailCase {
    std::string text;
    int16_t code;
    std::vector<std::string> trace;
    const char* reason;
};

// In ERR(s) I(i), s is the stage: 1 atom count, 2 atoms, 3 bond count, 4 bonds. i is the record
// that could not be read, or 0 for a count: one atom line out of two gives I(2), and two bond
// lines out of five give I(3).
TEST_F(Korix, FailuresNameStageAndIndexAndLeaveNoMolecule)
{
    const std::string two = count(2) + atom(1, 1, 0, 0, 0) + atom(2, 5, 1.09f, 0, 0);
    const FailCase cases[] = {
        {"", kErrFileEof, {"READ_KORIXMOL ERR(1) I(0)"}, "empty file"},
        {count(2) + atom(1, 1, 0, 0, 0), kErrFileEof, {"READ_KORIXMOL ERR(2) I(2)"},
         "ends inside the atoms"},
        {two, kErrFileEof, {"READ_KORIXMOL ERR(3) I(0)"}, "ends after the last atom line"},
        {count(3) + atom(1, 1, 0, 0, 0) + atom(2, 5, 1.09f, 0, 0) + atom(3, 5, -0.4f, 1, 0) +
             count(5) + bond(1, 1, 2, "1") + bond(2, 3, 1, "1"),
         kErrFileEof,
         {"READ_KORIXMOL ERR(4) I(3)"}, "ends after 2 of 5 bond lines"},
        {count(1) + atom(1, 99, 0, 0, 0), kErrNotKorAtype,
         {"kor_to_quor_atype : ATYPE = (99)", "PC_EFILE_READ_KORIXMOL"}, "unknown KORIX atom type"},
        {count(1) + "   1        1.0      2.0      3.0\n", kErrNotKorAtype,
         {"kor_to_quor_atype : ATYPE = (0)", "PC_EFILE_READ_KORIXMOL"},
         "blank atom type reads as 0"},
        {two + count(1) + bond(1, 1, 3, "1"), kErrFileRead, {"READ_KORIXMOL (bond line 5)"},
         "bond to an atom above N"},
        {two + count(1) + bond(1, 0, 2, "1"), kErrFileRead, {"READ_KORIXMOL (bond line 5)"},
         "bond to atom 0"},
        {two + count(-1), kErrFileRead, {"PC_EFILE_READ_KORIXMOL (line 4)"},
         "a negative bond count (would drop every bond and complete valences)"},
        {count(-3), kErrFileRead, {"PC_EFILE_READ_KORIXMOL (line 1)"}, "negative atom count"},
        {count(1) + "   1   1      nan      0.0      0.0\n", kErrFileRead,
         {"PC_EFILE_READ_KORIXMOL (line 2)"}, "coordinate nan"},
        {count(1) + "   1   1      0.0      0.0     1e99\n", kErrFileRead,
         {"PC_EFILE_READ_KORIXMOL (line 2)"}, "coordinate beyond a float"},
        {two + count(1) + bond(1, 2, 2, "1"), kErrFileRead, {"READ_KORIXMOL (line 5)"},
         "self-bond"},
        {two + count(2) + bond(1, 1, 2, "1") + bond(2, 2, 1, "2"), kErrFileRead,
         {"READ_KORIXMOL (line 6)"}, "the same pair twice"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // SetUp runs once for the whole test, not once per case, so the workspace is renewed here
        // to keep the error and trace of one case out of the next.
        pctest::fresh_workspace();
        EXPECT_EQ(read_kor(c.text), 0);
        EXPECT_EQ(failure()[2], c.code);
        EXPECT_EQ(trace(), c.trace);
        // Some cases fail only after atoms or bonds have been read, so this also shows that a
        // partly built molecule is removed.
        EXPECT_EQ(pc_comm->n_mols, 0);
    }
}

TEST_F(Korix, NoRoomForTheNameLeavesNoMoleculeAndNamesTheReaderOnce)
{
    // The file text has zero atoms and zero bonds, which leaves the 400-character name as the
    // large item to be stored.
    const std::string name = std::string(400, 'N') + ".KOR";
    std::vector<std::string> t = filetest::first_own_memory_failure(
        [&] { return read_kor(count(0) + count(0), name.c_str()); }, "PC_EFILE_READ_KORIXMOL");
    // Comparing with a one-entry list makes a second mention of the reader fail.
    EXPECT_EQ(t, std::vector<std::string>{"PC_EFILE_READ_KORIXMOL"});
    pctest::fresh_workspace();
}

TEST_F(Korix, MissingFileNamesIt)
{
    pctest::TempDir dir;
    // The new directory is empty, so NONE.KOR cannot exist. Declared after dir, this object is
    // destroyed first, while the directory is still there.
    filetest::InDir in(dir.path);
    EXPECT_EQ(PC_EFILE_READ_KORIXMOL("NONE.KOR"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacEfile, kSevFatal, kErrFileOpen}));
    // The newline is part of the trace entry and has to match.
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_EFILE_READ_KORIXMOL (NONE.KOR)\n"});
}

// Each sample .KOR file holds the same molecule as the .MOL file of its name.
TEST_F(Korix, SamplesMatchTheirMoleculeFiles)
{
    filetest::InDir in(pctest::source_dir() + "/examples");
    int files = 0;
    for (const char* base : {"BENZENE", "METHANOL", "NMA", "ACETONIT"}) {
        SCOPED_TRACE(base);
        ++files;
        int16_t k = PC_EFILE_READ_KORIXMOL((std::string(base) + ".KOR").c_str());
        int16_t m = PC_EFILE_READ_MOL((std::string(base) + ".MOL").c_str());
        ASSERT_GT(k, 0) << ::testing::PrintToString(trace());
        ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
        // Both molecules are loaded in the same workspace and copied out only after both indexes
        // are known to be above 0.
        filetest::Molecule a = molecule(k), b = molecule(m);
        EXPECT_EQ(a.name, b.name);
        // The loop indexes b by the size of a, so unequal sizes must end the test here.
        ASSERT_EQ(a.atoms.size(), b.atoms.size());
        for (size_t i = 0; i < a.atoms.size(); ++i) {
            EXPECT_EQ(a.atoms[i].type, b.atoms[i].type) << i;
            EXPECT_FLOAT_EQ(a.atoms[i].x, b.atoms[i].x) << i;
            EXPECT_FLOAT_EQ(a.atoms[i].y, b.atoms[i].y) << i;
            EXPECT_FLOAT_EQ(a.atoms[i].z, b.atoms[i].z) << i;
        }
        ASSERT_EQ(a.bonds.size(), b.bonds.size());
        for (size_t i = 0; i < a.bonds.size(); ++i) {
            // The ends are compared in order: a bond stored as 2-1 in one file and 1-2 in the
            // other would fail.
            EXPECT_EQ(a.bonds[i].a1, b.bonds[i].a1) << i;
            EXPECT_EQ(a.bonds[i].a2, b.bonds[i].a2) << i;
            EXPECT_EQ(a.bonds[i].type, b.bonds[i].type) << i;
        }
    }
}

}  // namespace
