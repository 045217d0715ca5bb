// The molecule file reader: fields by column, the failures with their traces, the sample
// files read back (the stored fuzz inputs are replayed by tests/fuzz).
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pclib/file/file.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

using filetest::failure;
using filetest::molecule;
using filetest::trace;

namespace {

// Builds a header line with the atom count N in columns 1-5, eight blanks, and the bond count M in
// columns 14-18. header(2, 1) is 18 characters plus the newline, and tests that swap or cut the
// header rely on that fixed size.
std::string header(int n, int m)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%5d%8s%5d\n", n, "", m);
    return buf;
}

// Puts the number in columns 1-5, the label left-justified in 7-10, and x, y, z in 12-20, 21-29
// and 30-38. The coordinate fields touch, so a value such as -123.4567 fills all nine columns and
// leaves no blank before it.
std::string atom(int k, const char* label, float x, float y, float z)
{
    char buf[96];
    snprintf(buf, sizeof buf, "%5d %-4s %9.4f%9.4f%9.4f\n", k, label, x, y, z);
    return buf;
}

// Puts the two atom numbers in columns 7-11 and 13-17 and starts the label at column 20. Nothing
// is checked here, so the failure tests can pass atom 0, -1 or an unknown label.
std::string bond(int k, int a1, int a2, const char* label)
{
    char buf[96];
    snprintf(buf, sizeof buf, "%5d %5d %5d  %s\n", k, a1, a2, label);
    return buf;
}

// Feeds the text to the stream reader from memory, so no file on disk is needed. Going through
// read_text means that each call also checks the host memory left taken, for failed reads as well
// as good ones.
int16_t read_mol(const std::string& text, const char* name = "TEST.MOL")
{
    return filetest::read_text(pc_efile_read_mol_stream, text, name);
}

// Two C3 atoms on the z axis, 0.77 either side of the origin and so 1.54 apart, joined by one
// single bond. Several tests reuse it as the known good file, or cut off its header and put
// another in front.
const std::string ETHANE_CC =
    header(2, 1) + atom(1, "C3", 0, 0, 0.77f) + atom(2, "C3", 0, 0, -0.77f) + bond(1, 1, 2, "SINGLE");

