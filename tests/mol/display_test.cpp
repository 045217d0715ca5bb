// Molecule pictures: vertex arithmetic, line-end flags, the order of the host requests,
// redisplay keeping placement and selection, and the failures of a build.
#include <cstring>

#include "pclib/util/util.h"
#include "tests/mol/helpers.h"
#include "tests/support/support.h"

using moltest::chain_molecule;
using moltest::codes;
using moltest::failure;
using moltest::requests;
using moltest::trace;

namespace {

TEST(Vertices, CoordinatesTimes400TruncatedAndClamped)
{
    struct Case {
        float a;
        int16_t v;
        const char* why;
    } cases[] = {
        {-1.0f, -400, "negative whole"},
        {0.00249f, 0, "below one unit"},
        {-0.00249f, 0, "toward zero, not down"},
        {1.23456f, 493, "truncated"},
        {-1.23456f, -493, "truncated toward zero"},
        {0.0025f, 0, "the float lies just below 0.0025: truncated, not rounded up to 1"},
        {-0.0025f, 0, "likewise below zero"},
        {0.5025f, 200, "0.5025f is below 0.5025 too: 200, not 201"},
        {81.9175f, 32767, "largest that fits"},
        {-81.92f, -32767, "81.92f times 400 is just short of 32768"},
        {-81.9201f, -32768, "smallest that fits"},
        {100.0f, 32767, "beyond the range: the edge, not a wrap"},
        {-1000.0f, -32768, "far below"},
    };
    for (const Case& c : cases) {
        // The reason text is attached to a failing check, since the loop runs every row through
        // the same expectation.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pc_vertex_coord(c.a), c.v);
    }
}

// The expected bytes fit style + 4 * colour + 40h * end. Type 5, colour 3, end 1 gives 1 + 0Ch +
// 40h = 4Dh. With colour 7 and end 2 it is 1 + 1Ch + 80h = 9Dh, whose top bit is set, so widening
// the signed byte to int16 yields -99.
TEST(LineEnds, FlagsCarryStyleColourAndEnd)
{
    struct Case {
        int16_t type, colour, end, flags;
        const char* why;
    } cases[] = {
        {5, 3, 1, 0x4D, "aromatic draws as style 1, first end"},
        {5, 7, 2, -99, "9Dh widened with its sign"},
        {1, 0, 1, 0x41, "single"},
        {2, 15, 1, 0x7E, "double, colour 15"},
        {3, 15, 2, int16_t(int8_t(0xBF)), "triple, second end"},
        {4, 1, 1, 0x45, "amide draws as style 1"},
        {0, 0, 2, int16_t(int8_t(0x81)), "style 0 becomes 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Second ends come out negative because 80h is the sign bit of the byte, so a caller that
        // compares flags has to use the widened value.
        EXPECT_EQ(pc_line_end_flags(c.type, c.colour, c.end), c.flags);
    }
}

TEST(Display, BuildSendsVerticesLineEndsThenLabels)
{
    pctest::fresh_workspace();
    int16_t m = PC_MOL_CREATE();
    // The coordinates cover a negative value, one that truncates to 0 and one beyond the vertex
    // range, so the picture can be compared with the atoms afterwards.
    float xyz[3][3] = {{-1.0f, 0.00249f, 2.5f}, {1.0f, 1.0f, 1.0f}, {200.0f, 0, 0}};
    for (auto& p : xyz)
        PC_APPEND_ATOM(m, PC_ATYPE_ID("C3"), p);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    // The two ends of the first bond get different colours, which shows that each line end takes
    // the colour of its own atom and not one colour for the whole bond.
    PC_FIND_ATOM(m, 1)->color = 3;
    PC_FIND_ATOM(m, 2)->color = 7;
    PC_APPEND_BOND(m, kBondAromatic, 1, 2);
    PC_APPEND_BOND(m, kBondDouble, 2, 3);

    // The log position is taken after the molecule is built, so that only the requests of the
    // display call are compared.
    size_t from = host::log_lines().size();
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    // Three atoms give three vertices (26) and three labels (30), and two bonds give two line ends
    // each (28). Vertices come first because a line end refers to a vertex that must already
    // exist.
    EXPECT_EQ(codes(from), (std::vector<int>{39, 5, 20, 26, 26, 26, 28, 28, 28, 28, 30, 30, 30, 24, 7}));
    EXPECT_NE(h->picture, 0);
    // A newly created molecule has view 0; displaying it is what puts it in view 1.
    EXPECT_EQ(h->view, 1);

    // The flags of the first bond's ends, as the host received them.
    std::vector<std::string> ends = requests(28, from);
    ASSERT_EQ(ends.size(), 4u);
    // Vertices count from 0 and atoms from 1, so atom 1 is vertex 0. The blank after the number
    // keeps vertex 1 from matching 10 or higher.
    EXPECT_NE(ends[0].find("flags=77 vertex=0 "), std::string::npos) << ends[0];   // 4Dh
    EXPECT_NE(ends[1].find("flags=-99 vertex=1 "), std::string::npos) << ends[1];  // 9Dh
    std::vector<std::string> labels = requests(30, from);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_NE(labels[0].find("\"C3\""), std::string::npos) << labels[0];

    PicRecord* rec = moltest::picture(h->picture);
    ASSERT_NE(rec, nullptr);
    PicVertex* v0 = moltest::vertex(rec, 0);
    PicVertex* v2 = moltest::vertex(rec, 2);
    ASSERT_TRUE(v0 && v2);
    // Atom 1 at (-1.0, 0.00249, 2.5) becomes -400, then 0.996 cut to 0, then 1000.
    EXPECT_EQ(v0->x, -400);
    EXPECT_EQ(v0->y, 0);
    EXPECT_EQ(v0->z, 1000);
    // 200.0 * 400 is 80000, far past int16. Clamping touches only the picture, so the molecule's
    // geometry loses nothing by being shown.
    EXPECT_EQ(v2->x, 32767);                   // clamped in the picture ...
    EXPECT_EQ(PC_FIND_ATOM(m, 3)->x, 200.0f);  // ... kept in the atom
}

// The build is called directly here, so the find, show and redraw requests that PC_MOL_DSP puts
// around it are absent. The build returns the picture number and also stores it in the header.
TEST(Display, AtomsWithoutBondsGetNoLineEnds)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(2, 1, false);
    size_t from = host::log_lines().size();
    int16_t p = PC_MOL_BLD_DSP(m, 1);
    EXPECT_NE(p, 0);
    EXPECT_EQ(p, PC_MOL_FIND_HDR(m)->picture);
    EXPECT_EQ(codes(from), (std::vector<int>{5, 20, 26, 26, 30, 30}));
}

TEST(Display, EmptyMoleculeBuildsNothing)
{
    pctest::fresh_workspace();
    int16_t m = PC_MOL_CREATE();
    size_t from = host::log_lines().size();
    // Zero with no error pending means there was nothing to draw, so the return value alone does
    // not tell an empty molecule from a failed build.
    EXPECT_EQ(PC_MOL_BLD_DSP(m, 1), 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    EXPECT_TRUE(codes(from).empty());
}

TEST(Display, Mm2LabelsInMode4)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(3);
    MolHeader* h = PC_MOL_FIND_HDR(m);

    // Mode 4 without label codes: no labels at all.
    size_t from = host::log_lines().size();
    ASSERT_NE(PC_MOL_BLD_DSP(m, 4), 0);
    EXPECT_TRUE(requests(30, from).empty());

    // The table, its records and the codes are placed in host memory because the structures link
    // to one another through far pointers.
    auto* table = far_ptr(host_new_cleared_bytes<Mm2TypeTable>());
    auto* rec = far_array(host_new_cleared_bytes<Mm2TypeRecord>(2), 2);
    // Label codes count from 1, so code 2 selects rec[1].
    rec[1].label = far_of(UTL_STR_SAVE("C=O"));
    table->count = 2;
    table->records = far_of(rec);
    pc_comm->mm2_types = far_of(table);
    // One code byte per atom, in atom order: the chain has three atoms, hence three bytes.
    auto* codes_block = far_array(host_new_cleared_bytes<uint8_t>(3), 3);
    codes_block[0] = 2;  // "C=O"
    codes_block[1] = 0;  // none
    codes_block[2] = 9;  // past the table: none
    h->labels = far_of(codes_block);

    from = host::log_lines().size();
    ASSERT_NE(PC_MOL_BLD_DSP(m, 4), 0);
    std::vector<std::string> labels = requests(30, from);
    // Only the first atom has a usable code. A code of 0 and one past the table's count are both
    // skipped without an error, so the build still succeeds.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NE(labels[0].find("\"C=O\""), std::string::npos) << labels[0];
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST(Display, BondToAMissingAtomIsARecordedFailure)
{
    struct Case {
        int16_t atom1, atom2;
        std::vector<std::string> trace;
        const char* why;
    } cases[] = {
        {1, 3, {"PC_MOL_BLD_DSP> ERR = 9  LINE = 3", "PC_MOL_DSP trap 3"},
         "second end past n_atoms, inside the block"},
        {4, 1, {"PC_MOL_BLD_DSP> ERR = 9  LINE = 2", "PC_MOL_DSP trap 3"},
         "first end past n_atoms"},
        {1, 99, {"PC_FIND_ATOM> ATOMID = 99", "PC_MOL_BLD_DSP", "PC_MOL_DSP trap 3"},
         "past the atom chain"},
        {0, 1, {"PC_FIND_ATOM> ATOMID = 0", "PC_MOL_BLD_DSP", "PC_MOL_DSP trap 3"},
         "atom number 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pctest::fresh_workspace();
        // The chain is made without bonds, so the bad bond is the only one the build meets.
        int16_t m = chain_molecule(2, 1, false);
        PC_APPEND_BOND(m, kBondSingle, c.atom1, c.atom2);
        size_t from = host::log_lines().size();
        EXPECT_EQ(PC_MOL_DSP(m, 1), 0);
        EXPECT_EQ(trace(), c.trace);
        EXPECT_EQ(failure()[1], kSevFatal);
        // No line end reached the host for the missing vertex, the half-built picture
        // is gone and the molecule can be shown afresh.
        for (const std::string& line : requests(28, from))
            EXPECT_EQ(line.find("-> 0x00000000"), std::string::npos) << line;
        // Request 23 deletes the picture. Exactly one is expected, for the picture the failed
        // build had begun.
        EXPECT_EQ(requests(23, from).size(), 1u);
        EXPECT_EQ(PC_MOL_FIND_HDR(m)->picture, 0);
    }
}

// PC_MOL_DSP takes a zero from the build as a failure even when no error was recorded. Adding its
// trace with nothing pending records a mishandled-error warning first, which is why
// UTL_ERROR_ADD_TRACE heads the trace.
TEST(Display, BuildThatRecordsNothingIsAMishandledError)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(2);
    PC_MOL_FIND_HDR(m)->n_bonds = -1;  // a damaged count: the build gives 0 silently
    EXPECT_EQ(PC_MOL_DSP(m, 1), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevWarning, kErrMishandled}));
    EXPECT_EQ(trace(), (std::vector<std::string>{"UTL_ERROR_ADD_TRACE", "PC_MOL_DSP trap 3"}));
}

