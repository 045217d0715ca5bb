// The force-field set-up on small molecules: term lists in their order, parameters from
// the tables with their wildcard, precedence and skip rules, and the set-ups refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "minsetup/setup.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/minsetup/helpers.h"
#include "tests/support/support.h"

using fftest::Atom;
using fftest::Tables;
using fftest::UseTables;

namespace {

// Two bonded carbons with three hydrogens each, staggered.
int16_t ethane_like(const char* centre = "C3", const char* end = "H")
{
    // Atoms 1 and 2 are the centres, 3 to 5 hang on atom 1 and 6 to 8 on atom 2. Bond 1 joins the
    // centres and bonds 2 to 7 lead to the ends. Partners are numbered from 1 here, while the
    // terms made by the set-up number atoms from 0, so atom 3 appears there as 2.
    return fftest::molecule({{centre, 0, 0, 0},     {centre, 0, 0, 1.54f}, {end, 1.03f, 0, -0.36f},
                             {end, -0.51f, -0.89f, -0.36f}, {end, -0.51f, 0.89f, -0.36f},
                             {end, -1.03f, 0, 1.9f},   {end, 0.51f, 0.89f, 1.9f},
                             {end, 0.51f, -0.89f, 1.9f}},
                            {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}});
}

// Copies n records out of a far block so the tests can index them freely. A count of zero or a
// block that does not resolve gives an empty vector, so a caller that indexes the result must know
// the count is large enough.
template <class T>
std::vector<T> items(Far<T> f, int n)
{
    const T* p = n > 0 ? far_array(f, uint32_t(n)) : nullptr;
    return p ? std::vector<T>(p, p + n) : std::vector<T>{};
}

// Returns -1 when there is no set at all, which keeps that apart from a set without members.
int vdw_pairs(const ForceFieldData* s)
{
    const UtlSet* set = far_ptr(s->vdw_pairs);
    return set ? UTL_SET_COUNT(set) : -1;
}

// The pair index is defined for the smaller atom first, hence the min and max. The cast to int16
// loses nothing up to 255 atoms, where the largest index is 255 × 256 / 2 - 1 = 32639.
bool vdw_pair(const ForceFieldData* s, int i, int j)
{
    const UtlSet* set = far_ptr(s->vdw_pairs);
    return UTL_SET_MEMBER(set, int16_t(ff_pair_index(std::min(i, j), std::max(i, j), s->n_atoms)));
}

// Bonds do not hold their parameters but an index into a shared list, where entry 0 holds the
// defaults. The list is asked for just param + 1 entries, enough to reach the one wanted. e counts
// bonds from 0, so bond id 1 is e = 0.
BondParam bond_param(const ForceFieldData* s, int e)
{
    BondTerm t = items(s->bonds, s->n_bonds)[size_t(e)];
    return far_array(s->bond_params, uint32_t(t.param + 1))[t.param];
}

// Every test starts from a fresh workspace. The table opener is global, so it is reset afterwards
// even when a test stops early at a failed assertion.
struct FfSetup : testing::Test {
    void SetUp() override { fftest::workspace(); }
    void TearDown() override { ff_set_table_opener(nullptr); }
};

TEST_F(FfSetup, EthaneLikeMoleculeGivesItsTermsInOrder)
{
    Tables tables = Tables::from_data();
    UseTables use(tables);
    int16_t m = ethane_like();
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr) << testing::PrintToString(fftest::row16());
    EXPECT_EQ(s->mol_id, m);
    EXPECT_EQ(s->n_atoms, 8);
    EXPECT_EQ(s->n_types, 3) << "C3, H and the wildcard";
    EXPECT_EQ(s->n_bonds, 7);
    // Each centre has four neighbours and so 4 × 3 / 2 = 6 angles, 12 in all. The torsions about
    // the central bond pair three ends with three ends, 9 in all.
    EXPECT_EQ(s->n_angles, 12);
    EXPECT_EQ(s->n_torsions, 9);
    EXPECT_EQ(s->n_oops, 0);
    EXPECT_TRUE(s->oops.null());
    // Eight atoms make 28 pairs; 7 are bonded and 12 are the outer atoms of an angle, which leaves
    // 9.
    EXPECT_EQ(vdw_pairs(s), 9) << "the H-H pairs three bonds apart";
    for (int i = 2; i < 5; ++i)
        for (int j = 5; j < 8; ++j)
            EXPECT_TRUE(vdw_pair(s, i, j)) << i << "," << j;

    // Bonds in bond id order; angles around each centre in neighbour order.
    std::vector<BondTerm> bonds = items(s->bonds, s->n_bonds);
    EXPECT_EQ(bonds[0].a, 0);
    EXPECT_EQ(bonds[0].b, 1);
    EXPECT_EQ(bonds[6].a, 1);
    EXPECT_EQ(bonds[6].b, 7);
    std::vector<AngleTerm> angles = items(s->angles, s->n_angles);
    // Each row reads outer atom, centre, outer atom. In the term the centre is field c and the
    // outer atoms are a and b, so the middle number is compared with c. For {2, 0, 3} that means
    // hydrogens 2 and 3 on carbon 0.
    std::vector<std::array<int, 3>> want = {{1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {2, 0, 3},
                                            {2, 0, 4}, {3, 0, 4}, {0, 1, 5}, {0, 1, 6}};
    for (size_t e = 0; e < want.size(); ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(angles[e].a, want[e][0]);
        EXPECT_EQ(angles[e].c, want[e][1]);
        EXPECT_EQ(angles[e].b, want[e][2]);
    }
    std::vector<TorsionTerm> torsions = items(s->torsions, s->n_torsions);
    EXPECT_EQ(torsions[0].a, 2);
    EXPECT_EQ(torsions[0].b, 0);
    EXPECT_EQ(torsions[0].c, 1);
    EXPECT_EQ(torsions[0].d, 5);
    for (const TorsionTerm& t : torsions) {
        EXPECT_EQ(t.n, 3);
        EXPECT_FLOAT_EQ(t.v, 0.2354f) << "H-C3-C3-H from the * C3 C3 * record";
    }
    EXPECT_FLOAT_EQ(bond_param(s, 0).r0, 1.514f);
    EXPECT_FLOAT_EQ(bond_param(s, 1).r0, 1.1094f);
    // Entry 3 is the first H-C3-H angle; entries 0 to 2 are C3-C3-H and take other parameters.
    EXPECT_FLOAT_EQ(angles[3].theta0, 109.47f);
    EXPECT_FLOAT_EQ(angles[3].k, 0.023f);
    EXPECT_TRUE(fftest::row16().empty()) << "no term left at defaults";
    EXPECT_EQ(ff_release(s), 1);
}

