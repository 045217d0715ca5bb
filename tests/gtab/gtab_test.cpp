// The geometry table reader and lookups: the default table, every failure stage with no
// table left behind, symbols, descriptor numbers (the stored fuzz inputs: tests/fuzz).

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pclib/gtab/gtab.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

using filetest::failure;
using filetest::trace;

namespace {

// Feeds geometry tables to the stream reader as text, then checks what lands in pc_comm, what the
// lookups answer, and which failure and trace are recorded. read_gtab hands a text to the reader,
// and table() gives the descriptor array as pc_comm holds it at that moment, so it is called again
// after a new read. The fixture gives each test a fresh workspace with no table. The recorded
// failure and trace are shared state, so a test that expects a second failure in the same
// workspace clears the first one before it goes on.
int16_t read_gtab(const std::string& text)
{
    return filetest::read_text([](FILE* f, const char*) { return pc_gtab_read_stream(f); }, text,
                               "GEOMDEF.TAB");
}

GeomDescriptor* table() { return far_array(pc_comm->geom_table, uint32_t(pc_comm->n_geom_types)); }

struct Gtab : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(Gtab, ReadsTheDefaultTable)
{
    pctest::load_geometry();
    ASSERT_GT(pc_comm->n_geom_types, 0);
    // Type numbers count from 1 and go straight into the descriptor lookup. An unknown symbol
    // would give 0, which the lookup answers with null, so the assertion below catches both steps.
    GeomDescriptor* tet = PC_GTAB_FIND_DESCRIPTOR(
        PC_GTAB_SYMBOL_TO_TYPE(pc_comm->n_geom_types, table(), "TET"));
    ASSERT_NE(tet, nullptr);
    EXPECT_EQ(tet->n_positions, 4);
    const GeomPosition* p = far_array(tet->positions, 4);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].bond_type, kBondSingle);
        // Compares squared lengths, which saves the root: each position is an offset 1.09 long, so
        // the sum is near 1.1881. The tolerance of 1e-3 on the square allows about 0.0005 on the
        // length.
        EXPECT_NEAR(p[i].x * p[i].x + p[i].y * p[i].y + p[i].z * p[i].z, 1.09 * 1.09, 1e-3);
    }
    EXPECT_NE(far_array(tet->description, 1), nullptr);
    // Atom types got their geometry: C3 is tetrahedral, "~" has no positions.
    EXPECT_EQ(find_atype(PC_ATYPE_ID("C3"))->geom_type, tet->id);
    GeomDescriptor* non = PC_GTAB_FIND_DESCRIPTOR(find_atype(PC_ATYPE_ID("~"))->geom_type);
    ASSERT_NE(non, nullptr);
    EXPECT_EQ(non->n_positions, 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

// The reader takes comment lines, the count of types, then for each type a symbol line, a position
// count and that many lines of bond type, x, y and z. The first type has a lower-case symbol,
// blanks after its description and no positions; the second has no description.
const char TWO_TYPES[] =
    "/* a comment\n"
    "/* another\n"
    "    2\n"
    "tg   trigonal   \n"
    "    0\n"
    "LIN\n"
    "    2\n"
    "    3       0.0       0.0      1.06\n"
    "    1       0.0       0.0     -1.06\n";

TEST_F(Gtab, SymbolsDescriptionsAndLookups)
{
    ASSERT_EQ(read_gtab(TWO_TYPES), 1) << ::testing::PrintToString(trace());
    ASSERT_EQ(pc_comm->n_geom_types, 2);
    GeomDescriptor* t = table();
    EXPECT_STREQ(t[0].symbol, "TG");
    EXPECT_STREQ(far_array(t[0].description, 1), "trigonal");
    EXPECT_EQ(t[0].n_positions, 0);
    // A count of 0 leaves a null pointer rather than an empty block, so code that walks positions
    // has to go by n_positions.
    EXPECT_TRUE(t[0].positions.null());
    EXPECT_STREQ(t[1].symbol, "LIN");
    EXPECT_TRUE(t[1].description.null()) << "empty description saved";
    const GeomPosition* p = far_array(t[1].positions, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0].bond_type, kBondTriple);
    EXPECT_FLOAT_EQ(p[1].z, -1.06f);

    // The answer is the index plus one. "tg" matches t[0] in either case and gives 1; "LIN extra"
    // matches t[1] because the text after the blank does not count, and gives 2.
    EXPECT_EQ(PC_GTAB_SYMBOL_TO_TYPE(2, t, "tg"), 1);
    EXPECT_EQ(PC_GTAB_SYMBOL_TO_TYPE(2, t, "LIN extra"), 2);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    // A symbol is not matched by its beginning: TG2 fails although TG is in the table. The trace
    // carries the symbol that was asked for.
    EXPECT_EQ(PC_GTAB_SYMBOL_TO_TYPE(2, t, "TG2"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGtab, kSevFatal, kErrInvalidGtype}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_GTAB_SYMBOL_TO_TYPE (TG2)"});
    UTL_ERROR_CLEAR();
    EXPECT_EQ(PC_GTAB_SYMBOL_TO_TYPE(2, nullptr, "TG"), 0);
    UTL_ERROR_CLEAR();

    // With two types loaded the valid numbers are 1 and 2, so these values lie just outside both
    // ends, plus a negative one.
    for (int16_t g : {0, -1, 3}) {
        SCOPED_TRACE(g);
        EXPECT_EQ(PC_GTAB_FIND_DESCRIPTOR(g), nullptr);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGtab, kSevFatal, kErrInvalidGtype}));
        EXPECT_EQ(trace(), std::vector<std::string>{"PC_GTAB_FIND_DESCRIPTOR"});
        UTL_ERROR_CLEAR();
    }
    EXPECT_EQ(PC_GTAB_FIND_DESCRIPTOR(2), &t[1]);

    EXPECT_EQ(PC_GTAB_DELETE(t, 2), 1);
    EXPECT_EQ(PC_GTAB_DELETE(nullptr, 5), 1);
}