TEST(Display, MissingMoleculeShowsItsNumber)
{
    pctest::fresh_workspace();
    chain_molecule(1);
    EXPECT_EQ(PC_MOL_DSP(42, 1), 0);
    bool shown = false;
    for (const std::string& line : host::transcript())
        shown = shown || line.find("CANNOT FIND MOL 42") != std::string::npos;
    EXPECT_TRUE(shown);
    // Trap 1 marks a failed molecule lookup, whereas the build failures above end in trap 3.
    EXPECT_EQ(trace(), (std::vector<std::string>{"PC_FIND_MOLPTR> NMOLS = 1   K = 4",
                                                 "PC_MOL_FIND_HDR", "PC_MOL_DSP trap 1"}));
}

TEST(Display, RedisplayKeepsPlacementAndSelection)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(3);
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    int16_t old = h->picture;
    PicRecord* rec = moltest::picture(old);
    ASSERT_NE(rec, nullptr);
    uint8_t placement[kPlacementBytes];
    // The pattern begins 1, 8, 15, so a cleared or shifted copy of the placement would not compare
    // equal.
    for (int i = 0; i < kPlacementBytes; ++i)
        placement[i] = uint8_t(i * 7 + 1);
    std::memcpy(rec->placement, placement, sizeof placement);
    // Selecting the old picture forces the redisplay to carry the selection over to a new picture
    // number.
    host_set_selected(old);

    PC_FIND_ATOM(m, 1)->x = -2.0f;  // a moved atom
    size_t from = host::log_lines().size();
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    // The codes are copied before the checks below make host calls of their own, which could add
    // to the log.
    std::vector<int> c = codes(from);
    int16_t fresh = h->picture;
    EXPECT_NE(fresh, old);
    // The old number no longer resolves, so rec must not be used from here on.
    EXPECT_EQ(moltest::picture(old), nullptr);
    PicRecord* now = moltest::picture(fresh);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::memcmp(now->placement, placement, sizeof placement), 0);
    // The moved atom at -2.0 gives -800, which proves that the vertices were rebuilt from the
    // atoms while the placement was carried over.
    EXPECT_EQ(moltest::vertex(now, 0)->x, -800);
    int16_t selected = 0;
    host_get_selected(&selected);
    EXPECT_EQ(selected, fresh);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    // Find, selection, delete, build, find, select, show, redraw.
    std::vector<int> expect = {39, 21, 46, 23, 5, 20, 26, 26, 26, 28, 28, 28, 28,
                               30, 30, 30, 21, 47, 39, 24, 7};
    EXPECT_EQ(c, expect);
}