TEST_F(FfSetup, ThreeMemberedRingGivesAnglesButNoTorsion)
{
    UseTables use(Tables::from_data());
    // In a ring of three, the atoms at the two ends of a would-be torsion are the same atom. Four
    // distinct atoms cannot be found, so the list stays empty and its far pointer null.
    int16_t m = fftest::molecule({{"C3", 0, 0, 0}, {"C3", 1.5f, 0, 0}, {"C3", 0.75f, 1.3f, 0}},
                                 {{1, 2}, {2, 3}, {3, 1}});
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n_bonds, 3);
    EXPECT_EQ(s->n_angles, 3);
    EXPECT_EQ(s->n_torsions, 0);
    EXPECT_TRUE(s->torsions.null());
    EXPECT_EQ(vdw_pairs(s), 0) << "every pair bonded";
    ff_release(s);
}

TEST_F(FfSetup, OneAtomTypeGivesTwoTypesAndThreeWellDepths)
{
    UseTables use(Tables::from_data());
    ForceFieldData* s = ff_setup(fftest::chain(4, "C3"));
    ASSERT_NE(s, nullptr);
    // The wildcard counts as a type of its own after the types of the atoms, so one atom type
    // gives two. Well depths are kept per unordered type pair with the diagonal, 2 × 3 / 2 = 3.
    EXPECT_EQ(s->n_types, 2);
    const int16_t* map = far_array(s->type_atype, 2);
    EXPECT_EQ(map[0], PC_ATYPE_ID("C3"));
    EXPECT_EQ(map[1], PC_ATYPE_ID("*"));
    // This map runs the other way, from atom type id to the molecule's type index. Ids start at 1,
    // hence one more entry than there are types, and -1 marks a type no atom of the molecule has.
    const int16_t* back = far_array(s->atype_type, uint32_t(pc_comm->n_atom_types + 1));
    EXPECT_EQ(back[PC_ATYPE_ID("C3")], 0);
    EXPECT_EQ(back[PC_ATYPE_ID("H")], -1);
    EXPECT_NE(far_array(s->vdw_eps, 3), nullptr);
    ff_release(s);
}

// Each table's wildcard and precedence rules, on the ethane-like molecule with a trigonal
// variant for the out-of-plane table.
struct TableCase {
    // The name shown by SCOPED_TRACE when a check of this case fails.
    const char* reason;
    Tables tables;
    // Runs on the finished set-up, before it is released. The lambdas in the table capture
    // nothing, as they must to become a plain function pointer.
    void (*check)(const ForceFieldData* s);
};

