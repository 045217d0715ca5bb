// Molecules and their atom and bond records: creation and deletion, block growth and
// release, lookups by number, deletion with compaction and renumbering.
#include "pclib/util/util.h"
#include "tests/mol/helpers.h"
#include "tests/support/support.h"

using moltest::chain_molecule;
using moltest::failure;
using moltest::trace;

namespace {

// Counts the blocks by following the next links; a null chain counts 0. The tests use it to see
// growth and release, which the record counts alone do not show.
int blocks(Far<AtomBlock> f)
{
    int n = 0;
    for (AtomBlock* b = far_ptr(f); b; b = far_ptr(b->next))
        ++n;
    return n;
}

int blocks(Far<BondBlock> f)
{
    int n = 0;
    for (BondBlock* b = far_ptr(f); b; b = far_ptr(b->next))
        ++n;
    return n;
}

// Each new molecule starts with one atom block and one bond block although it holds no records, so
// the first append needs no allocation of a block.
TEST(Molecules, CreateOwnsEmptyBlocksAndBecomesCurrent)
{
    pctest::fresh_workspace();
    int16_t a = PC_MOL_CREATE();
    int16_t b = PC_MOL_CREATE();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(pc_comm->cur_mol, b);
    EXPECT_EQ(pc_comm->n_mols, 2);
    MolHeader* h = PC_MOL_FIND_HDR(b);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->id, b);
    EXPECT_EQ(h->n_atoms, 0);
    EXPECT_EQ(h->n_bonds, 0);
    EXPECT_EQ(blocks(h->atoms), 1);
    EXPECT_EQ(blocks(h->bonds), 1);
    EXPECT_EQ(h->view, 0);
    EXPECT_EQ(h->picture, 0);
}

TEST(Molecules, TableGrowsByBlocksAndGoesWithTheLastMolecule)
{
    pctest::fresh_workspace();
    std::vector<int16_t> ids;
    for (int i = 0; i < 11; ++i)
        ids.push_back(PC_MOL_CREATE());
    // The far pointer is kept beside the plain one because it can still be resolved after the
    // release, where it gives nullptr; the plain pointer must not be used by then.
    Far<MolTableBlock> first_far = pc_comm->mol_table;
    MolTableBlock* first = far_ptr(first_far);
    ASSERT_NE(first, nullptr);
    MolTableBlock* second = far_ptr(first->next);
    ASSERT_NE(second, nullptr);
    // A table block has ten slots, so the eleventh molecule, ids[10], lands in slot 0 of the
    // second block.
    EXPECT_EQ(far_ptr(second->slot[0])->id, ids[10]);

    // A freed slot is reused before the table grows.
    ASSERT_EQ(PC_MOL_DELETE(ids[3]), 1);
    int16_t again = PC_MOL_CREATE();
    EXPECT_EQ(far_ptr(first->slot[3])->id, again);
    // The list takes the new number, or the loop below would try to delete the molecule that is
    // already gone.
    ids[3] = again;

    for (int16_t id : ids)
        ASSERT_EQ(PC_MOL_DELETE(id), 1) << id;
    // The table lives only as long as it has molecules: deleting the last one releases its blocks
    // and leaves a null pointer.
    EXPECT_TRUE(pc_comm->mol_table.null());
    EXPECT_EQ(pc_comm->n_mols, 0);
    EXPECT_EQ(far_ptr(first_far), nullptr);  // released
}

TEST(Molecules, DeleteReleasesRecordsNameAndCurrentMolecule)
{
    pctest::fresh_workspace();
    int16_t keep = chain_molecule(2);
    // Forty atoms and 39 bonds need two blocks of each kind, so the deletion has whole chains to
    // deal with.
    int16_t gone = chain_molecule(40);
    MolHeader* h = PC_MOL_FIND_HDR(gone);
    h->name = far_of(UTL_STR_SAVE("BENZENE   "));
    // The far pointers are copied out before the deletion, since the header that holds them is
    // released with the molecule.
    Far<AtomBlock> atoms = h->atoms;
    Far<char> name = h->name;
    // The name has to resolve now, otherwise a null result after the deletion would prove nothing.
    ASSERT_NE(far_ptr(name), nullptr);
    ASSERT_EQ(pc_comm->cur_mol, gone);

    ASSERT_EQ(PC_MOL_DELETE(gone), 1);
    // Deleting the current molecule leaves none current; the remaining molecule is not promoted in
    // its place.
    EXPECT_EQ(pc_comm->cur_mol, 0);
    EXPECT_EQ(pc_comm->n_mols, 1);
    EXPECT_EQ(far_ptr(atoms), nullptr);
    EXPECT_EQ(far_ptr(name), nullptr);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    // Deleting another molecule keeps the current one.
    int16_t cur = PC_MOL_CREATE();
    ASSERT_EQ(PC_MOL_DELETE(keep), 1);
    EXPECT_EQ(pc_comm->cur_mol, cur);

    // The second delete has to fail, which also shows that the molecule created in between was not
    // given the deleted number.
    EXPECT_EQ(PC_MOL_DELETE(gone), 0);
    EXPECT_EQ(trace().back(), "PC_MOL_DELETE");
}

