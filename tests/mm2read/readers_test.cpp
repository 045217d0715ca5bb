// The MM2 card readers on in-memory files: atom and connectivity columns, NC and NP,
// T and F cards, the 1977 two-atom lines, bond types from the pair table, names, and the
// stage of every early end.
#include <cmath>

#include <gtest/gtest.h>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/mm2read/helpers.h"
#include "tests/support/support.h"

using mm2test::atom77;
using mm2test::atom85;
using mm2test::control;
using mm2test::fields;
using mm2test::MemFile;
using mm2test::title;

namespace {

class Mm2Reader : public ::testing::Test {
protected:
    void SetUp() override
    {
        pctest::fresh_workspace();
        mm2test::load_table("MM2.TAB");
        ASSERT_EQ(mm2_begin(), 1);
    }
    int16_t mol() const { return mm2_mol.mol; }
    MolHeader* header() const { return mm2_mol.header; }
    AtomRecord* atom(int16_t k) const { return PC_FIND_ATOM(mm2_mol.mol, k); }
};

// n sp3 carbons along x, one a line (1985 layout).
std::string carbons(int n)
{
    std::string cards;
    for (int k = 1; k <= n; k++)
        cards += atom85(1.5f * float(k), 0.0f, 0.0f, 1);
    return cards;
}

// The 1985 layout: atoms after the connectivity, bonds of the chain line, the file
// rewound in between, bond types from the pair table.
TEST_F(Mm2Reader, Layout85ThreeAtomsOneChain)
{
    MemFile f(title("PROPENE", 3) + control(1, 0) + fields({1, 2, 3, 0}) +
              atom85(-1.336f, 0.0f, 0.0f, 2) + atom85(0.0f, 0.0f, 0.0f, 2) +
              atom85(0.846f, 1.24f, 0.0f, 1));
    ASSERT_EQ(mm2_import_85(f.file), 1) << testing::PrintToString(mm2test::trace());
    ASSERT_EQ(header()->n_atoms, 3);
    EXPECT_EQ(atom(1)->type, mm2test::atype("C2"));
    EXPECT_EQ(atom(3)->type, mm2test::atype("C3"));
    EXPECT_FLOAT_EQ(atom(1)->x, -1.336f);
    EXPECT_FLOAT_EQ(atom(3)->y, 1.24f);
    EXPECT_EQ(mm2test::bonds(mol()), "1-2:2 2-3:1");
    EXPECT_EQ(mm2test::mol_name(header()), "PROPENE             ");
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

// Connected-atom chains and attached pairs, over 16 atoms.
TEST_F(Mm2Reader, ConnectivityLines)
{
    struct Row {
        const char* reason;
        std::string section;  // from the control card on
        std::string bonds;
    };
    std::vector<int> full;
    for (int k = 1; k <= 16; k++)
        full.push_back(k);
    const Row rows[] = {
        {"chain ends at its 0", control(1, 0) + fields({1, 2, 3, 0, 5, 6}), "1-2:1 2-3:1"},
        {"pairs end at a 0 pair", control(0, 4) + fields({1, 4, 5, 6, 0, 0, 2, 3}),
         "1-4:1 5-6:1"},
        {"NP = 9 reads two pair lines",
         control(0, 9) + fields({1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9}) + fields({9, 10}),
         "1-2:1 2-3:1 3-4:1 4-5:1 5-6:1 6-7:1 7-8:1 8-9:1 9-10:1"},
        {"a full chain line is 15 bonds", control(1, 0) + fields(full),
         "1-2:1 2-3:1 3-4:1 4-5:1 5-6:1 6-7:1 7-8:1 8-9:1 9-10:1 10-11:1 11-12:1 12-13:1 "
         "13-14:1 14-15:1 15-16:1"},
        {"two chain lines, then pairs", control(2, 1) + fields({1, 2}) + fields({3, 4}) + fields({5, 6}),
         "1-2:1 3-4:1 5-6:1"},
        {"T and F cards before the control card",
         "T    1\nF anything\nT\n" + control(1, 0) + fields({1, 2}), "1-2:1"},
        {"an atom beyond N ends the chain line", control(2, 0) + fields({1, 2, 17, 3}) + fields({4, 5}),
         "1-2:1 4-5:1"},
        {"a negative atom number ends the line", control(1, 0) + fields({1, 2, -3, 4}), "1-2:1"},
        {"a pair beyond N ends the pair line", control(0, 3) + fields({1, 2, 3, 99, 4, 5}), "1-2:1"},
        {"negative NC and NP read no lines", control(-1, -5), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        mm2test::load_table("MM2.TAB");
        ASSERT_EQ(mm2_begin(), 1);
        MemFile f(title("SIXTEEN", 16) + row.section + carbons(16));
        ASSERT_EQ(mm2_import_85(f.file), 1) << testing::PrintToString(mm2test::trace());
        EXPECT_EQ(header()->n_atoms, 16);
        EXPECT_EQ(mm2test::bonds(mol()), row.bonds);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

// Bond types come from the pair table of the bonded atoms' types.
TEST_F(Mm2Reader, BondTypesFromPairTable)
{
    // 1 C=O, 2 O=, 3 C, 4 C=, 5 C#, 6 C#
    MemFile f(title("TYPES", 6) + control(0, 5) + fields({1, 2, 1, 3, 1, 4, 5, 6, 3, 6}) +
              atom85(0, 0, 0, 3) + atom85(0, 1.2f, 0, 7) + atom85(-1.3f, -0.7f, 0, 1) +
              atom85(1.3f, -0.7f, 0, 2) + atom85(3, 0, 0, 4) + atom85(4.2f, 0, 0, 4));
    ASSERT_EQ(mm2_import_85(f.file), 1) << testing::PrintToString(mm2test::trace());
    EXPECT_EQ(mm2test::bonds(mol()), "1-2:2 1-3:1 1-4:2 5-6:3 3-6:1");
}

// Without a pair table no bond type is invented: the import fails.
TEST_F(Mm2Reader, NoPairTableFails)
{
    pc_comm->pair_table = Far<PairEntry>{0};
    MemFile f(title("ETHANE", 2) + control(1, 0) + fields({1, 2}) + carbons(2));
    EXPECT_EQ(mm2_import_85(f.file), 0);
    EXPECT_EQ(header()->n_bonds, 0);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNullPtr);
    EXPECT_EQ(mm2test::trace(), (std::vector<std::string>{"get_pair_entry", "MM2_GET_BONDS"}));
    const auto& lines = host::transcript();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Bond table pointer is bad"), lines.end());
}

// The pair table entry lo + hi (hi - 1) / 2 - 1, and types outside the table refused.
TEST_F(Mm2Reader, PairEntryIndex)
{
    int16_t c2 = mm2test::atype("C2"), o2 = mm2test::atype("O2"), car = mm2test::atype("CAR");
    uint32_t value = 1;
    int16_t type = 0;
    ASSERT_EQ(get_pair_entry(o2, c2, &value, &type), 1);
    EXPECT_EQ(type, kBondDouble);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(get_pair_entry(car, car, &value, &type), 1);
    EXPECT_EQ(type, kBondAromatic);
    ASSERT_EQ(get_pair_entry(1, 1, &value, &type), 1);
    EXPECT_EQ(type, kBondSingle);
    EXPECT_EQ(get_pair_entry(0, 1, &value, &type), 0);
    EXPECT_EQ(get_pair_entry(1, int16_t(pc_comm->n_atom_types + 1), &value, &type), 0);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNullPtr);
}

// Field columns: full-width numbers touching each other, the type at 33-35 with text
// after it, CR-LF line ends, a title with N and text around it.
TEST_F(Mm2Reader, AtomFieldColumns)
{
    MemFile f("TWO ATOMS    1234567" + std::string(43, 'x') + " 2 trailing text\r\n" +
              control(0, 0) + "-123.45678-200.00000  99.99999xx  5 more text\r\n" +
              "    1.5      -2.25     3.125    12\n");
    ASSERT_EQ(mm2_import_85(f.file), 1) << testing::PrintToString(mm2test::trace());
    ASSERT_EQ(header()->n_atoms, 2);
    EXPECT_FLOAT_EQ(atom(1)->x, -123.45678f);
    EXPECT_FLOAT_EQ(atom(1)->y, -200.0f);
    EXPECT_FLOAT_EQ(atom(1)->z, 99.99999f);
    EXPECT_EQ(atom(1)->type, mm2test::atype("H"));
    EXPECT_FLOAT_EQ(atom(2)->x, 1.5f);
    EXPECT_FLOAT_EQ(atom(2)->y, -2.25f);
    EXPECT_FLOAT_EQ(atom(2)->z, 3.125f);
    EXPECT_EQ(atom(2)->type, mm2test::atype("CL"));
    EXPECT_EQ(mm2test::mol_name(header()), "TWO ATOMS    1234567");
}

// The 1977 layout: two atoms a line; with N odd the last line holds one atom and
// whatever stands in its second half is not read.
TEST_F(Mm2Reader, Layout77TwoAtomsALine)
{
    struct Row { const char* reason; int n; std::string lines; };
    const Row rows[] = {
        {"N = 4: two full lines", 4,
         atom77(1, 2, 3, 1, 4, 5, 6, 5) + atom77(7, 8, 9, 7, 10, 11, 12, 2)},
        {"N = 5: the third line holds one atom", 5,
         atom77(1, 2, 3, 1, 4, 5, 6, 5) + atom77(7, 8, 9, 7, 10, 11, 12, 2) +
             atom77(13, 14, 15, 5, 0, 0, 0, 99)},
    };
    const char* types[] = {"C3", "H", "O2", "C2", "H"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        mm2test::load_table("MM2_77.TAB");
        ASSERT_EQ(mm2_begin(), 1);
        MemFile f(title("OUTPUT TITLE", row.n) + row.lines + "not read\n");
        ASSERT_EQ(MM2_GET_ATOMS_V77(f.file), 1) << testing::PrintToString(mm2test::trace());
        ASSERT_EQ(header()->n_atoms, row.n);
        for (int16_t k = 1; k <= row.n; k++) {
            EXPECT_FLOAT_EQ(atom(k)->x, float(3 * k - 2)) << k;
            EXPECT_FLOAT_EQ(atom(k)->z, float(3 * k)) << k;
            EXPECT_EQ(atom(k)->type, mm2test::atype(types[k - 1])) << k;
        }
        EXPECT_EQ(mm2test::mol_name(header()), "OUTPUT TITLE        ");
        // The input file's title names the molecule in the end.
        MemFile in(title("INPUT TITLE", 0) + control(1, 0) + fields({1, 2, 3, 4}));
        ASSERT_EQ(MM2_GET_BONDS(in.file), 1);
        EXPECT_EQ(mm2test::bonds(mol()), "1-2:1 2-3:1 3-4:2");
        EXPECT_EQ(mm2test::mol_name(header()), "INPUT TITLE         ");
    }
}

// Every early end and every MM2 type without a record fails with FILE_EOF and its stage.
TEST_F(Mm2Reader, StageFailures)
{
    enum Reader { k85, k77, kBonds };
    struct Row {
        const char* reason;
        Reader reader;
        std::string text;
        const char* trace;
    };
    const Row rows[] = {
        {"empty output file", k85, "", "MM2_GET_ATOMS_V85  (1)"},
        {"title only", k85, title("A", 2), "MM2_GET_ATOMS_V85  (2)"},
        {"T cards only", k85, title("A", 2) + "T\nF\n", "MM2_GET_ATOMS_V85  (2)"},
        {"fewer chain lines than NC", k85, title("A", 2) + control(2, 0) + fields({1, 2}),
         "MM2_GET_ATOMS_V85  (4)"},
        {"fewer pair lines than NP", k85, title("A", 2) + control(0, 9) + fields({1, 2}),
         "MM2_GET_ATOMS_V85  (5)"},
        {"ends within the atom lines", k85, title("A", 3) + control(0, 0) + carbons(2),
         "MM2_GET_ATOMS_V85  (6)"},
        {"MM2 type 0", k85, title("A", 2) + control(0, 0) + carbons(1) + atom85(0, 0, 0, 0),
         "MM2_GET_ATOMS_V85  (7)"},
        {"MM2 type above the table", k85, title("A", 1) + control(0, 0) + atom85(0, 0, 0, 51),
         "MM2_GET_ATOMS_V85  (7)"},
        {"blank type field", k85, title("A", 1) + control(0, 0) + "   1.0\n",
         "MM2_GET_ATOMS_V85  (7)"},
        {"empty 1977 output file", k77, "", "MM2_GET_ATOMS_V77  (1)"},
        {"ends within the 1977 atom lines", k77, title("A", 3) + atom77(0, 0, 0, 1, 1, 0, 0, 1),
         "MM2_GET_ATOMS_V77  (2)"},
        {"first atom without a record", k77, title("A", 2) + atom77(0, 0, 0, 0, 1, 0, 0, 1),
         "MM2_GET_ATOMS_V77  (3)"},
        {"second atom without a record", k77, title("A", 2) + atom77(0, 0, 0, 1, 1, 0, 0, 99),
         "MM2_GET_ATOMS_V77  (4)"},
        {"short line: second atom missing", k77, title("A", 2) + atom77(0, 0, 0, 1),
         "MM2_GET_ATOMS_V77  (4)"},
        {"empty input file", kBonds, "", "MM2_GET_BONDS (1)"},
        {"input title only", kBonds, title("A", 0), "MM2_GET_BONDS (2)"},
        {"input ends within the chains", kBonds, title("A", 0) + control(1, 0),
         "MM2_GET_BONDS (4)"},
        {"input ends within the pairs", kBonds, title("A", 0) + control(0, 1),
         "MM2_GET_BONDS (5)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        mm2test::load_table("MM2.TAB");
        ASSERT_EQ(mm2_begin(), 1);
        MemFile f(row.text);
        int16_t ok = row.reader == k85 ? mm2_import_85(f.file)
                     : row.reader == k77 ? MM2_GET_ATOMS_V77(f.file)
                                         : MM2_GET_BONDS(f.file);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(UTL_ERROR_CODE(), kErrFileEof);
        EXPECT_EQ(UTL_ERROR_FATAL(), 1);
        EXPECT_EQ(mm2test::trace(), std::vector<std::string>{row.trace});
    }
}

// Numbers that describe no molecule: coordinates that are not finite, a bond from an atom
// to itself, a pair bonded twice. Each is refused with its line, and nothing is appended
// after it.
TEST_F(Mm2Reader, WrongDataIsRefusedWithItsLineNumber)
{
    enum Reader { k85, k77 };
    struct Row {
        const char* reason;
        Reader reader;
        std::string text;
        const char* trace;
        const char* why;
    };
    const float kNan = std::nanf(""), kInf = INFINITY;
    const char* kNotFinite = ": COORDINATE IS NOT A FINITE NUMBER";
    const Row rows[] = {
        {"nan in the 1985 atoms", k85, title("A", 2) + control(0, 0) + carbons(1) + atom85(0, kNan, 0, 1),
         "MM2_GET_ATOMS_V85 (line 4)", kNotFinite},
        {"inf, the second atom of a 1977 line", k77, title("A", 2) + atom77(0, 0, 0, 1, 0, 0, -kInf, 1),
         "MM2_GET_ATOMS_V77 (line 2)", kNotFinite},
        {"a self-bond in a chain", k85, title("A", 3) + control(1, 0) + fields({1, 2, 2}) + carbons(3),
         "MM2_GET_BONDS (line 3)", ": BOND FROM AN ATOM TO ITSELF"},
        {"a pair that a chain bonded already", k85,
         title("A", 3) + control(1, 1) + fields({1, 2, 3}) + fields({3, 2}) + carbons(3),
         "MM2_GET_BONDS (line 4)", ": THE SAME ATOMS ARE BONDED TWICE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        mm2test::load_table("MM2.TAB");
        ASSERT_EQ(mm2_begin(), 1);
        MemFile f(row.text);
        int16_t ok = row.reader == k85 ? mm2_import_85(f.file) : MM2_GET_ATOMS_V77(f.file);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(UTL_ERROR_CODE(), kErrFileRead);
        EXPECT_EQ(mm2test::trace(), std::vector<std::string>{row.trace});
        const ErrorTrace* t = utl_error_state();
        EXPECT_STREQ(t->frames[t->level].text, row.why);
    }
}

// A title of eleven characters keeps nine blanks after them; a blank title takes the
// output file's name up to its "." (at most 20 characters); N below 0 reads no atoms.
TEST_F(Mm2Reader, Names)
{
    struct Row { const char* reason; std::string title; const char* file; const char* name; };
    const Row rows[] = {
        {"eleven characters", "ELEVEN CHAR", "X.O85", "ELEVEN CHAR         "},
        {"more than twenty", "TWENTY-ONE CHARACTERS", "X.O85", "TWENTY-ONE CHARACTER"},
        {"blank title: file name", "", "ACETONE.O85", "ACETONE"},
        {"blank title: no extension", "", "UNIT7", "UNIT7"},
        {"blank title: long file name", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        mm2test::load_table("MM2.TAB");
        ASSERT_EQ(mm2_begin(), 1);
        MemFile f(title(row.title, 1) + control(0, 0) + carbons(1));
        ASSERT_EQ(mm2_import_85(f.file), 1);
        mm2_name_from_file(row.file);
        EXPECT_EQ(mm2test::mol_name(header()), row.name);
    }
    pctest::fresh_workspace();
    mm2test::load_table("MM2.TAB");
    ASSERT_EQ(mm2_begin(), 1);
    MemFile f(title("NEGATIVE", -1) + control(0, 0) + carbons(1));
    ASSERT_EQ(mm2_import_85(f.file), 1);
    EXPECT_EQ(header()->n_atoms, 0);
}

// The molecule being built goes with its name, and the current molecule of before returns.
TEST_F(Mm2Reader, DiscardRemovesTheMolecule)
{
    int16_t first = mol();
    mm2_mol = MolBuild{};
    ASSERT_EQ(mm2_begin(), 1);
    EXPECT_EQ(pc_comm->cur_mol, mol());
    EXPECT_EQ(pc_comm->n_mols, 2);
    mm2_discard();
    EXPECT_EQ(pc_comm->n_mols, 1);
    EXPECT_EQ(pc_comm->cur_mol, first);
    EXPECT_EQ(mm2_mol.mol, 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

}  // namespace