TEST_F(FfSetup, WildcardAndPrecedenceOfEachTable)
{
    // The six strings of a case fill the bond, angle, torsion, out-of-plane, radius and well depth
    // tables in that order. An empty string is a table without records, which leaves its terms at
    // their defaults, not a missing table.
    const TableCase cases[] = {
        {"bond: the first record of a pair wins, then the wildcard pair",
         {"C3 C3 1.50 500\nC3 C3 9 9\n* * 1.11 222\n", "", "", "", "", ""},
         [](const ForceFieldData* s) {
             // Bond 0 joins the two carbons and matches all three records. Taking the first gives
             // 1.50 and 500; the second C3 C3 record would give 9 and the wildcard 222.
             EXPECT_FLOAT_EQ(bond_param(s, 0).r0, 1.50f);
             EXPECT_FLOAT_EQ(bond_param(s, 0).k, 500.0f);
             for (int e = 1; e < 7; ++e)
                 EXPECT_FLOAT_EQ(bond_param(s, e).k, 222.0f) << e;
             std::vector<BondTerm> b = items(s->bonds, s->n_bonds);
             // Parameters are stored per type pair and not per bond, so the six C3-H bonds refer
             // to the same entry.
             EXPECT_EQ(b[1].param, b[6].param) << "one entry for the C3-H pair";
         }},
        {"bond: a record with one wildcard matches every bond with that type",
         {"H * 1.2 250\n", "", "", "", "", ""},
         [](const ForceFieldData* s) {
             EXPECT_FLOAT_EQ(bond_param(s, 0).r0, 1.09f) << "C3-C3 keeps the defaults";
             // Index 0 is the entry with the defaults: H * needs at least one hydrogen, and the
             // C3-C3 bond has none.
             EXPECT_EQ(items(s->bonds, s->n_bonds)[0].param, 0);
             for (int e = 1; e < 7; ++e)
                 EXPECT_FLOAT_EQ(bond_param(s, e).r0, 1.2f) << e;
         }},
        {"angle: outer types in either order; first record wins",
         {"", "C3 C3 H 111 0.04\nH C3 C3 99 0.09\n* C3 * 107 0.05\n", "", "", "", ""},
         [](const ForceFieldData* s) {
             std::vector<AngleTerm> a = items(s->angles, s->n_angles);
             // The second record is the first one with its outer types swapped, so it names the
             // same angle and comes too late; 99 must not appear.
             EXPECT_FLOAT_EQ(a[0].theta0, 111.0f) << "C3-C3-H";
             EXPECT_FLOAT_EQ(a[3].theta0, 107.0f) << "H-C3-H from the wildcard";
             EXPECT_FLOAT_EQ(a[6].k, 0.04f);
         }},
        {"torsion: a record read backwards matches; n and V copied",
         {"", "", "H C3 C3 H 1.5 -2\n* C3 C3 * 7 3\n", "", "", ""},
         [](const ForceFieldData* s) {
             // Both records fit each H-C3-C3-H torsion and the earlier one wins. The record gives
             // V before n, and a negative n is kept with its sign.
             for (const TorsionTerm& t : items(s->torsions, s->n_torsions)) {
                 EXPECT_EQ(t.n, -2);
                 EXPECT_FLOAT_EQ(t.v, 1.5f);
             }
         }},
        {"radius named twice keeps the first; no wildcard in the vdW tables",
         {"", "", "", "", "H 1.4\nH 1.9\n* 2.5\n", "H H 0.05\nH H 0.9\nC3 H 0.07\nH C3 0.8\n"},
         [](const ForceFieldData* s) {
             // Three types, C3, H and the wildcard, make 3 × 4 / 2 = 6 well depths. The wildcard
             // comes last, so its radius is at index 2.
             const float* r = far_array(s->vdw_radius, uint32_t(s->n_types));
             const float* e = far_array(s->vdw_eps, 6);
             int16_t c = fftest::type_of(s, 0), h = fftest::type_of(s, 2);
             EXPECT_FLOAT_EQ(r[h], 1.4f);
             // In the radius table the * record fills only the wildcard's own entry. C3 has no
             // record, so it keeps the default 1.1 and does not fall back to 2.5.
             EXPECT_FLOAT_EQ(r[c], 1.1f) << "the wildcard's radius is its own";
             EXPECT_FLOAT_EQ(r[2], 2.5f);
             EXPECT_FLOAT_EQ(e[ff_pair_index(h, h, 3)], 0.05f);
             // H C3 0.8 names the same pair as C3 H 0.07 before it and is passed over.
             EXPECT_FLOAT_EQ(e[ff_pair_index(c, h, 3)], 0.07f) << "either order of a pair";
             // No record names C3 C3, so its depth stays at the default.
             EXPECT_FLOAT_EQ(e[ff_pair_index(c, c, 3)], 0.2f);
         }},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case builds its molecule in a fresh workspace, so nothing set up for one case can
        // reach the next.
        fftest::workspace();
        UseTables use(c.tables);
        ForceFieldData* s = ff_setup(ethane_like());
        ASSERT_NE(s, nullptr);
        c.check(s);
        ff_release(s);
    }
}

TEST_F(FfSetup, OutOfPlaneCentresAreTrigonalAtomsWithThreeActiveNeighbours)
{
    Tables t = Tables::empty();
    t.oop = "C2 55\n* 77\n";
    UseTables use(t);
    // C2 with three partners; CAR with three (one DU); C2 with four partners.
    int16_t m = fftest::molecule({{"C2", 0, 0, 0},      {"O2", 1.2f, 0, 0}, {"H", -0.5f, 0.9f, 0},
                                  {"H", -0.5f, -0.9f, 0}, {"CAR", 5, 0, 0},  {"H", 6, 0, 0},
                                  {"H", 4.5f, 0.9f, 0},   {"DU", 4.5f, -0.9f, 0},
                                  {"C2", 10, 0, 0},       {"H", 11, 0, 0},   {"H", 9, 1, 0},
                                  {"H", 9, -1, 0},        {"H", 10, 0, 1}},
                                 {{1, 2}, {1, 3}, {1, 4}, {5, 6}, {5, 7}, {5, 8},
                                  {9, 10}, {9, 11}, {9, 12}, {9, 13}});
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    // Only the first C2 qualifies. The bond of CAR to DU is not active and leaves it two
    // neighbours, and the last C2 has four.
    ASSERT_EQ(s->n_oops, 1);
    OopTerm o = items(s->oops, 1)[0];
    EXPECT_EQ(o.centre, 0);
    EXPECT_EQ(o.n1, 1);
    EXPECT_EQ(o.n2, 2);
    EXPECT_EQ(o.n3, 3);
    // C2 fits both records, and its own, standing first, gives 55 rather than 77.
    EXPECT_FLOAT_EQ(o.k, 55.0f);
    ff_release(s);
}

TEST_F(FfSetup, PseudoAtomsTakeATypeAndCoordinatesButNoTerm)
{
    UseTables use(Tables::from_data());
    int16_t m = fftest::molecule({{"C3", 0, 0, 0}, {"H", 1.09f, 0, 0}, {"DU", -1, 0, 0},
                                  {"~", 0, 1, 0}, {"*", 0, 0, 1}},
                                 {{1, 2}, {1, 3}, {1, 4}, {1, 5}});
    ForceFieldData* s = ff_setup(m);
    ASSERT_NE(s, nullptr);
    // The types are C3, H, DU, ~ and *. The * atom shares its type with the wildcard, which
    // therefore adds no sixth.
    EXPECT_EQ(s->n_types, 5);
    EXPECT_EQ(s->n_bonds, 1);
    EXPECT_EQ(s->n_angles, 0);
    // C3 and H are the only two active atoms, and their pair is bonded.
    EXPECT_EQ(vdw_pairs(s), 0);
    // Five atoms take 15 values, so indices 9 to 11 are the place of atom 4, the ~ atom.
    // Coordinates keep the molecule's own numbering, pseudo atoms included.
    const float* x = far_array(s->coords, 15);
    EXPECT_FLOAT_EQ(x[9], 0.0f);
    EXPECT_FLOAT_EQ(x[10], 1.0f) << "the ~ atom keeps its place";
    // Covers pairs among the pseudo atoms, pairs with C3 and H, and the diagonal, in both orders.
    for (int p = 2; p < 5; ++p)
        for (int q = 0; q < 5; ++q)
            EXPECT_FALSE(vdw_pair(s, p, q)) << p << "," << q;
    ff_release(s);
}

