// Appends and lookups through the chains the library remembers between calls: after every
// kind of change (other molecules, deletes, released and reused memory, a workspace read
// back, links changed behind the library's back) they give what a walk from the head of
// the chain gives, record for record.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/mol/helpers.h"
#include "tests/support/support.h"

using moltest::trace;

namespace {

// Record k (from 1) of a chain, walked by hand from its head; nullptr past its end.
template <class Block>
auto walked(Far<Block> first, int k) -> decltype(&far_ptr(first)->rec[0])
{
    Block* b = far_ptr(first);
    for (int links = (k - 1) / kRecordsPerBlock; b && links > 0; --links)
        b = far_ptr(b->next);
    return b ? &b->rec[(k - 1) % kRecordsPerBlock] : nullptr;
}

template <class Block>
int chain_blocks(Far<Block> first)
{
    int n = 0;
    for (Block* b = far_ptr(first); b; b = far_ptr(b->next))
        ++n;
    return n;
}

// The x coordinates a scenario expects of each molecule's atoms 1, 2, ...; bond k of a
// molecule joins atoms k and k + 1 (or atom 1 to itself for its first bond).
using Expected = std::map<int16_t, std::vector<float>>;

void add_atom(Expected& e, int16_t m, float x, int16_t type = 1)
{
    const float xyz[3] = {x, 0.0f, 0.0f};
    ASSERT_EQ(PC_APPEND_ATOM(m, type, xyz), int16_t(e[m].size() + 1));
    e[m].push_back(x);
}

void add_atoms(Expected& e, int16_t m, int n, float from)
{
    for (int k = 0; k < n; ++k)
        add_atom(e, m, from + float(k));
}

void add_bonds(int16_t m, int n)
{
    MolHeader* h = PC_MOL_FIND_HDR(m);
    ASSERT_NE(h, nullptr);
    for (int k = 0; k < n; ++k) {
        int16_t a = int16_t(h->n_bonds + 1);
        ASSERT_EQ(PC_APPEND_BOND(m, kBondSingle, a, int16_t(a + 1)), a);
    }
}

// Every molecule of `e`: its atoms hold the expected coordinates, and every lookup of an
// atom or bond agrees with a walk from the head (a record past n_atoms in the last block
// included, the first number past the chain giving nullptr).
void check(const Expected& e)
{
    for (const auto& [m, xs] : e) {
        SCOPED_TRACE("molecule " + std::to_string(m));
        MolHeader* h = PC_MOL_FIND_HDR(m);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->n_atoms, int16_t(xs.size()));
        for (size_t k = 1; k <= xs.size(); ++k)
            EXPECT_EQ(walked(h->atoms, int(k))->x, xs[k - 1]) << "atom " << k;
        int records = chain_blocks(h->atoms) * kRecordsPerBlock;
        for (int k = 1; k <= records + 1; ++k) {
            utl_error_reset();
            EXPECT_EQ(PC_FIND_ATOM(m, int16_t(k)), walked(h->atoms, k)) << "atom " << k;
        }
        for (int k = 1; k <= h->n_bonds; ++k) {
            BondRecord* b = PC_FIND_BOND(m, int16_t(k));
            ASSERT_EQ(b, walked(h->bonds, k)) << "bond " << k;
            EXPECT_EQ(b->atom1, k);
        }
    }
    utl_error_reset();
}