// A block holds 30 records. Atom 31 therefore opens a second block, and deleting any atom brings
// the count back to 30 and empties that block.
TEST(Atoms, ThirtyFirstAtomGrowsTheChainAndDeletingReleasesIt)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(31, 1, false);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    EXPECT_EQ(blocks(h->atoms), 2);
    Far<AtomBlock> second_far = far_ptr(h->atoms)->next;
    AtomBlock* second = far_ptr(second_far);
    EXPECT_EQ(PC_FIND_ATOM(m, 31), &second->rec[0]);
    EXPECT_EQ(PC_FIND_ATOM(m, 31)->x, 31.0f);

    ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, 1)), 1);
    EXPECT_EQ(h->n_atoms, 30);
    EXPECT_EQ(blocks(h->atoms), 1);
    EXPECT_EQ(far_ptr(second_far), nullptr);
    // Deletion closes the gap by moving the later records down one place, so the former atom 31 is
    // now atom 30 and a record pointer held across a deletion may refer to another atom.
    EXPECT_EQ(PC_FIND_ATOM(m, 30)->x, 31.0f);

    // Taking the last atom each time means that no other atom is renumbered on the way down.
    while (h->n_atoms > 0)
        ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, h->n_atoms)), 1);
    // The first block stays even when it is empty. Its records are then free, which type 0 marks,
    // and the next append starts again at number 1.
    EXPECT_EQ(blocks(h->atoms), 1);
    EXPECT_EQ(PC_FIND_ATOM(m, 1)->type, 0);
    float xyz[3] = {9.0f, 8.0f, 7.0f};
    EXPECT_EQ(PC_APPEND_ATOM(m, 2, xyz), 1);
}

// An atom's coordinates as a vector: copied out and back in, the rest of the record as
// it was.
TEST(Atoms, CoordinatesCopyOutAndInAsAVector)
{
    pctest::fresh_workspace();
    int16_t n = PC_MOL_CREATE();
    // These values are exact in binary floating point, so the copies can be compared with plain
    // equality.
    const float xyz[3] = {1.5f, -2.25f, 3.0f};
    ASSERT_EQ(PC_APPEND_ATOM(n, 1, xyz), 1);
    AtomRecord* a = PC_FIND_ATOM(n, 1);
    ASSERT_NE(a, nullptr);
    Vec3 v = pc_atom_coords(*a);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.25f);
    EXPECT_EQ(v.z, 3.0f);
    // Type and colour are noted first to show that writing the coordinates leaves the neighbouring
    // fields alone.
    int16_t type = a->type;
    int8_t color = a->color;
    pc_set_atom_coords(a, Vec3{-7.0f, 0.5f, 81.0f});
    EXPECT_EQ(a->x, -7.0f);
    EXPECT_EQ(a->y, 0.5f);
    EXPECT_EQ(a->z, 81.0f);
    EXPECT_EQ(a->type, type);
    EXPECT_EQ(a->color, color);
}

TEST(Bonds, ThirtyFirstBondGrowsTheChainAndDeletingReleasesIt)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(32);  // 31 bonds
    MolHeader* h = PC_MOL_FIND_HDR(m);
    EXPECT_EQ(h->n_bonds, 31);
    EXPECT_EQ(blocks(h->bonds), 2);
    ASSERT_EQ(PC_DELETE_BOND(h, PC_FIND_BOND(m, 2)), 1);
    EXPECT_EQ(blocks(h->bonds), 1);
    // In the chain, bond k starts at atom k. With bond 2 gone, each later bond moves down one
    // number, so bond 2 now starts at atom 3 and bond 30 at atom 31, while bond 1 is unchanged.
    EXPECT_EQ(PC_FIND_BOND(m, 2)->atom1, 3);
    EXPECT_EQ(PC_FIND_BOND(m, 30)->atom1, 31);
    EXPECT_EQ(PC_FIND_BOND(m, 1)->atom1, 1);
}

