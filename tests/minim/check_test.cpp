// The one validator of the force-field structure (pclib/ff), which minim and pchost ff
// both use: each damage is refused with its reason, and a sound structure is taken.
#include <gtest/gtest.h>

#include "pclib/ff/ff.h"
#include "pclib/host/far.h"
#include "tests/minim/ffbuild.h"
#include "tests/support/support.h"

namespace {

// Four atoms in a chain, two types: one term of every class and the one 1-4 pair.
fftest::Model four_atoms()
{
    // Twelve floats make four atoms. Two types need three eps values, one for each unordered pair
    // of types: 0-0, 0-1 and 1-1. The last number of a bond picks its bond_params entry, so the
    // outer bonds use entry 1 and the middle one entry 0. Both entries are in use, and several
    // damages below depend on these small counts.
    fftest::Model m;
    m.coords = {0, 0, 0, 1.5f, 0, 0, 2, 1.4f, 0, 3.5f, 1.4f, 0.2f};
    m.atom_type = {0, 1, 1, 0};
    m.radius = {1.9f, 1.5f};
    m.eps = {0.044f, 0.05f, 0.03f};
    m.bond_params = {{1.09f, 300.0f}, {1.53f, 317.0f}};
    m.bonds = {{0, 1, 1}, {1, 2, 0}, {2, 3, 1}};
    m.angles = {{0, 1, 2, 109.5f, 0.03f}, {1, 2, 3, 109.5f, 0.03f}};
    m.torsions = {{0, 1, 2, 3, 3, 0.2f}};
    m.oops = {{0, 2, 3, 1, 600.0f}};
    m.vdw = {{0, 3}};
    return m;
}

TEST(FfCheck, NamesWhyADamagedStructureIsRefused)
{
    // The damage member is a plain function pointer, so the lambdas in the table must capture
    // nothing.
    struct Row {
        const char* reason;
        void (*damage)(ForceFieldData* s);
        const char* says;
    };
    // Each row spoils one field of a sound structure. Where a damage breaks more than one rule,
    // the text also fixes which is reported: an atom count past the limit would overrun the
    // coordinates too, but the counts are named first. With 200 atoms the count is allowed, yet
    // 600 floats are needed and the block holds 12. Indexes are mostly just past the end, such as
    // atom 4 of atoms 0 to 3 or type 2 of types 0 and 1. A bond parameter index of 40 counts as
    // lost parameters, while -1 has a message of its own.
    const Row rows[] = {
        {"no atoms", [](ForceFieldData* s) { s->n_atoms = 0; }, "its counts are out of range"},
        {"past the atom limit", [](ForceFieldData* s) { s->n_atoms = kFfMaxAtoms + 1; },
         "its counts are out of range"},
        {"negative count", [](ForceFieldData* s) { s->n_oops = -1; }, "its counts are out of range"},
        {"type map gone", [](ForceFieldData* s) { s->type_atype = Far<int16_t>{0}; },
         "it has lost its type map or coordinates"},
        {"coordinates short", [](ForceFieldData* s) { s->n_atoms = 200; },
         "it has lost its type map or coordinates"},
        {"bond block gone", [](ForceFieldData* s) { s->bonds = Far<BondTerm>{0}; },
         "it has lost its bond terms"},
        {"more angles than the block holds", [](ForceFieldData* s) { s->n_angles = 400; },
         "it has lost its angle terms"},
        {"torsion block gone", [](ForceFieldData* s) { s->torsions = Far<TorsionTerm>{0}; },
         "it has lost its torsion terms"},
        {"oop block gone", [](ForceFieldData* s) { s->oops = Far<OopTerm>{0}; },
         "it has lost its out-of-plane terms"},
        {"pair set gone", [](ForceFieldData* s) { s->vdw_pairs = Far<UtlSet>{0}; },
         "it has lost its van der Waals data"},
        {"radii gone", [](ForceFieldData* s) { s->vdw_radius = Far<float>{0}; },
         "it has lost its van der Waals data"},
        {"bond index past its block", [](ForceFieldData* s) { far_array(s->bonds, 3)[1].param = 40; },
         "it has lost its bond parameters"},
        {"class energies gone", [](ForceFieldData* s) { s->term_energy = Far<float>{0}; },
         "it has lost its class energies"},
        {"atom type past T", [](ForceFieldData* s) { far_array(s->atom_type, 4)[2] = 2; },
         "an atom has a force-field type out of range"},
        {"bond atom past n", [](ForceFieldData* s) { far_array(s->bonds, 3)[2].b = 4; },
         "a bond term names an atom out of range"},
        {"negative bond index", [](ForceFieldData* s) { far_array(s->bonds, 3)[0].param = -1; },
         "a bond term names a negative bond parameter"},
        {"angle atom negative", [](ForceFieldData* s) { far_array(s->angles, 2)[1].c = -1; },
         "an angle term names an atom out of range"},
        {"torsion atom past n", [](ForceFieldData* s) { far_array(s->torsions, 1)[0].d = 9; },
         "a torsion term names an atom out of range"},
        {"oop centre past n", [](ForceFieldData* s) { far_array(s->oops, 1)[0].centre = 4; },
         "an out-of-plane term names an atom out of range"},
        {"type names no atom type", [](ForceFieldData* s) { far_array(s->type_atype, 2)[1] = 999; },
         "a force-field type names no atom type"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        // Each row gets its own workspace, since the damage of the row before stays in the
        // structure and its cleared references are not restored.
        pctest::fresh_workspace();
        ForceFieldData* s = fftest::build(four_atoms());
        ASSERT_NE(s, nullptr);
        const char* why = "";
        // The structure must pass before it is damaged, or the refusal below would prove nothing
        // about the damage. This call also shows that a caller who wants only the verdict may pass
        // a null view.
        ASSERT_EQ(ff_check(s, nullptr, &why), 1) << why;
        r.damage(s);
        FfView v;
        EXPECT_EQ(ff_check(s, &v, &why), 0);
        EXPECT_STREQ(why, r.says);
    }
}

TEST(FfCheck, ASoundStructureResolvesEveryBlock)
{
    // Needed before building: the blocks come from host memory, and the structure's two types
    // refer to atom types 1 and 2, which the check looks for in the workspace's table.
    pctest::fresh_workspace();
    fftest::Model m = four_atoms();
    ForceFieldData* s = fftest::build(m);
    ASSERT_NE(s, nullptr);
    FfView v;
    const char* why = nullptr;
    ASSERT_EQ(ff_check(s, &v, &why), 1);
    // On success the reason is left untouched, so it is still the null set above.
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(v.n, 4);
    EXPECT_EQ(v.types, 2);
    // build stores no count of bond parameters, yet the view gives one; it is 2, for entries 0 and
    // 1.
    EXPECT_EQ(v.n_params, 2);
    EXPECT_EQ(v.bond_params[1].r0, 1.53f);
    // Coordinates lie as x, y, z for each atom in turn, so index 9 is the x of atom 3.
    EXPECT_EQ(v.coords[9], 3.5f);
    // The set holds pair numbers, not atoms. The number depends on the atom count, so it must be
    // computed with the same 4 that build used.
    EXPECT_TRUE(UTL_SET_MEMBER(v.vdw_pairs, int16_t(ff_pair_index(0, 3, 4))));
    EXPECT_NE(v.pair_words, nullptr);
    EXPECT_NE(v.term_energy, nullptr);
    // A null structure is refused with a reason like any other damage, and the view from the call
    // before may be passed again.
    EXPECT_EQ(ff_check(nullptr, &v, &why), 0);
    EXPECT_STREQ(why, "it lies outside host memory");
}

}  // namespace