TEST_F(FfSetup, TableRecordsThatDoNotApply)
{
    struct Row {
        const char* reason;
        std::string bnd, tor;
        // Messages expected on row 16 in their order, without the closing line about defaults.
        std::vector<std::string> shown;
        float c3c3_r0, c3h_r0;
        int16_t torsion_n;
    };
    // Two outcomes are kept apart here. A record that can be read but not used, with an unknown
    // symbol or periodicity 0, is skipped and the following ones still apply. A number that cannot
    // be read ends the table: after 70000 the valid record with periodicity 2 is not reached, and
    // the torsions keep the default 3.
    const Row rows[] = {
        {"undefined symbols reported one by one, the record skipped",
         "QQ C3 9 9\nC3 ZZZZZ 9 9\nC3 C3 1.5 500\n", "",
         {"UNDEFINED ATOM TYPE IN BOND TABLE: QQ", "UNDEFINED ATOM TYPE IN BOND TABLE: ZZZZZ"},
         1.5f, 1.09f, 3},
        {"a misspelt number ends the table without a message",
         "C3 C3 1.5 500\nC3 H 1.O9 300\nH H 0.7 400\n", "", {}, 1.5f, 1.09f, 3},
        {"a type of the table that no atom has is passed over", "O3 C3 9 9\nC3 C3 1.5 500\n", "",
         {}, 1.5f, 1.09f, 3},
        {"periodicity 0 reported and skipped", "", "* C3 C3 * 1.0 0\n* C3 C3 * 1.0 2\n",
         {"INVALID PERIODICITY IN TORSION TABLE: 0"}, 1.09f, 1.09f, 2},
        {"a long symbol is cut, never overrun", std::string(300, 'C') + " H 9 9\n", "",
         {"UNDEFINED ATOM TYPE IN BOND TABLE: CCCCCCCCCCCCCCC"}, 1.09f, 1.09f, 3},
        {"a periodicity outside int16 ends the table", "", "* C3 C3 * 1.0 70000\n* C3 C3 * 1.0 2\n",
         {}, 1.09f, 1.09f, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        fftest::workspace();
        Tables t = Tables::empty();
        t.bnd = r.bnd;
        t.tor = r.tor;
        UseTables use(t);
        ForceFieldData* s = ff_setup(ethane_like());
        ASSERT_NE(s, nullptr);
        std::vector<std::string> shown = fftest::row16();
        ASSERT_FALSE(shown.empty()) << "the defaults line";
        // With the other tables empty some terms are always left at defaults, so the last line is
        // the count of them. It is dropped to compare only what the records themselves caused.
        shown.pop_back();
        EXPECT_EQ(shown, r.shown);
        // A reported record must not leave an error pending, since the set-up went on and
        // succeeded.
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
        EXPECT_FLOAT_EQ(bond_param(s, 0).r0, r.c3c3_r0);
        EXPECT_FLOAT_EQ(bond_param(s, 1).r0, r.c3h_r0);
        EXPECT_EQ(items(s->torsions, 9)[0].n, r.torsion_n);
        ff_release(s);
    }
}

// A number that is not a finite float ends its table as a misspelt one does: the record
// and every later one are not applied, nothing is shown, and no parameter is infinite or
// not a number. Every float field of every table, with each hostile spelling; "1.25" in
// the same place is the control that the record would have applied.
TEST_F(FfSetup, NonFiniteTableValuesEndTheTable)
{
    // Acetaldehyde-like: a trigonal C2 with O2 and H, bonded to a C3 with three H, so that
    // every table has terms to reach.
    auto molecule = [] {
        return fftest::molecule({{"C3", 0, 0, 0}, {"C2", 1.5f, 0, 0}, {"O2", 2.1f, 1.0f, 0},
                                 {"H", 2.1f, -0.9f, 0}, {"H", -0.4f, 1.0f, 0},
                                 {"H", -0.4f, -0.5f, 0.9f}, {"H", -0.4f, -0.5f, -0.9f}},
                                {{1, 2}, {2, 3}, {2, 4}, {1, 5}, {1, 6}, {1, 7}});
    };
    struct Field {
        // Names the table field in the failure trace.
        const char* where;
        // A pointer to member picks the table to fill, so one routine serves all six tables.
        std::string Tables::*table;
        const char* record;  // the value goes at {}
        const char* good;    // a record after it, which a hostile value keeps from applying
        // True when every term this table feeds still has its default. It must hold for a hostile
        // value and fail for the control.
        bool (*kept_defaults)(const ForceFieldData* s);
    };
    auto bonds_default = [](const ForceFieldData* s) {
        // Index 0 refers to the entry with the defaults, so the values themselves need no
        // comparing.
        for (const BondTerm& b : items(s->bonds, s->n_bonds))
            if (b.param != 0)
                return false;
        return true;
    };
    auto angles_default = [](const ForceFieldData* s) {
        for (const AngleTerm& a : items(s->angles, s->n_angles))
            if (a.theta0 != kFfThetaDefault || a.k != kFfAngleKDefault)
                return false;
        return true;
    };
    auto torsions_default = [](const ForceFieldData* s) {
        for (const TorsionTerm& t : items(s->torsions, s->n_torsions))
            if (t.n != kFfTorsionNDefault || t.v != kFfTorsionVDefault)
                return false;
        return true;
    };
    auto oops_default = [](const ForceFieldData* s) {
        for (const OopTerm& o : items(s->oops, s->n_oops))
            if (o.k != kFfOopDefault)
                return false;
        // The count is part of the test: with no out-of-plane centre the loop would find nothing
        // wrong and prove nothing.
        return s->n_oops == 1;
    };
    auto radii_default = [](const ForceFieldData* s) {
        for (float r : items(s->vdw_radius, s->n_types))
            if (r != kFfRadiusDefault)
                return false;
        return true;
    };
    auto depths_default = [](const ForceFieldData* s) {
        // One depth for each unordered pair of types, the diagonal and the wildcard included.
        for (float e : items(s->vdw_eps, s->n_types * (s->n_types + 1) / 2))
            if (e != kFfEpsDefault)
                return false;
        return true;
    };
    // The second record of each row would change the same terms by itself. If reading went on
    // after the hostile value, the defaults would be gone and the check would notice.
    const Field fields[] = {
        {"bond r0", &Tables::bnd, "* * {} 300\n", "* * 1.5 300\n", bonds_default},
        {"bond K", &Tables::bnd, "* * 1.5 {}\n", "* * 1.5 300\n", bonds_default},
        {"angle theta0", &Tables::ang, "* * * {} 0.05\n", "* * * 110 0.05\n", angles_default},
        {"angle K", &Tables::ang, "* * * 110 {}\n", "* * * 110 0.05\n", angles_default},
        {"torsion V", &Tables::tor, "* * * * {} 2\n", "* * * * 1.0 2\n", torsions_default},
        {"out-of-plane K", &Tables::oop, "* {}\n", "* 500\n", oops_default},
        {"radius", &Tables::vdwr, "C3 {}\n", "C3 1.9\n", radii_default},
        {"well depth", &Tables::vdwe, "C3 H {}\n", "C3 H 0.05\n", depths_default},
    };
    // Several spellings of nan and infinity that C number parsing accepts, then finite numbers too
    // large for a float. 1e39 and 2 to the power 200 fit a double but exceed the float maximum of
    // about 3.4e38, so a test made on the double alone would let them through.
    const char* hostile[] = {"nan", "NAN", "-nan", "nan(1)", "inf", "-Inf", "infinity",
                             "1e39", "-1e39", "0x1p200"};
    // Runs one value in one field. A fatal assertion inside the lambda ends only this run, and the
    // remaining combinations are still tried.
    auto run = [&](const Field& f, const std::string& value, bool expect_defaults) {
        SCOPED_TRACE(std::string(f.where) + " = " + value);
        fftest::workspace();
        Tables t = Tables::empty();
        std::string record = f.record;
        // Puts the value in place of the two characters {}. The record that follows is added after
        // this, untouched.
        record.replace(record.find("{}"), 2, value);
        t.*f.table = record + f.good;
        UseTables use(t);
        ForceFieldData* s = ff_setup(molecule());
        ASSERT_NE(s, nullptr);
        std::vector<std::string> shown = fftest::row16();
        // One line and no more means that the unreadable number was passed over without a message
        // of its own.
        ASSERT_EQ(shown.size(), 1u) << "only the defaults line";
        EXPECT_EQ(shown[0].rfind("TERMS LEFT AT DEFAULTS: ", 0), 0u) << shown[0];
        EXPECT_EQ(f.kept_defaults(s), expect_defaults);
        for (const BondParam& p : items(s->bond_params, 2))
            EXPECT_TRUE(std::isfinite(p.r0) && std::isfinite(p.k));
        for (float r : items(s->vdw_radius, s->n_types))
            EXPECT_TRUE(std::isfinite(r));
        ff_release(s);
    };
    for (const Field& f : fields) {
        for (const char* v : hostile)
            run(f, v, true);
        run(f, "1.25", false);
    }
}

TEST_F(FfSetup, TermsLeftAtDefaultsAreCountedOnRow16)
{
    Tables t = Tables::from_data();
    t.tor = "";
    // Only C3-C3 has a depth here. H-H is missing too, and the line counts it once although nine
    // atom pairs use it. C3-H has none either but is not counted, as every C3-H pair in this
    // molecule is bonded or shares an angle.
    t.vdwe = "C3 C3 0.1\n";
    UseTables use(t);
    ForceFieldData* s = ff_setup(ethane_like());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fftest::row16(), std::vector<std::string>{
        "TERMS LEFT AT DEFAULTS: 10 (BOND 0 ANGLE 0 TORSION 9 OOP 0 VDW 1)"})
        << "nine torsions and the H-H well depth";
    // The same counts can be read back by class, without taking the text on row 16 apart.
    FfDefaults d = ff_last_defaults();
    EXPECT_EQ(d.torsions, 9);
    ff_release(s);
}