// Deleting atom 5 moves atoms 6-8 down to 5-7, and both ends of the remaining bonds have to
// follow. Bond {6, 7} becomes {5, 6}, {3, 8} becomes {3, 7} and {8, 2} becomes {7, 2}; ends below
// 5 keep their numbers.
TEST(Atoms, DeletingAnAtomRenumbersTheLaterAtomsAndTheirBonds)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(8, 1, false);
    // Bonds around atom 5, which its bonds leave first.
    int16_t pairs[][2] = {{1, 2}, {4, 5}, {5, 6}, {6, 7}, {3, 8}, {8, 2}};
    for (auto& p : pairs)
        PC_APPEND_BOND(m, kBondDouble, p[0], p[1]);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    // Bond 3 goes before bond 2, because deleting bond 2 first would turn bond 3 into bond 2.
    ASSERT_EQ(PC_DELETE_BOND(h, PC_FIND_BOND(m, 3)), 1);
    ASSERT_EQ(PC_DELETE_BOND(h, PC_FIND_BOND(m, 2)), 1);
    ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(m, 5)), 1);

    EXPECT_EQ(h->n_atoms, 7);
    for (int16_t k = 1; k <= 7; ++k)
        EXPECT_EQ(PC_FIND_ATOM(m, k)->x, float(k < 5 ? k : k + 1)) << k;
    // The record vacated at the end must be marked free again, not left as a copy of the last
    // atom.
    EXPECT_EQ(PC_FIND_ATOM(m, 8)->type, 0);
    int16_t expect[][2] = {{1, 2}, {5, 6}, {3, 7}, {7, 2}};
    ASSERT_EQ(h->n_bonds, 4);
    for (int16_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(PC_FIND_BOND(m, k)->atom1, expect[k - 1][0]);
        EXPECT_EQ(PC_FIND_BOND(m, k)->atom2, expect[k - 1][1]);
        EXPECT_EQ(PC_FIND_BOND(m, k)->type, kBondDouble);
    }
}

// A record may be deleted only through the molecule that holds it and only while it is in use.
// Each refusal returns 0 and leaves the count as it was.
TEST(Records, DeleteOfARecordNotInUseFails)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(3);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    AtomRecord* free_atom = PC_FIND_ATOM(m, 4);  // a free record of the block
    AtomRecord stranger{};
    EXPECT_EQ(PC_DELETE_ATOM(h, free_atom), 0);
    EXPECT_EQ(PC_DELETE_ATOM(h, &stranger), 0);
    EXPECT_EQ(PC_DELETE_ATOM(h, nullptr), 0);
    EXPECT_EQ(h->n_atoms, 3);
    BondRecord* bond = PC_FIND_BOND(m, 1);
    int16_t other = chain_molecule(3);
    // The other molecule has a bond 1 with the same atoms and type, so equal contents are not
    // enough: the record itself must belong to the given molecule.
    EXPECT_EQ(PC_DELETE_BOND(PC_MOL_FIND_HDR(other), bond), 0);
    EXPECT_EQ(h->n_bonds, 2);
}

// The two lookups have different limits. An atom number is good as far as the block chain reaches,
// free records included, while a bond number must not exceed n_bonds. A caller that needs an atom
// in use has to compare with n_atoms itself.
TEST(Records, FindByNumber)
{
    pctest::fresh_workspace();
    // The number -29 in the table is chosen for the block size: (-29 - 1) / 30 leaves remainder 0,
    // so a lookup going by the remainder alone would land on the first record.
    int16_t m = chain_molecule(5);  // atoms 1-5 in one block, bonds 1-4
    struct Case {
        bool atom;
        int16_t k;
        bool found;
        const char* text;
        const char* why;
    } cases[] = {
        {true, 5, true, "", "last atom"},
        {true, 6, true, "", "one past n_atoms: the free record of the block"},
        {true, 30, true, "", "last record of the first block"},
        {true, 31, false, "PC_FIND_ATOM> ATOMID = 31", "past the chain"},
        {true, 0, false, "PC_FIND_ATOM> ATOMID = 0", "before the first record"},
        {true, -29, false, "PC_FIND_ATOM> ATOMID = -29", "negative number"},
        {false, 4, true, "", "last bond"},
        {false, 5, false, "PC_FIND_BOND> BONDID = 5", "one past n_bonds"},
        {false, 0, false, "PC_FIND_BOND> BONDID = 0", "number 0"},
        {false, -1, false, "PC_FIND_BOND> BONDID = -1", "negative number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        utl_error_reset();
        // Both branches are cast to void* because the conditional needs one common type for the
        // atom and bond records.
        void* r = c.atom ? static_cast<void*>(PC_FIND_ATOM(m, c.k))
                         : static_cast<void*>(PC_FIND_BOND(m, c.k));
        EXPECT_EQ(r != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(UTL_ERROR_PENDING(), 0);
        } else {
            EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNullPtr}));
            EXPECT_EQ(trace(), std::vector<std::string>{c.text});
        }
    }
    utl_error_reset();
    EXPECT_EQ(PC_FIND_ATOM(m + 50, 1), nullptr);
    // With a missing molecule the lookup of the header fails first, and the outer routine adds its
    // own name at the end of the trace.
    EXPECT_EQ(trace().back(), "PC_FIND_ATOM");
    utl_error_reset();
    EXPECT_EQ(PC_FIND_BOND(m + 50, 1), nullptr);
    EXPECT_EQ(trace().back(), "PC_FIND_BOND");
}