TEST(Display, RedisplayOfAnUnselectedPictureLeavesTheSelection)
{
    pctest::fresh_workspace();
    int16_t a = chain_molecule(2);
    int16_t b = chain_molecule(2);
    ASSERT_EQ(PC_MOL_DSP(a, 1), 1);
    ASSERT_EQ(PC_MOL_DSP(b, 1), 1);
    int16_t pa = PC_MOL_FIND_HDR(a)->picture;
    // The selection is set explicitly after both displays, so the check does not depend on what
    // displaying a picture leaves selected.
    host_set_selected(pa);
    PC_MOL_REDISPLAY(b, 1);
    int16_t selected = 0;
    host_get_selected(&selected);
    EXPECT_EQ(selected, pa);
}

TEST(Display, RedisplayFailureIsShownAndCleared)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(2);
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    PC_APPEND_BOND(m, kBondSingle, 1, 7);  // an end without a vertex
    // Unlike PC_MOL_DSP, which returns with its error pending, the redisplay reports the error to
    // the user and clears it.
    PC_MOL_REDISPLAY(m, 1);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    bool shown = false;
    for (const std::string& line : host::transcript())
        shown = shown || line.find("*** ERROR IN MOLECULE DISPLAY ***") != std::string::npos;
    EXPECT_TRUE(shown);
    // The old picture is deleted before the new one is built, so a failed redisplay leaves the
    // molecule with no picture at all.
    EXPECT_EQ(PC_MOL_FIND_HDR(m)->picture, 0);
}

TEST(Display, EmptiedMoleculeIsDeletedWithItsPicture)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(2);
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    // The number is saved now because the header goes away with the molecule.
    int16_t p = h->picture;
    ASSERT_EQ(PC_DELETE_BOND(h, PC_FIND_BOND(m, 1)), 1);
    // Atom 2 goes before atom 1; the other way round, atom 2 would be renumbered to 1 and the next
    // lookup would miss it.
    ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, 2)), 1);
    ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, 1)), 1);

    // Displaying a molecule without atoms deletes it and its picture and counts as success. As it
    // was the last molecule, the table is released too.
    EXPECT_EQ(PC_MOL_DSP(m, 1), 1);
    EXPECT_EQ(pc_comm->n_mols, 0);
    EXPECT_TRUE(pc_comm->mol_table.null());
    EXPECT_EQ(moltest::picture(p), nullptr);
    utl_error_reset();
    EXPECT_EQ(PC_MOL_FIND_HDR(m), nullptr);
}

}  // namespace