TEST_F(Gtab, NoTableLoadedMeansEveryDescriptorIsInvalid)
{
    ASSERT_EQ(pc_comm->n_geom_types, 0);
    EXPECT_EQ(PC_GTAB_FIND_DESCRIPTOR(1), nullptr);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGtab, kSevFatal, kErrInvalidGtype}));
}

// The stage is the number the reader puts in its trace, as in "PC_GTAB_READ (3)", and so tells
// which step gave up. The default facility and code suit faults in the text; the memory cases
// replace both.
struct StageCase {
    std::string text;
    int stage;
    const char* reason;
    int16_t facility = kFacGtab;
    int16_t code = kErrFileRead;
};

TEST_F(Gtab, EveryFailureNamesItsStageAndLeavesNoTable)
{
    const std::string count = "    1\n";
    const std::string sym = "TET  tetrahedral\n";
    // Up to the last case, each text gets as far as the one before it or further, so the stages
    // climb from 0 to 11. For example, count + "T\n" passes the count and the reading of the
    // symbol line, then fails at 3 because the line is too short. The last case drops back to
    // stage 2, but in the second descriptor, when the first already has its positions.
    const StageCase cases[] = {
        {"", 0, "empty file"},
        {"/* only\n/* comments\n", 0, "only comment lines"},
        {"  abc\n", 1, "count is not a number"},
        {"   -2\n", 1, "negative count"},
        {"    0\n", 1, "no geometry types"},
        {count, 2, "ends before the symbol line"},
        {count + "T\n", 3, "symbol line ends before column 3"},
        {count + sym, 5, "ends before the position count"},
        {count + sym + "    x\n", 6, "position count is not a number"},
        {count + sym + "   -1\n", 6, "negative position count"},
        {count + sym + "    2\n    1       1.0       0.0       0.0\n", 9,
         "ends before a position line"},
        {count + sym + "    1\n    ?       1.0       0.0       0.0\n", 10, "bond type not a number"},
        {count + sym + "    1\n    1       1.0       0.0\n", 11, "z offset missing"},
        {"    2\n" + sym + "    1\n    1       1.0       0.0       0.0\n", 2,
         "second descriptor missing: the first one's blocks are released too"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Nothing in this loop clears the error, so the new workspace is what starts each case
        // with no failure recorded and no table.
        pctest::fresh_workspace();
        EXPECT_EQ(read_gtab(c.text), 0);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{c.facility, kSevFatal, c.code}));
        EXPECT_EQ(trace(), std::vector<std::string>{"PC_GTAB_READ (" + std::to_string(c.stage) + ")"});
        EXPECT_EQ(pc_comm->n_geom_types, 0);
        EXPECT_TRUE(pc_comm->geom_table.null());
    }
}