// Set-ups that fail: the message on row 16, no structure, every block released.
TEST_F(FfSetup, RefusedSetUps)
{
    struct Row {
        const char* reason;
        // Makes the molecule after the workspace is fresh, and damages it where the case asks for
        // that. It returns the id to set up, which need not exist.
        int16_t (*build)();
        // The Tables field to mark as missing, or null to keep all tables.
        const char* table_missing;
        std::string shown;
    };
    const Row rows[] = {
        {"more than 255 atoms", [] { return fftest::chain(256, "H"); }, nullptr,
         "MOLECULE 1 HAS 256 ATOMS: AT MOST 255 CAN BE SET UP"},
        {"a bond naming an atom outside the molecule",
         [] {
             int16_t m = ethane_like();
             // Bond 3 joins atoms 1 and 4 of the eight. Writing 9 straight into the record goes
             // one past the last atom.
             PC_FIND_BOND(m, 3)->atom2 = 9;
             return m;
         },
         nullptr, "BOND 3 NAMES ATOM 9 OUTSIDE 1 .. 8"},
        {"an atom with eleven active bonds",
         [] {
             std::vector<Atom> atoms = {{"C3", 0, 0, 0}};
             std::vector<std::array<int, 2>> bonds;
             // Partners are atoms 2 to 12, all bonded to atom 1: eleven bonds, one more than the
             // limit of ten.
             for (int k = 0; k < 11; ++k) {
                 atoms.push_back({"H", float(k), 1, 0});
                 bonds.push_back({1, k + 2});
             }
             return fftest::molecule(atoms, bonds);
         },
         nullptr, "ATOM 1 HAS MORE THAN 10 ACTIVE BONDS"},
        {"an atom type outside the table",
         [] {
             int16_t m = ethane_like();
             PC_FIND_ATOM(m, 4)->type = 99;
             return m;
         },
         nullptr, "ATOM 4 HAS AN ATOM TYPE OUTSIDE THE TABLE: 99"},
        {"bond table missing", [] { return ethane_like(); }, "bnd", "error reading MINBND.TAB"},
        {"angle table missing", [] { return ethane_like(); }, "ang", "error reading MINANG.TAB"},
        {"torsion table missing", [] { return ethane_like(); }, "tor", "error reading MINTOR.TAB"},
        {"radius table missing", [] { return ethane_like(); }, "vdwr", "error reading MINVDWR.TAB"},
        {"depth table missing", [] { return ethane_like(); }, "vdwe", "error reading MINVDWE.TAB"},
        {"no such molecule", [] { return int16_t(42); }, nullptr, "invalid molecule 42 (setup)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        fftest::workspace();
        Tables t = Tables::from_data();
        if (r.table_missing) {
            std::string name = r.table_missing;
            // Any name not matched above falls through to the depth table. The out-of-plane table
            // is not among the cases because this molecule has no trigonal centre and never needs
            // it; it has its own test.
            std::string* field = name == "bnd"    ? &t.bnd
                                 : name == "ang"  ? &t.ang
                                 : name == "tor"  ? &t.tor
                                 : name == "vdwr" ? &t.vdwr
                                                  : &t.vdwe;
            *field = Tables::kMissing;
        }
        UseTables use(t);
        int16_t m = r.build();
        // Marked after the molecule is built, so that the blocks belonging to the molecule itself
        // are not counted as part of the set-up.
        size_t log_before = host::log_lines().size();
        EXPECT_EQ(ff_setup(m), nullptr);
        std::vector<std::string> shown = fftest::row16();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), r.shown);
        // Every block obtained during the set-up is released again, each once.
        int allocs = 0, releases = 0;
        const std::vector<std::string>& log = host::log_lines();
        for (size_t k = log_before; k < log.size(); ++k) {
            // The prefix 2 alloc also takes in the cleared form of request 2. A release counts
            // only when it reports 1, so releasing a block in vain cannot balance the sum.
            allocs += log[k].rfind("1 alloc", 0) == 0 || log[k].rfind("2 alloc", 0) == 0;
            releases += log[k].rfind("3 release", 0) == 0 && log[k].find("-> 1") != std::string::npos;
        }
        EXPECT_EQ(allocs, releases);
    }
}