struct MolReader : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(MolReader, ReadsAtomsBondsNameAndColours)
{
    int16_t m = read_mol(ETHANE_CC, "ETHANE.MOL");
    ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
    // A successful read also makes the new molecule the current one.
    EXPECT_EQ(pc_comm->cur_mol, m);
    filetest::Molecule mol = molecule(m);
    // The molecule takes its name from the file name without the extension, not from anything in
    // the text.
    EXPECT_EQ(mol.name, "ETHANE");
    ASSERT_EQ(mol.atoms.size(), 2u);
    EXPECT_EQ(mol.atoms[0].type, "C3");
    EXPECT_FLOAT_EQ(mol.atoms[1].z, -0.77f);
    // The file has no colour column, so the expected colour is looked up through the atom type.
    EXPECT_EQ(mol.atoms[0].color, find_atype(PC_ATYPE_ID("C3"))->color);
    ASSERT_EQ(mol.bonds.size(), 1u);
    EXPECT_EQ(mol.bonds[0].a1, 1);
    EXPECT_EQ(mol.bonds[0].a2, 2);
    EXPECT_EQ(mol.bonds[0].type, kBondSingle);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

// One atom line, or a header, whose columns show a rule of the format.
struct FieldCase {
    std::string text;
    const char* type;     // type of the last atom
    float x, y, z;        // its coordinates
    int bonds;            // bonds read
    // Shown by SCOPED_TRACE when a check fails, to tell which row of the table it was.
    const char* reason;
};

TEST_F(MolReader, FieldRules)
{
    // The atom line it follows is 38 characters long, so the whole line has 98: past column 80,
    // yet under the 132 at which a line is split in two.
    const std::string tail(60, 'X');
    const FieldCase cases[] = {
        {header(1, 0) + "    1 c3      1.0000   2.0000   3.0000\n", "C3", 1, 2, 3, 0,
         "lower-case type label"},
        {header(1, 0) + "    1 H    -123.4567-123.4567-123.4567\n", "H", -123.4567f, -123.4567f,
         -123.4567f, 0, "full-width negative numbers"},
        {header(1, 0) + "    1 C3               abc      7.5\n", "C3", 0, 0, 7.5f, 0,
         "blank and non-numeric coordinates read as 0"},
        {header(1, 0) + "    1 O3\n", "O3", 0, 0, 0, 0, "line ends after the label"},
        {header(1, 0) + "    1 H\n", "H", 0, 0, 0, 0,
         "a line ending inside the label pads it with blanks"},
        {header(1, 0) + "    1 CAR     1.0000   2.0000   3.0000" + tail + "\n", "CAR", 1, 2, 3, 0,
         "text after column 80 is never looked at"},
        {"    1            0\r\n    1 CAR     1.0000   2.0000   3.0000\r\n", "CAR", 1, 2, 3, 0,
         "CR-LF line ends"},
        {"    1\n    1 C3      1.0000   2.0000   3.0000\n", "C3", 1, 2, 3, 0,
         "a header that ends before the bond count reads M = 0"},
        {header(2, 0) + atom(1, "C3", 1, 2, 3) + "    2 H\n", "H", 0, 0, 0, 0,
         "a short line after a long one reads blanks, not the earlier line"},
        {"    2      1\n" + atom(1, "C3", 1, 2, 3) + atom(2, "H", 0, 0, 0), "H", 0, 0, 0, 0,
         "bond count only in columns 14-18: a shorter header has none"},
        {header(2, 1) + atom(1, "C3", 1, 2, 3) + atom(2, "H", 0, 0, 0) + bond(1, 1, 2, "single"),
         "H", 0, 0, 0, 1, "lower-case bond label"},
        {header(2, 1) + atom(1, "C3", 1, 2, 3) + atom(2, "H", 0, 0, 0) +
             "    1     1     2  AMIDE junk\n",
         "H", 0, 0, 0, 1, "bond label ends at white space"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // SetUp runs once for the whole test, so each row needs its own reset to start without the
        // molecules and errors of the row before.
        pctest::fresh_workspace();
        int16_t m = read_mol(c.text);
        ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
        filetest::Molecule mol = molecule(m);
        ASSERT_GE(mol.atoms.size(), 1u);
        // Only the last atom is compared. In the two-atom rows that is the one read after a longer
        // line, where leftovers of the earlier line would show up.
        EXPECT_EQ(mol.atoms.back().type, c.type);
        EXPECT_FLOAT_EQ(mol.atoms.back().x, c.x);
        EXPECT_FLOAT_EQ(mol.atoms.back().y, c.y);
        EXPECT_FLOAT_EQ(mol.atoms.back().z, c.z);
        EXPECT_EQ(int(mol.bonds.size()), c.bonds);
    }
}

TEST_F(MolReader, LinesLongerThan132CharactersContinueAsTheNextLine)
{
    // Atom 1's line carries atom 2's line after its 132nd character.
    std::string first = atom(1, "C3", 1, 2, 3);
    // Drops the newline and pads the 38 remaining characters with blanks to exactly 132, so that
    // atom 2's text begins at character 133. One character fewer or more would move atom 2's
    // columns.
    first.pop_back();
    first.resize(132, ' ');
    std::string text = header(2, 0) + first + atom(2, "H", 4, 5, 6);
    int16_t m = read_mol(text);
    ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
    filetest::Molecule mol = molecule(m);
    ASSERT_EQ(mol.atoms.size(), 2u);
    EXPECT_EQ(mol.atoms[1].type, "H");
    EXPECT_FLOAT_EQ(mol.atoms[1].z, 6.0f);
}

TEST_F(MolReader, EmptyCountsGiveANamedEmptyMolecule)
{
    // The second text is a blank line: both count fields read as 0, so it is a valid header for an
    // empty molecule, unlike an empty text, which is an end-of-file error.
    for (const char* text : {"    0            0\n", "\n"}) {
        SCOPED_TRACE(text);
        int16_t m = read_mol(text, "EMPTY");
        ASSERT_GT(m, 0);
        filetest::Molecule mol = molecule(m);
        EXPECT_EQ(mol.name, "EMPTY");
        EXPECT_TRUE(mol.atoms.empty());
        EXPECT_TRUE(mol.bonds.empty());
    }
}

// A read that fails: what is recorded, and that no molecule is left behind.
struct FailCase {
    std::string text;
    int16_t facility, severity, code;
    // The expected routine names, innermost first: the lookup that failed comes before the reader
    // that called it.
    std::vector<std::string> trace;
    const char* reason;
};

TEST_F(MolReader, FailuresLeaveEarlierMoleculesAndNoHalfBuiltOne)
{
    const std::string two_atoms = header(2, 1) + atom(1, "C3", 0, 0, 0) + atom(2, "H", 1, 0, 0);
    // The number in brackets tells where the text ran out: 1 for the header, 2 for the atoms, 3
    // for the bonds. A bad bond label is recorded only as a warning, but the read still returns 0
    // like the fatal cases.
    const FailCase cases[] = {
        {"", kFacEfile, kSevFatal, kErrFileEof, {"PC_EFILE_READ_MOL (1)"}, "empty file"},
        {header(2, 0), kFacEfile, kSevFatal, kErrFileEof, {"PC_EFILE_READ_MOL (2)"},
         "ends after the header"},
        {two_atoms, kFacEfile, kSevFatal, kErrFileEof, {"PC_EFILE_READ_MOL (3)"},
         "ends before the bond line"},
        {header(1, 0) + atom(1, "XQ", 0, 0, 0), kFacGeneric, kSevFatal, kErrBadAtype,
         {"PC_ATYPE_ID: atom type (XQ)", "PC_EFILE_READ_MOL"}, "unknown atom type"},
        {two_atoms + bond(1, 1, 2, "SINGLEX"), kFacGeneric, kSevWarning, kErrBadBtype,
         {"PC_BTYPE_ID : blabel= (SINGLEX)", "PC_EFILE_READ_MOL"}, "bond label with extra letters"},
        {two_atoms + "    1     1     2\n", kFacGeneric, kSevWarning, kErrBadBtype,
         {"PC_BTYPE_ID : blabel= ()", "PC_EFILE_READ_MOL"}, "bond line without a label"},
        {two_atoms + bond(1, 1, 3, "SINGLE"), kFacEfile, kSevFatal, kErrFileRead,
         {"PC_EFILE_READ_MOL (bond line 4)"}, "bond to an atom above N"},
        {two_atoms + bond(1, 0, 2, "SINGLE"), kFacEfile, kSevFatal, kErrFileRead,
         {"PC_EFILE_READ_MOL (bond line 4)"}, "bond to atom 0"},
        {two_atoms + bond(1, 2, -1, "SINGLE"), kFacEfile, kSevFatal, kErrFileRead,
         {"PC_EFILE_READ_MOL (bond line 4)"}, "bond to a negative atom number"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        // A good molecule is loaded first, so the checks below can tell removing the failed one
        // from clearing the whole workspace.
        int16_t before = read_mol(ETHANE_CC, "FIRST.MOL");
        ASSERT_GT(before, 0);
        EXPECT_EQ(read_mol(c.text, "BAD.MOL"), 0);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{c.facility, c.severity, c.code}));
        EXPECT_EQ(trace(), c.trace);
        // Exactly one molecule is left: the failed read has taken its own back out and kept the
        // earlier one.
        EXPECT_EQ(pc_comm->n_mols, 1);
        EXPECT_EQ(molecule(before).name, "FIRST");
        EXPECT_EQ(molecule(before).atoms.size(), 2u);
    }
}

// Lines that read as numbers but describe no molecule: refused with their line number and
// what is wrong, leaving no molecule.
struct RefusedCase {
    std::string text;
    std::string trace;
    std::string why;  // the frame text
    const char* reason;
};

// Gives the text stored with the trace frame at the current level, or an empty string when there
// is no error state. It holds the explanation, which trace() does not show in these cases.
std::string frame_text()
{
    const ErrorTrace* t = utl_error_state();
    return t ? t->frames[t->level].text : "";
}

TEST_F(MolReader, WrongDataIsRefusedWithItsLineNumber)
{
    const std::string three = header(3, 2) + atom(1, "C3", 0, 0, 0) + atom(2, "H", 1, 0, 0) +
                              atom(3, "H", 0, 1, 0);
    const std::string kNotFinite = ": COORDINATE IS NOT A FINITE NUMBER";
    // 1e39 is an ordinary number as text but exceeds the largest float, about 3.4e38, so it is
    // refused with the same message as nan and -inf. The repeated bond has its atoms swapped and
    // another type, so neither order nor type makes it a different bond.
    const RefusedCase cases[] = {
        {header(1, 0) + "    1 C3         nan      0.0      0.0\n", "PC_EFILE_READ_MOL (line 2)",
         kNotFinite, "nan"},
        {header(2, 0) + atom(1, "C3", 0, 0, 0) + "    2 H          0.0     -inf      0.0\n",
         "PC_EFILE_READ_MOL (line 3)", kNotFinite, "-inf"},
        {header(1, 0) + "    1 C3         0.0      0.0    1e39 \n", "PC_EFILE_READ_MOL (line 2)",
         kNotFinite, "beyond a float"},
        {three + bond(1, 1, 2, "SINGLE") + bond(2, 3, 3, "SINGLE"), "PC_EFILE_READ_MOL (line 6)",
         ": BOND FROM AN ATOM TO ITSELF", "self-bond"},
        {three + bond(1, 1, 2, "SINGLE") + bond(2, 2, 1, "DOUBLE"), "PC_EFILE_READ_MOL (line 6)",
         ": THE SAME ATOMS ARE BONDED TWICE", "the same pair twice, either way round"},
        {header(1, -1) + atom(1, "C3", 0, 0, 0), "PC_EFILE_READ_MOL (line 1)", ": NEGATIVE COUNT",
         "negative bond count"},
        {header(-2, 0), "PC_EFILE_READ_MOL (line 1)", ": NEGATIVE COUNT", "negative atom count"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        EXPECT_EQ(read_mol(c.text, "BAD.MOL"), 0);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacEfile, kSevFatal, kErrFileRead}));
        // A single frame is expected, since the reader finds these faults itself and not in a
        // routine it calls.
        EXPECT_EQ(trace(), std::vector<std::string>{c.trace});
        EXPECT_EQ(frame_text(), c.why);
        EXPECT_EQ(pc_comm->n_mols, 0);
    }
}