TEST(RememberedChains, AppendsAndLookupsAgreeWithAWalkAfterEveryChange)
{
    const std::string saved = ::testing::TempDir() + "chains_saved.pcw";
    struct Scenario {
        const char* why;
        std::function<void(Expected&)> run;
    } scenarios[] = {
        {"two molecules filled in turn, atoms and bonds",
         [](Expected& e) {
             int16_t a = PC_MOL_CREATE(), b = PC_MOL_CREATE();
             for (int k = 0; k < 70; ++k) {
                 add_atom(e, a, float(k));
                 add_atom(e, b, float(1000 + k));
                 if (k > 0) {
                     add_bonds(a, 1);
                     add_bonds(b, 1);
                 }
             }
         }},
        {"a molecule deleted and another made in the memory it left",
         [](Expected& e) {
             int16_t a = PC_MOL_CREATE();
             add_atoms(e, a, 61, 0.0f);
             add_bonds(a, 60);
             ASSERT_NE(PC_FIND_ATOM(a, 61), nullptr);
             ASSERT_EQ(PC_MOL_DELETE(a), 1);
             e.erase(a);
             int16_t c = PC_MOL_CREATE();
             add_atoms(e, c, 40, 500.0f);
             add_bonds(c, 39);
         }},
        {"the last block released by a delete, then appended to again",
         [](Expected& e) {
             int16_t a = PC_MOL_CREATE();
             add_atoms(e, a, 31, 0.0f);
             MolHeader* h = PC_MOL_FIND_HDR(a);
             ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(a, 1)), 1);
             e[a].erase(e[a].begin());
             add_atoms(e, a, 2, 100.0f);
         }},
        {"deletes in the middle free the last records, which the next appends take",
         [](Expected& e) {
             int16_t a = PC_MOL_CREATE();
             add_atoms(e, a, 45, 0.0f);
             MolHeader* h = PC_MOL_FIND_HDR(a);
             ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(a, 20)), 1);
             ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(a, 10)), 1);
             e[a].erase(e[a].begin() + 19);
             e[a].erase(e[a].begin() + 9);
             add_atoms(e, a, 20, 200.0f);
         }},
        {"an atom appended with type 0 leaves its record free for the next append",
         [](Expected& e) {
             int16_t a = PC_MOL_CREATE();
             add_atoms(e, a, 29, 0.0f);
             add_atom(e, a, 50.0f, 0);  // record 30, still free
             const float xyz[3] = {60.0f, 0.0f, 0.0f};
             // Atom 31 by count, written over record 30: the first free record.
             ASSERT_EQ(PC_APPEND_ATOM(a, 1, xyz), 31);
             e[a].back() = 60.0f;
             EXPECT_EQ(chain_blocks(PC_MOL_FIND_HDR(a)->atoms), 1);
             EXPECT_EQ(PC_FIND_ATOM(a, 30)->x, 60.0f);
             PC_MOL_FIND_HDR(a)->n_atoms = 30;  // the count as the records are
         }},
        {"the workspace saved, grown, and read back as it was saved",
         [&saved](Expected& e) {
             int16_t a = PC_MOL_CREATE();
             add_atoms(e, a, 20, 0.0f);
             std::string error;
             ASSERT_TRUE(host::save(saved, &error)) << error;
             std::vector<float> then = e[a];
             add_atoms(e, a, 70, 20.0f);  // three blocks remembered
             pctest::attach_workspace(saved);
             e[a] = then;
             utl_error_reset();
             EXPECT_EQ(PC_FIND_ATOM(a, 31), nullptr);
             EXPECT_EQ(trace(), std::vector<std::string>{"PC_FIND_ATOM> ATOMID = 31"});
             add_atoms(e, a, 15, 300.0f);
         }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.why);
        pctest::fresh_workspace();
        Expected e;
        s.run(e);
        check(e);
    }
}

// Links changed in memory after the chain was remembered: the lookups and appends find
// what a walk finds, and refuse what a walk refuses.
TEST(RememberedChains, LinksChangedBehindTheLibraryAreFoundByAWalk)
{
    const float xyz[3] = {1.0f, 2.0f, 3.0f};
    {
        SCOPED_TRACE("the first link cut: the chain ends after its first block");
        pctest::fresh_workspace();
        int16_t m = moltest::chain_molecule(60, 1, false);
        MolHeader* h = PC_MOL_FIND_HDR(m);
        ASSERT_NE(PC_FIND_ATOM(m, 45), nullptr);
        far_ptr(h->atoms)->next = Far<AtomBlock>{0};
        utl_error_reset();
        EXPECT_EQ(PC_FIND_ATOM(m, 45), nullptr);
        EXPECT_EQ(trace(), std::vector<std::string>{"PC_FIND_ATOM> ATOMID = 45"});
    }
    {
        SCOPED_TRACE("the last block linked back to the first: nothing is appended");
        pctest::fresh_workspace();
        int16_t m = moltest::chain_molecule(60, 1, false);
        MolHeader* h = PC_MOL_FIND_HDR(m);
        AtomBlock* second = far_ptr(far_ptr(h->atoms)->next);
        ASSERT_NE(second, nullptr);
        second->next = h->atoms;
        utl_error_reset();
        EXPECT_EQ(PC_APPEND_ATOM(m, 1, xyz), 0);
        EXPECT_EQ(trace(), std::vector<std::string>{"PC_APPEND_ATOM"});
        EXPECT_EQ(h->n_atoms, 60);
        // A walk along the loop reaches the first block again as the third.
        EXPECT_EQ(PC_FIND_ATOM(m, 61), walked(h->atoms, 61));
    }
    {
        SCOPED_TRACE("a block put between two by hand is walked into");
        pctest::fresh_workspace();
        int16_t m = moltest::chain_molecule(60, 1, false);
        int16_t other = moltest::chain_molecule(30, 1, false);
        MolHeader* h = PC_MOL_FIND_HDR(m);
        AtomBlock* first = far_ptr(h->atoms);
        Far<AtomBlock> second = first->next;
        ASSERT_NE(PC_FIND_ATOM(m, 31), nullptr);
        AtomBlock* inserted = far_ptr(PC_MOL_FIND_HDR(other)->atoms);
        first->next = PC_MOL_FIND_HDR(other)->atoms;
        inserted->next = second;
        EXPECT_EQ(PC_FIND_ATOM(m, 31), &inserted->rec[0]);
        EXPECT_EQ(PC_FIND_ATOM(m, 61), &far_ptr(second)->rec[0]);
    }
}

}  // namespace