// Where each table was opened: its name and the number of request log lines before it.
FfTableOpener g_tables_opener = nullptr;
// Filled by open_noted. It is global because the opener is a plain function pointer and can carry
// no state.
std::vector<std::pair<std::string, size_t>> g_opened;
// Stands between the set-up and the opener that was in place before. It notes how long the request
// log is and passes the call on, so requests can later be sorted by the table they came after.
// g_tables_opener must be set before a table is opened.
FILE* open_noted(const char* name)
{
    g_opened.push_back({name, host::log_lines().size()});
    return g_tables_opener(name);
}

// Returns the block as written after the arrow of an allocation line, in the form a release line
// uses. The line must contain the arrow.
std::string block_of(const std::string& alloc_line)
{
    return alloc_line.substr(alloc_line.find("-> ") + 3);
}

// The set-up's host memory requests in order: the structure and its five class energies
// and the neighbour table with request 1 (request 2 only for blocks beyond int16 bytes);
// the radius set released before MINVDWE.TAB opens, the depth set after it.
TEST_F(FfSetup, RequestsOfTheSetUpInTheirOrder)
{
    UseTables use(Tables::from_data());
    int16_t m = ethane_like();
    // A hole of 20 dirty bytes before a block that stays: the class energies take its
    // place (the structure does not fit it), and must still start at zero.
    Far<float> dirty = host_new<float>(kTermClasses);
    Far<char> after = host_new<char>(8);
    float* d = far_array(dirty, kTermClasses);
    ASSERT_NE(d, nullptr);
    // Without these values a block that happened to be zero already would hide a missing clear.
    for (int k = 0; k < kTermClasses; ++k)
        d[k] = 7.0f;
    host_delete(dirty);

    g_opened.clear();
    // The setter returns the opener it replaces, which open_noted needs to reach the tables. No
    // table is opened between the two steps.
    g_tables_opener = ff_set_table_opener(open_noted);
    size_t at = host::log_lines().size();
    ForceFieldData* s = ff_setup(m);
    // Put back before the first assertion, so that an early return does not leave the noting
    // opener in place.
    ff_set_table_opener(g_tables_opener);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string>& all = host::log_lines();
    std::vector<std::string> log(all.begin() + long(at), all.end());
    // Guards the indexing below; a shorter log would make the checks read past its end.
    ASSERT_GE(log.size(), 8u);

    EXPECT_EQ(log[0].rfind("1 alloc bytes=70 -> ", 0), 0u) << log[0];
    // Five class energies of four bytes each.
    EXPECT_EQ(log[1].rfind("1 alloc bytes=20 -> ", 0), 0u) << log[1];
    uint32_t energies_at = s->term_energy.off;  // a copy: the record is packed
    EXPECT_EQ(energies_at, dirty.off) << "the dirty block is reused";
    const float* energies = far_array(s->term_energy, kTermClasses);
    for (int k = 0; k < kTermClasses; ++k)
        EXPECT_EQ(energies[k], 0.0f) << "class " << k;
    for (const std::string& l : log)
        EXPECT_NE(l.rfind("2 ", 0), 0u) << "no request 2 for blocks of int16 bytes: " << l;

    // The neighbour table: 8 records of 22 bytes, released as the last request.
    auto table = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("1 alloc bytes=176 -> ", 0) == 0;
    });
    if (table == log.end())
        ADD_FAILURE() << "no request 1 for the neighbour table";
    else
        EXPECT_EQ(log.back(), "3 release block=" + block_of(*table) + " -> 1");

    // No trigonal centre: MINOOP.TAB is not opened; the radius and depth tables come last.
    ASSERT_EQ(g_opened.size(), 5u);
    EXPECT_EQ(g_opened[3].first, "MINVDWR.TAB");
    EXPECT_EQ(g_opened[4].first, "MINVDWE.TAB");
    // From MINVDWR.TAB to MINVDWE.TAB: the set of types given a radius, made and released.
    std::vector<std::string> radii(all.begin() + long(g_opened[3].second),
                                   all.begin() + long(g_opened[4].second));
    ASSERT_EQ(radii.size(), 2u);
    EXPECT_EQ(radii[0].rfind("1 alloc bytes=4 -> ", 0), 0u) << radii[0];
    EXPECT_EQ(radii[1], "3 release block=" + block_of(radii[0]) + " -> 1");
    // From MINVDWE.TAB on: the set of type pairs still open, then the neighbour table.
    std::vector<std::string> depths(all.begin() + long(g_opened[4].second), all.end());
    // Three requests remain: the pair set is obtained, then released, then the neighbour table
    // goes.
    ASSERT_EQ(depths.size(), 3u);
    EXPECT_EQ(depths[0].rfind("1 alloc bytes=4 -> ", 0), 0u) << depths[0];
    EXPECT_EQ(depths[1], "3 release block=" + block_of(depths[0]) + " -> 1");
    ff_release(s);
    host_delete(after);
}

