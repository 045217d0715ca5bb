// Set-down and the bounded copy of coordinates: atom records and picture vertices, a
// molecule that changed or went since the set-up; and the math error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minsetup/setup.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "platform/math/pmath.h"
#include "tests/minsetup/helpers.h"
#include "tests/support/support.h"

using fftest::Tables;
using fftest::UseTables;

namespace {

// Finds the picture vertex of the atom with zero-based index k by walking the linked vertex
// blocks, kVerticesPerBlock at a time. Returns null when the molecule has no picture or the chain
// ends too early; the molecule itself must exist, as its header is read unchecked.
const PicVertex* vertex(int16_t m, int k)
{
    MolHeader* h = PC_MOL_FIND_HDR(m);
    PicRecord* pic = far_ptr(host_picture_record(h->picture));
    VertexBlock* b = pic ? far_ptr(pic->vertices) : nullptr;
    for (int skip = k / kVerticesPerBlock; b && skip > 0; --skip)
        b = far_ptr(b->next);
    return b ? &b->v[k % kVerticesPerBlock] : nullptr;
}

struct FfSetdown : testing::Test {
    Tables tables = Tables::from_data();
    void SetUp() override { fftest::workspace(); }
};

TEST_F(FfSetdown, WritesCoordinatesIntoAtomsAndVertices)
{
    UseTables use(tables);
    int16_t m = fftest::chain(3, "C3");
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    float* x = far_array(s->coords, 9);
    // Vertices hold coordinates times 400, cut toward zero: 1.23456 gives 493.8, stored as 493,
    // and -0.0049 gives -1.96, stored as -1. Rounding or flooring would give 494 and -2.
    x[0] = 1.23456f;
    x[1] = -0.0049f;
    // 81.92 times 400 is 32768, one more than int16 holds, so z of the third vertex must stop at
    // 32767 and not wrap to a negative number.
    x[8] = 81.92f;  // beyond the int16 range of a vertex: kept at the edge
    size_t log_at = host::log_lines().size();
    EXPECT_EQ(ff_setdown(s), 1);
    AtomRecord* a = PC_FIND_ATOM(m, 1);
    EXPECT_EQ(a->x, 1.23456f);
    EXPECT_EQ(a->y, -0.0049f);
    EXPECT_EQ(vertex(m, 0)->x, 493);
    EXPECT_EQ(vertex(m, 0)->y, -1);
    EXPECT_EQ(vertex(m, 2)->z, 32767);
    bool redrawn = false;
    // Only lines logged since log_at count, so a redraw from displaying the molecule cannot
    // satisfy the check.
    for (size_t k = log_at; k < host::log_lines().size(); ++k)
        redrawn = redrawn || host::log_lines()[k] == "7 redraw";
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(far_ptr(far_of(s)), nullptr) << "the structure is released";
}

TEST_F(FfSetdown, MoleculeGoneLeavesEverythingAllocated)
{
    UseTables use(tables);
    int16_t m = fftest::chain(2, "C3");
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    // The far address is taken while the structure is known to be live, to ask afterwards whether
    // it still resolves.
    Far<ForceFieldData> f = far_of(s);
    ASSERT_EQ(PC_MOL_DELETE(m), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ff_setdown(s), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "invalid molecule " + std::to_string(m) + " (setdown)\n");
    EXPECT_NE(far_ptr(f), nullptr);
    EXPECT_NE(far_array(s->coords, 6), nullptr);
    // A refused set-down returns 0 and leaves ownership with the caller, who must still release
    // the structure.
    EXPECT_EQ(ff_release(s), 1);
}

// Atoms deleted by another program between set-up and set-down: only the atoms the
// molecule still has are written, and no freed atom block is touched.
TEST_F(FfSetdown, MoleculeThatLostAtomsIsWrittenOnlyWhereItHasThem)
{
    UseTables use(tables);
    int16_t m = fftest::chain(40, "C3");
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    // The highest-numbered atom goes each time, so atoms 1 to 25 keep their numbers and still
    // match their coordinates.
    while (h->n_atoms > 25)
        ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, h->n_atoms)), 1);
    // The array keeps its set-up size of 3 × 40 values although only 25 atoms remain.
    float* x = far_array(s->coords, 120);
    for (int k = 0; k < 120; ++k)
        x[k] = 7.0f;
    EXPECT_EQ(ff_store_coords(s, x), 1);
    EXPECT_EQ(h->n_atoms, 25);
    EXPECT_EQ(PC_FIND_ATOM(m, 25)->x, 7.0f);
    // 7.0 times 400 is 2800; index 24 is the vertex of atom 25, the last one left.
    EXPECT_EQ(vertex(m, 24)->x, 2800);
    EXPECT_NE(vertex(m, 25)->x, 2800) << "vertex 26 names no atom now";
    EXPECT_EQ(ff_setdown(s), 1);
}

TEST_F(FfSetdown, MoleculeWithoutPictureGetsItsAtomsOnly)
{
    UseTables use(tables);
    int16_t m = fftest::chain(2, "C3");
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    // Coordinates lie as x, y, z for each atom in turn, so index 3 is x of atom 2.
    far_array(s->coords, 6)[3] = 2.5f;
    EXPECT_EQ(ff_setdown(s), 1);
    EXPECT_EQ(PC_FIND_ATOM(m, 2)->x, 2.5f);
}

TEST(FfMathReport, OneLinePerKind)
{
    pctest::fresh_workspace();
    ff_math_report_register();
    // Setting a null handler returns the one just registered, which lets the loop call it directly
    // with kinds that are hard to provoke through real arithmetic.
    pmath::Handler report = pmath::set_handler(nullptr);
    ASSERT_NE(report, nullptr);
    const char* const want[] = {
        "** Error <Argument Domain> sqrt -2.00000000 -> 0.00000000",
        "** Error <Argument Singularity> sqrt -2.00000000 -> 0.00000000",
        "** Error <Overflow range> sqrt -2.00000000 -> 0.00000000",
        "** Error <Underflow range> sqrt -2.00000000 -> 0.00000000",
        "** Error <Total loss of significance> sqrt -2.00000000 -> 0.00000000",
        "** Error <Partial loss of significance> sqrt -2.00000000 -> 0.00000000",
        "** Error: sqrt -2.00000000 -> 0.00000000",
    };
    // Kinds 1 to 6 have their own text; 7 stands for a kind without one and gets the plain form.
    for (int kind = 1; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        size_t at = host::transcript().size();
        report(kind, "sqrt", -2.0, 0.0);
        ASSERT_EQ(host::transcript().size(), at + 1);
        EXPECT_EQ(host::transcript().back(), want[kind - 1]);
    }
    // The handler was taken out above, so it is registered again before a real call goes through
    // pmath.
    ff_math_report_register();
    size_t at = host::transcript().size();
    EXPECT_EQ(pmath::acos(2.0), 0.0);
    ASSERT_EQ(host::transcript().size(), at + 1);
    EXPECT_EQ(host::transcript().back(), "** Error <Argument Domain> acos 2.00000000 -> 0.00000000");
    pmath::set_handler(nullptr);
}

}  // namespace