TEST_F(MolReader, SkipsAByteOrderMarkAtTheStartOnly)
{
    const std::string bom = "\xEF\xBB\xBF";
    std::string crlf_header = header(2, 1);
    // Inserting at size() - 1 puts the CR just before the final newline.
    crlf_header.insert(crlf_header.size() - 1, "\r");
    std::string long_header = header(2, 1);
    // That makes 168 characters before the newline. The blank remainder after the split is taken
    // as the first atom line, and the read fails there.
    long_header.insert(long_header.size() - 1, std::string(150, ' '));  // read as two lines
    // Guards the last row below: with the CR in column 9, between the two count fields, the line
    // must keep the normal header's length so that M stays in column 18.
    ASSERT_EQ(std::string("    2   \r        1\n").size(), header(2, 1).size());
    struct Case {
        std::string text;
        bool read;
        const char* why;
    } cases[] = {
        {bom + ETHANE_CC, true, "at the start"},
        {bom + crlf_header + ETHANE_CC.substr(header(2, 1).size()), true,
         "at the start of a line ending in CR-LF"},
        {bom + long_header + ETHANE_CC.substr(header(2, 1).size()), false,
         "at the start of a line longer than 132 characters: its rest is the next line"},
        // Further down the same bytes are text: they shift the atom label out of its columns.
        {header(1, 0) + bom + atom(1, "C3", 0, 0, 0), false, "at the start of line 2"},
        {bom + "    2   \r        1\n" + ETHANE_CC.substr(header(2, 1).size()), true,
         "at the start of a line with a lone CR in its unread columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pctest::fresh_workspace();
        int16_t m = read_mol(c.text, "BOM.MOL");
        if (c.read) {
            ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
            EXPECT_EQ(molecule(m).atoms.size(), 2u);
            EXPECT_EQ(molecule(m).bonds.size(), 1u);
        } else {
            EXPECT_EQ(m, 0);
        }
    }
}

TEST_F(MolReader, NoRoomForTheNameLeavesNoMoleculeAndNamesTheReaderOnce)
{
    // The name is far longer than the 64-byte steps in which the helper widens the free room, and
    // a molecule without atoms or bonds needs little else, so some step leaves too little room for
    // the name alone.
    const std::string name = std::string(400, 'N') + ".MOL";
    std::vector<std::string> t = filetest::first_own_memory_failure(
        [&] { return read_mol("    0            0\n", name.c_str()); }, "PC_EFILE_READ_MOL");
    EXPECT_EQ(t, std::vector<std::string>{"PC_EFILE_READ_MOL"});
    // The helper returns with host memory still nearly used up, so the workspace is built anew
    // before anything else runs.
    pctest::fresh_workspace();
}

TEST_F(MolReader, NoAtomTypesAndMissingFile)
{
    int16_t saved = pc_comm->n_atom_types;
    // With no atom types loaded the reader gives up before it tries the file: ANY.MOL is not
    // created here, yet the error is the missing types and not a failed open.
    pc_comm->n_atom_types = 0;
    EXPECT_EQ(PC_EFILE_READ_MOL("ANY.MOL"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoAtypes}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_EFILE_READ_MOL"});
    pc_comm->n_atom_types = saved;
    // Clears the first failure so that the next check sees only the error of the missing file.
    UTL_ERROR_CLEAR();

    pctest::TempDir dir;
    // Declared after dir, so it is destroyed first and the process has left the directory by the
    // time dir goes.
    filetest::InDir in(dir.path);
    EXPECT_EQ(PC_EFILE_READ_MOL("NOSUCH.MOL"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacEfile, kSevFatal, kErrFileOpen}));
    EXPECT_EQ(pc_comm->n_mols, 0);
}

TEST_F(MolReader, OpensAFileWhateverItsCaseOnDisk)
{
    pctest::TempDir dir;
    pctest::write_file(dir.file("ethane.mol"), ETHANE_CC);
    filetest::InDir in(dir.path);
    // The file on disk is in lower case, while the molecule name checked below follows the case of
    // the name asked for.
    int16_t m = PC_EFILE_READ_MOL("ETHANE.MOL");
    ASSERT_GT(m, 0) << ::testing::PrintToString(trace());
    EXPECT_EQ(molecule(m).name, "ETHANE");
}

// The sample files: every one reads, with the counts of its header and bonds of sound
// length between atoms of the molecule.
TEST_F(MolReader, SampleFilesReadBack)
{
    std::string dir = pctest::source_dir() + "/examples";
    filetest::InDir in(dir);
    int files = 0;
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The length test must come first: for an entry such as "." the subtraction would wrap
        // round and substr would throw.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".MOL")
            continue;
        SCOPED_TRACE(name);
        ++files;
        std::string text = pctest::read_file(name);
        // Takes the counts straight from the header columns, independently of the reader; offset
        // 13 is column 14. The workspace is not reset between files, so the molecules pile up in
        // it.
        int n = std::atoi(text.substr(0, 5).c_str()), m = std::atoi(text.substr(13, 5).c_str());
        int16_t mol = PC_EFILE_READ_MOL(name.c_str());
        ASSERT_GT(mol, 0) << ::testing::PrintToString(trace());
        filetest::Molecule got = molecule(mol);
        EXPECT_EQ(got.name, name.substr(0, name.size() - 4));
        EXPECT_EQ(int(got.atoms.size()), n);
        EXPECT_EQ(int(got.bonds.size()), m);
        for (const filetest::Bond& b : got.bonds) {
            // Bonds number atoms from 1 and the vector counts from 0. Using at() makes a wrong
            // atom number throw instead of reading past the end.
            const filetest::Atom &p = got.atoms.at(b.a1 - 1), &q = got.atoms.at(b.a2 - 1);
            float len = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                                  (p.z - q.z) * (p.z - q.z));
            // The range takes in usual bonds such as C-H near 1.09 and C-C near 1.54. Atoms whose
            // coordinates were misread as 0 would coincide, give length 0 and fail.
            EXPECT_GT(len, 0.9f) << b.a1 << "-" << b.a2;
            EXPECT_LT(len, 1.6f) << b.a1 << "-" << b.a2;
        }
    }
    closedir(d);
    // Without a minimum, a directory with no matching files would pass having checked nothing.
    EXPECT_GE(files, 8);
}

}  // namespace