TEST_F(FfSetup, OutOfPlaneTableMissing)
{
    Tables t = Tables::from_data();
    t.oop = Tables::kMissing;
    UseTables use(t);
    // The missing table is no obstacle here, because the set-up opens it only when there is a
    // centre to look up.
    ForceFieldData* ethane = ff_setup(ethane_like());
    EXPECT_NE(ethane, nullptr) << "no trigonal centre: the table is not needed";
    ff_release(ethane);
    fftest::row16();
    // C2 with three active neighbours is such a centre, so now the same missing table refuses the
    // set-up.
    ForceFieldData* s = ff_setup(fftest::molecule({{"C2", 0, 0, 0}, {"O2", 1.2f, 0, 0},
                                                   {"H", -0.5f, 0.9f, 0}, {"H", -0.5f, -0.9f, 0}},
                                                  {{1, 2}, {1, 3}, {1, 4}}));
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(fftest::row16().back(), "error reading MINOOP.TAB");
}

// The pair index in 32 bits: with 220 atoms every non-bonded pair keeps its term (in 16
// bits the index overflows from 182 atoms on and thousands of pairs are lost).
TEST_F(FfSetup, LargeMoleculesKeepEveryNonBondedPair)
{
    UseTables use(Tables::from_data());
    for (int n : {220, 255}) {
        SCOPED_TRACE(n);
        ForceFieldData* s = ff_setup(fftest::chain(n, "C3"));
        ASSERT_NE(s, nullptr);
        // All pairs less the n - 1 bonded ones and the n - 2 outer pairs of angles. For 220 atoms
        // that is 24090 - 219 - 218 = 23653.
        EXPECT_EQ(vdw_pairs(s), n * (n - 1) / 2 - (n - 1) - (n - 2));
        int missing = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 3; j < n; ++j)
                missing += !vdw_pair(s, i, j);
        EXPECT_EQ(missing, 0);
        // The highest pair a chain can have: the first atom of a later row has no partner three
        // places on.
        EXPECT_TRUE(vdw_pair(s, n - 4, n - 1)) << "the last pair index";
        ff_release(s);
    }
}

TEST(FfPairIndex, NumbersThePairsWithTheDiagonal)
{
    // The values follow ((2n - i - 1) × i) / 2 + j for i not above j. For (200, 210, 220) that is
    // 239 × 200 = 47800, halved to 23900, plus 210 = 24110. The result fits int16 but the product
    // does not, so the calculation needs 32 bits.
    EXPECT_EQ(ff_pair_index(0, 0, 3), 0);
    EXPECT_EQ(ff_pair_index(0, 2, 3), 2);
    EXPECT_EQ(ff_pair_index(1, 1, 3), 3);
    EXPECT_EQ(ff_pair_index(2, 2, 3), 5);
    EXPECT_EQ(ff_pair_index(254, 254, 255), 255 * 256 / 2 - 1);
    EXPECT_EQ(ff_pair_index(200, 210, 220), 24110) << "(440 - 201) * 200 overflows int16";
}

}  // namespace