TEST_F(Gtab, ArraysTheHostCannotGiveAreAShortageOfMemory)
{
    const StageCase cases[] = {
        {"    1\nTET\n    2\n", 2, "no room for the descriptor array", kFacGeneric, kErrNoMemory},
        {"    1\nTET\n  100\n", 8, "room for the descriptors only", kFacGeneric, kErrNoMemory},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        // With 0 bytes left the descriptor array itself fails, at stage 2. With 64 left one
        // descriptor fits, the missing description needs no block, and the 100 positions of 16
        // bytes, 1600 in all, fail at stage 8.
        filetest::exhaust_host_memory(c.stage == 8 ? 64 : 0);
        EXPECT_EQ(read_gtab(c.text), 0);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{c.facility, kSevFatal, c.code}));
        EXPECT_EQ(trace(), std::vector<std::string>{"PC_GTAB_READ (" + std::to_string(c.stage) + ")"});
        EXPECT_EQ(pc_comm->n_geom_types, 0);
        EXPECT_TRUE(pc_comm->geom_table.null());
    }
    pctest::fresh_workspace();
}

TEST_F(Gtab, AFailureBeforeTheArrayKeepsTheTableAlreadyLoaded)
{
    pctest::load_geometry();
    const int16_t n = pc_comm->n_geom_types;
    const uint32_t at = pc_comm->geom_table.off;
    // Both texts fail at stage 0 or 1, before there is a count to make an array for, so the old
    // table has to stand. The offset is compared as well as the count, since a rebuilt table could
    // have the same count.
    for (const char* text : {"/* only a comment\n", "  abc\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_gtab(text), 0);
        UTL_ERROR_CLEAR();
        EXPECT_EQ(pc_comm->n_geom_types, n);
        EXPECT_EQ(pc_comm->geom_table.off, at);
        EXPECT_NE(PC_GTAB_FIND_DESCRIPTOR(1), nullptr);
    }
}

TEST_F(Gtab, MissingFileAndUnknownAtomTypeSymbol)
{
    pctest::TempDir dir;
    {
        // PC_GTAB_READ takes no path, so it runs inside an empty folder. The opening fails before
        // any stage is reached, which is why the trace has no number.
        filetest::InDir in(dir.path);
        EXPECT_EQ(PC_GTAB_READ(), 0);
    }
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGtab, kSevFatal, kErrFileOpen}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_GTAB_READ"});
    UTL_ERROR_CLEAR();

    ASSERT_EQ(read_gtab(TWO_TYPES), 1);
    const char* symbols[] = {"TG", "XYZ"};
    // Symbols go to the atom types in order, counted from 1. TG gives atom type 1 geometry 1, then
    // XYZ fails the call; the assignment already made stays, as the last check shows. The trace
    // lists the inner routine before its caller.
    EXPECT_EQ(pc_gtab_assign_atom_types(symbols, 2), 0);
    EXPECT_EQ(trace(), (std::vector<std::string>{"PC_GTAB_SYMBOL_TO_TYPE (XYZ)",
                                                 "pc_gtab_assign_atom_types"}));
    EXPECT_EQ(find_atype(1)->geom_type, 1);
}

}  // namespace
