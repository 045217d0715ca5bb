// Completion of unfilled valences: "~" atoms at the bond directions of each bondless
// atom's geometry, and nothing for atoms that are bonded or have no geometry.
#include <string>

#include <gtest/gtest.h>

#include "pclib/gtab/gtab.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

using filetest::molecule;

namespace {

// Builds small molecules, runs add_unfilled_valences on them and reads them back to see which "~"
// atoms and bonds were added. molecule_of appends the atoms before the bonds, because a bond names
// its atoms by their numbers, counted from 1 in the order they were appended. The call's result
// counts the bondless atoms it met, not the atoms it added: a lone C3 gives 1 and gains four
// atoms. The fixture loads the default geometry, which the lookups need.
int16_t molecule_of(const std::vector<std::pair<const char*, std::array<float, 3>>>& atoms,
                    const std::vector<std::pair<int16_t, int16_t>>& bonds)
{
    int16_t m = PC_MOL_CREATE();
    for (const auto& [type, xyz] : atoms)
        EXPECT_NE(PC_APPEND_ATOM(m, PC_ATYPE_ID(type), xyz.data()), 0);
    for (const auto& [a1, a2] : bonds)
        EXPECT_NE(PC_APPEND_BOND(m, kBondSingle, a1, a2), 0);
    return m;
}

struct Valences : ::testing::Test {
    void SetUp() override
    {
        pctest::fresh_workspace();
        pctest::load_geometry();
    }
};

TEST_F(Valences, LoneAtomGetsEveryPositionOfItsGeometryLastFirst)
{
    int16_t m = molecule_of({{"C3", {1.0f, 2.0f, 3.0f}}}, {});
    EXPECT_EQ(add_unfilled_valences(m), 1);
    GeomDescriptor* tet = PC_GTAB_FIND_DESCRIPTOR(find_atype(PC_ATYPE_ID("C3"))->geom_type);
    ASSERT_NE(tet, nullptr);
    const GeomPosition* p = far_array(tet->positions, uint32_t(tet->n_positions));
    filetest::Molecule mol = molecule(m);
    ASSERT_EQ(mol.atoms.size(), 5u);
    ASSERT_EQ(mol.bonds.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // For i = 0 this is p[3], which became atom 2 with bond 1-2; for i = 3 it is p[0], atom 5
        // with bond 1-5. The entries are offsets, so the atom's own coordinates are added to them.
        const GeomPosition& e = p[3 - i];  // entries from the last to the first
        EXPECT_EQ(mol.atoms[1 + i].type, "~");
        EXPECT_FLOAT_EQ(mol.atoms[1 + i].x, 1.0f + e.x);
        EXPECT_FLOAT_EQ(mol.atoms[1 + i].y, 2.0f + e.y);
        EXPECT_FLOAT_EQ(mol.atoms[1 + i].z, 3.0f + e.z);
        EXPECT_EQ(mol.bonds[i].a1, 1);
        EXPECT_EQ(mol.bonds[i].a2, 2 + i);
        EXPECT_EQ(mol.bonds[i].type, e.bond_type);
    }
}

TEST_F(Valences, OnlyBondlessAtomsAreCompleted)
{
    // Atoms 1-2 bonded, 3 an oxygen alone (two positions), 4 a "~" (no positions).
    int16_t m = molecule_of(
        {{"C3", {0, 0, 0}}, {"H", {1.09f, 0, 0}}, {"O3", {5, 5, 5}}, {"~", {9, 9, 9}}}, {{1, 2}});
    // Atoms 3 and 4 have no bond and both count, although the "~" has no positions and gains
    // nothing.
    EXPECT_EQ(add_unfilled_valences(m), 2);
    filetest::Molecule mol = molecule(m);
    GeomDescriptor* bnt = PC_GTAB_FIND_DESCRIPTOR(find_atype(PC_ATYPE_ID("O3"))->geom_type);
    ASSERT_NE(bnt, nullptr);
    ASSERT_EQ(mol.atoms.size(), 4u + bnt->n_positions);
    // Bond 0 is the 1-2 bond made above, so the check begins at 1. The added bonds must all start
    // at the oxygen, atom 3.
    for (size_t b = 1; b < mol.bonds.size(); ++b)
        EXPECT_EQ(mol.bonds[b].a1, 3);

    int16_t bonded = molecule_of({{"C3", {0, 0, 0}}, {"H", {1.09f, 0, 0}}}, {{1, 2}});
    EXPECT_EQ(add_unfilled_valences(bonded), 0);
    EXPECT_EQ(molecule(bonded).atoms.size(), 2u);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Valences, WithoutGeometryNothingIsAddedAndNoFailureStays)
{
    // SetUp has loaded a table, and the new workspace drops it. The atom is still counted, so the
    // result is 1, and the failed descriptor lookup must not remain pending.
    pctest::fresh_workspace();  // no geometry table this time
    int16_t m = molecule_of({{"C3", {0, 0, 0}}}, {});
    EXPECT_EQ(add_unfilled_valences(m), 1);
    EXPECT_EQ(molecule(m).atoms.size(), 1u);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Valences, BondsNamingNoAtomOfTheMoleculeAreIgnored)
{
    // Bond 1-7 still makes atom 1 count as bonded although there is no atom 7, hence 0 and not 1.
    // The numbers 7, 0 and -3 all lie outside this molecule's single atom.
    int16_t m = molecule_of({{"H", {0, 0, 0}}}, {{1, 7}, {0, -3}});
    EXPECT_EQ(add_unfilled_valences(m), 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Valences, MissingMoleculeGivesZero)
{
    // Nothing was created in this workspace, so 42 names no molecule. The answer is the same 0 as
    // for a molecule whose atoms are all bonded.
    EXPECT_EQ(add_unfilled_valences(42), 0);
}

}  // namespace