// A nonzero colour in the molecule header wins over the colour of the atom type; with header
// colour 0 the type decides. The colour is fixed when the atom is appended, so later changes to
// the header leave atom 1 as it was.
TEST(Atoms, ColourComesFromTheMoleculeOrTheType)
{
    pctest::fresh_workspace();
    int16_t m = PC_MOL_CREATE();
    float xyz[3] = {1.5f, -2.25f, 3.0f};
    int16_t h_type = PC_ATYPE_ID("H");
    ASSERT_NE(h_type, 0);
    int8_t h_colour = find_atype(h_type)->color;
    // If the type's own colour were 3, the second atom could not show that the molecule's colour
    // was used.
    ASSERT_NE(h_colour, 3);

    ASSERT_EQ(PC_APPEND_ATOM(m, h_type, xyz), 1);
    PC_MOL_FIND_HDR(m)->color = 3;
    ASSERT_EQ(PC_APPEND_ATOM(m, h_type, xyz), 2);
    // The header colour is cleared so that the third atom's 0 can come only from the failed type
    // lookup.
    PC_MOL_FIND_HDR(m)->color = 0;
    // A type outside the table: the atom is kept with colour 0.
    ASSERT_EQ(PC_APPEND_ATOM(m, int16_t(pc_comm->n_atom_types + 1), xyz), 3);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    AtomRecord* a = PC_FIND_ATOM(m, 1);
    EXPECT_EQ(a->color, h_colour);
    EXPECT_EQ(a->type, h_type);
    EXPECT_EQ(a->x, 1.5f);
    EXPECT_EQ(a->y, -2.25f);
    EXPECT_EQ(a->z, 3.0f);
    EXPECT_EQ(PC_FIND_ATOM(m, 2)->color, 3);
    EXPECT_EQ(PC_FIND_ATOM(m, 3)->color, 0);
}

// Record numbers are int16, so a count of 32767 leaves no next number. The append must refuse
// before it writes a record or raises the count, and it reports this as lack of memory.
TEST(Records, AppendStopsAtTheLastNumber)
{
    pctest::fresh_workspace();
    int16_t m = chain_molecule(2);
    MolHeader* h = PC_MOL_FIND_HDR(m);
    float xyz[3] = {0, 0, 0};
    // Counts at the int16 limit (the records themselves are not needed to show it).
    h->n_atoms = INT16_MAX;
    h->n_bonds = INT16_MAX;
    EXPECT_EQ(PC_APPEND_ATOM(m, 1, xyz), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMemory}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_APPEND_ATOM"});
    utl_error_reset();
    EXPECT_EQ(PC_APPEND_BOND(m, kBondSingle, 1, 2), 0);
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_APPEND_BOND"});
    EXPECT_EQ(h->n_atoms, INT16_MAX);
    EXPECT_EQ(h->n_bonds, INT16_MAX);
    // The atom lookup follows the chain and not the count, so the free third record is still
    // reachable despite the false n_atoms.
    EXPECT_EQ(PC_FIND_ATOM(m, 3)->type, 0);  // nothing was written
}

TEST(Records, AppendToAMissingMoleculeFails)
{
    pctest::fresh_workspace();
    int16_t m = PC_MOL_CREATE();
    float xyz[3] = {0, 0, 0};
    EXPECT_EQ(PC_APPEND_ATOM(int16_t(m + 1), 1, xyz), 0);
    EXPECT_EQ(trace(), (std::vector<std::string>{"PC_FIND_MOLPTR> NMOLS = 1   K = 4",
                                                 "PC_MOL_FIND_HDR", "PC_APPEND_ATOM"}));
    utl_error_reset();
    EXPECT_EQ(PC_APPEND_BOND(int16_t(m + 1), 1, 1, 2), 0);
    EXPECT_EQ(trace().back(), "PC_APPEND_BOND");
    utl_error_reset();
    // A header without an atom chain also makes the append fail with the no-memory code, so that
    // code does not by itself mean that the numbers ran out.
    PC_MOL_FIND_HDR(m)->atoms = Far<AtomBlock>{0};
    EXPECT_EQ(PC_APPEND_ATOM(m, 1, xyz), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMemory}));
}

}  // namespace