namespace {

// The default tables reach every term that molecules of the suite's atom types can have:
// every bond, every angle at an atom whose geometry has two positions or more, every
// torsion about a bond of two such atoms, every trigonal out-of-plane centre, and every
// van der Waals type and type pair. Molecules of many small fragments, 85 at a time.
struct Fragment {
    std::vector<std::string> types;  // a chain, or a centre and its partners
    bool star;                       // the first atom bonded to all others
};

// Packs fragments into molecules of at most 255 atoms, the limit of the set-up, and requires each
// molecule to have no term at its defaults. The fragments used here have three or four atoms, so
// every pass takes at least one and the outer loop ends. Three-atom fragments fill a molecule
// exactly, 85 × 3 = 255.
void set_up_fragments(const std::vector<Fragment>& all)
{
    for (size_t start = 0; start < all.size();) {
        std::vector<Atom> atoms;
        std::vector<std::array<int, 2>> bonds;
        std::vector<std::string> names;  // kept alive for the Atom pointers
        // The atoms hold pointers into these strings. At most 255 names are added, so the vector
        // never grows and the strings never move.
        names.reserve(256);
        size_t k = start;
        for (; k < all.size() && atoms.size() + all[k].types.size() <= 255; ++k) {
            int first = int(atoms.size()) + 1;
            for (size_t a = 0; a < all[k].types.size(); ++a) {
                names.push_back(all[k].types[a]);
                // Fragments stand 20 apart along x, and the atoms of one are 1.4 apart along y.
                atoms.push_back({names.back().c_str(), 20.0f * float(k - start), 1.4f * float(a), 0});
                if (a > 0)
                    bonds.push_back({all[k].star ? first : first + int(a) - 1, first + int(a)});
            }
        }
        start = k;
        fftest::workspace();
        ForceFieldData* s = ff_setup(fftest::molecule(atoms, bonds));
        ASSERT_NE(s, nullptr);
        FfDefaults d = ff_last_defaults();
        EXPECT_EQ(d.bonds + d.angles + d.torsions + d.oops + d.vdw, 0)
            << testing::PrintToString(fftest::row16()) << " with the fragments up to " << k;
        ff_release(s);
    }
}

TEST(FfTables, ReachEveryTermOfTheAtomTypes)
{
    fftest::workspace();
    UseTables use(Tables::from_data());
    std::vector<std::string> active, centres, trigonal;
    // Atom type ids start at 1, so the last one equals the count.
    for (int16_t k = 1; k <= pc_comm->n_atom_types; ++k) {
        AtomTypeRecord* t = find_atype(k);
        std::string name(t->name);
        if (name == "~" || name == "DU" || name == "*")
            continue;
        active.push_back(name);
        GeomDescriptor* g = PC_GTAB_FIND_DESCRIPTOR(t->geom_type);
        ASSERT_NE(g, nullptr) << name;
        // Only an atom with room for two neighbours can be the centre of an angle or an inner atom
        // of a torsion.
        if (g->n_positions >= 2)
            centres.push_back(name);
        if (std::string(g->symbol) == "TG" || std::string(g->symbol) == "TG2")
            trigonal.push_back(name);
    }
    // Catches a change in the atom type table that would make the loops below cover fewer types
    // without anyone noticing.
    EXPECT_EQ(active.size(), 24u);
    std::vector<Fragment> all;
    for (const std::string& b : centres)
        for (size_t a = 0; a < active.size(); ++a)
            for (size_t c = a; c < active.size(); ++c)
                all.push_back({{active[a], b, active[c]}, false});
    // Covers each unordered pair of centres as the inner bond of a torsion, with hydrogen as both
    // end atoms.
    for (size_t b = 0; b < centres.size(); ++b)
        for (size_t c = b; c < centres.size(); ++c)
            all.push_back({{"H", centres[b], centres[c], "H"}, false});
    for (const std::string& t : trigonal)
        all.push_back({{t, "H", "H", "H"}, true});
    set_up_fragments(all);
}

}  // namespace

namespace {

// Every atom bonded to its five nearest on either side around a ring of n atoms: ten
// active bonds each, so the torsion list grows past what request 1 or int16 can hold.
int16_t ring_of_tens(int n)
{
    // Each atom adds only the five bonds to the atoms after it; the other five come from the atoms
    // before it, so no bond is listed twice as long as n is at least 11. The remainder closes the
    // ring: for n = 40 and i = 39, k = 1 gives atom 1. Ten bonds is the most the set-up accepts.
    std::vector<Atom> atoms;
    std::vector<std::array<int, 2>> bonds;
    for (int i = 0; i < n; ++i) {
        float a = 6.2832f * float(i) / float(n);
        atoms.push_back({"C3", 10.0f * std::cos(a), 10.0f * std::sin(a), 0.1f * float(i)});
        for (int k = 1; k <= 5; ++k)
            bonds.push_back({i + 1, (i + k) % n + 1});
    }
    return fftest::molecule(atoms, bonds);
}

TEST_F(FfSetup, LargeTermListsComeFromRequestTwo)
{
    UseTables use(Tables::from_data());
    size_t at = host::log_lines().size();
    ForceFieldData* s = ff_setup(ring_of_tens(40));
    ASSERT_NE(s, nullptr);
    // Makes sure the case is the intended one. At 14 bytes a term, 2341 torsions are enough to
    // pass 32767 bytes.
    ASSERT_GT(int(s->n_torsions) * int(sizeof(TorsionTerm)), INT16_MAX);
    std::string want = "2 alloc_cleared count=" + std::to_string(s->n_torsions) + " size=14";
    int found = 0;
    for (size_t k = at; k < host::log_lines().size(); ++k)
        found += host::log_lines()[k].rfind(want, 0) == 0;
    EXPECT_EQ(found, 1) << want;
    EXPECT_NE(far_array(s->torsions, uint32_t(s->n_torsions)), nullptr);
    ff_release(s);

    fftest::row16();
    // 255 atoms with ten bonds each stay within both of those limits, so the torsions alone cause
    // the refusal. There are 1275 bonds, each with up to 9 × 9 combinations of end atoms.
    EXPECT_EQ(ff_setup(ring_of_tens(255)), nullptr) << "more torsions than int16 counts";
    std::vector<std::string> shown = fftest::row16();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().rfind("TOO MANY TORSIONS: ", 0), 0u) << shown.back();
}

}  // namespace
