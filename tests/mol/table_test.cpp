// The molecule table: lookups by number and by picture with their diagnostics, the
// current molecule and the interactive pick.
#include "tests/mol/helpers.h"
#include "tests/support/support.h"

using moltest::failure;
using moltest::trace;

namespace {

// A table block in host memory with headers of the given ids in the given slots.
MolTableBlock* table_with(std::vector<std::pair<int, int16_t>> slots, int16_t n_mols)
{
    // The block is cleared, so slots that get no header stay null and act as gaps in the table.
    auto* b = far_ptr(host_new_cleared_bytes<MolTableBlock>());
    for (auto [slot, id] : slots) {
        auto* h = far_ptr(host_new_cleared_bytes<MolHeader>());
        h->id = id;
        // Picture numbers are 100 above the molecule numbers, so that a lookup by one cannot
        // succeed by mistaking it for the other.
        h->picture = int16_t(100 + id);
        b->slot[slot] = far_of(h);
    }
    pc_comm->mol_table = far_of(b);
    // The count comes from the caller and may disagree with the filled slots, which some cases
    // need.
    pc_comm->n_mols = n_mols;
    return b;
}

TEST(MolTable, FindsMoleculesByNumberWithDiagnostics)
{
    pctest::fresh_workspace();
    MolTableBlock* b = table_with({{0, 4}, {2, 7}, {5, 9}}, 3);
    // PC_FIND_MOLPTR gives the address of the slot, and PC_MOL_FIND_HDR the header that the slot
    // refers to. Molecule 9 sits behind empty slots, so a gap must not end the search.
    EXPECT_EQ(PC_FIND_MOLPTR(7), &b->slot[2]);
    EXPECT_EQ(PC_MOL_FIND_HDR(9), far_ptr(b->slot[5]));
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    // K tells why the lookup failed: 1 for number 0, 2 for a zero count, 3 for no table, 4 when as
    // many molecules as counted were seen without a match, and 0 when the chain ended first. In
    // the last case n_mols is 4 but only three slots are filled.
    struct Case {
        int16_t n;
        int16_t n_mols;
        bool table;
        const char* text;
        const char* why;
    } cases[] = {
        {5, 3, true, "PC_FIND_MOLPTR> NMOLS = 3   K = 4", "all three molecules seen"},
        {0, 3, true, "PC_FIND_MOLPTR> NMOLS = 3   K = 1", "number 0"},
        {4, 0, true, "PC_FIND_MOLPTR> NMOLS = 0   K = 2", "no molecules counted"},
        {4, 3, false, "PC_FIND_MOLPTR> NMOLS = 3   K = 3", "no table"},
        {5, 4, true, "PC_FIND_MOLPTR> NMOLS = 4   K = 0", "chain ends before n_mols"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pc_comm->n_mols = c.n_mols;
        pc_comm->mol_table = c.table ? far_of(b) : Far<MolTableBlock>{0};
        EXPECT_EQ(PC_MOL_FIND_HDR(c.n), nullptr);
        EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMolTable}));
        EXPECT_EQ(trace(), (std::vector<std::string>{c.text, "PC_MOL_FIND_HDR"}));
        // The error is cleared after each case, so the next trace starts empty.
        utl_error_reset();
    }
}

// Many molecules: each is found by its number however the table changed, and a slot that
// a deletion freed is the one the next molecule takes.
TEST(MolTable, FindsEveryMoleculeAsTheTableGrowsAndShrinks)
{
    pctest::fresh_workspace();
    std::vector<int16_t> ids;
    // At ten slots a block, 35 molecules fill slots 0-34 over four blocks.
    for (int k = 0; k < 35; ++k)
        ids.push_back(PC_MOL_CREATE());
    for (int16_t id : ids) {
        MolHeader* h = PC_MOL_FIND_HDR(id);
        ASSERT_NE(h, nullptr) << id;
        EXPECT_EQ(h->id, id);
    }
    ASSERT_EQ(PC_MOL_DELETE(ids[12]), 1);
    EXPECT_EQ(PC_MOL_FIND_HDR(ids[12]), nullptr) << "a deleted molecule is not found again";
    utl_error_reset();
    // The last molecule must still be found past the gap that the deletion left.
    EXPECT_NE(PC_MOL_FIND_HDR(ids[34]), nullptr);
    int16_t again = PC_MOL_CREATE();
    MolTableBlock* second = far_ptr(far_ptr(pc_comm->mol_table)->next);
    ASSERT_NE(second, nullptr);
    // Slot 12 of the whole table is slot 2 of the second block.
    EXPECT_EQ(far_ptr(second->slot[2])->id, again) << "the freed slot 12 is taken first";
    EXPECT_EQ(PC_MOL_FIND_HDR(again), far_ptr(second->slot[2]));
    int16_t next = PC_MOL_CREATE();
    EXPECT_EQ(PC_MOL_FIND_HDR(next)->id, next) << "then the table goes on after slot 34";
    // 35 created, one deleted and two more created make 36.
    EXPECT_EQ(pc_comm->n_mols, 36);
    for (int16_t id : ids) {
        // The number ids[12] was deleted above, and its slot now belongs to the molecule `again`,
        // which is deleted separately.
        if (id != ids[12]) {
            EXPECT_EQ(PC_MOL_DELETE(id), 1) << id;
        }
    }
    EXPECT_EQ(PC_MOL_DELETE(again), 1);
    EXPECT_EQ(PC_MOL_DELETE(next), 1);
    EXPECT_EQ(pc_comm->n_mols, 0);
    EXPECT_TRUE(pc_comm->mol_table.null());
    int16_t fresh = PC_MOL_CREATE();
    EXPECT_EQ(PC_MOL_FIND_HDR(fresh)->id, fresh) << "a new table after the last one went";
}

TEST(MolTable, FindsMoleculesByPicture)
{
    pctest::fresh_workspace();
    MolTableBlock* b = table_with({{0, 4}, {2, 7}, {5, 9}}, 3);
    EXPECT_EQ(get_mol_from_seg(109), far_ptr(b->slot[5]));

    // Only the first n_mols filled slots are looked at.
    pc_comm->n_mols = 2;
    // With a count of 2 the search stops after pictures 104 and 107, so 109 is not reached
    // although its slot is filled.
    EXPECT_EQ(get_mol_from_seg(109), nullptr);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNullPtr}));
    EXPECT_EQ(trace(), std::vector<std::string>{"get_mol_from_seg"});
    utl_error_reset();

    // Picture 0 means none, even for a molecule that has no picture.
    pc_comm->n_mols = 3;
    far_ptr(b->slot[0])->picture = 0;
    // A header with picture 0 would match by plain comparison, so 0 has to be turned away before
    // or during the search.
    EXPECT_EQ(get_mol_from_seg(0), nullptr);
    utl_error_reset();

    pc_comm->mol_table = Far<MolTableBlock>{0};
    EXPECT_EQ(get_mol_from_seg(104), nullptr);
    // A missing table has its own code, distinct from the null-pointer code of a picture that no
    // molecule has.
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNoMolTable);
}

TEST(MolTable, ReadsNoWorkspaceAsFailure)
{
    pctest::fresh_workspace();
    CommArea* saved = pc_comm;
    pc_comm = nullptr;
    // These checks do not stop the test when they fail, so the saved workspace pointer is put back
    // in either case.
    EXPECT_EQ(PC_MOL_FIND_HDR(1), nullptr);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNoCommPtr);
    pc_comm = saved;
}

// A workspace with two displayed molecules; `shown` of them are in the main view.
struct Shown {
    int16_t a = 0, b = 0;
};

Shown two_molecules(int shown)
{
    Shown s;
    s.a = moltest::chain_molecule(2);
    s.b = moltest::chain_molecule(2);
    EXPECT_EQ(PC_MOL_DSP(s.a, 1), 1);
    EXPECT_EQ(PC_MOL_DSP(s.b, 1), 1);
    // View 1 is the main view. With shown = 1 only the first molecule is in it, with 2 both are,
    // and with 0 both are put in view 2.
    PC_MOL_FIND_HDR(s.a)->view = shown >= 1 ? 1 : 2;
    PC_MOL_FIND_HDR(s.b)->view = shown >= 2 ? 1 : 2;
    // Creating a molecule makes it current, so this is cleared to let a test see what SET_CUR_MOL
    // itself sets.
    pc_comm->cur_mol = 0;
    return s;
}

bool prompted(const char* prompt)
{
    for (const std::string& line : host::transcript())
        if (line.find(prompt) != std::string::npos)
            return true;
    return false;
}

// With exactly one molecule in the main view no question is put to the user. With none or several
// the user has to pick, and quitting gives -1 and leaves cur_mol at its earlier value, here 0.
TEST(CurrentMolecule, TakesTheOnlyMainViewMoleculeElseAsks)
{
    struct Case {
        int shown;
        std::string events;  // %A, %B: the molecule numbers
        bool asks;
        char pick;  // 'a', 'b', or 'q' (quit)
        const char* why;
    } cases[] = {
        {1, "", false, 'a', "one molecule in the main view is taken"},
        {2, "pick %B 1", true, 'b', "two in the main view: the user picks"},
        {0, "pick %A 2", true, 'a', "none in the main view: the user picks"},
        {2, "quit", true, 'q', "quitting leaves the current molecule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pctest::fresh_workspace();
        Shown s = two_molecules(c.shown);
        std::string ev = c.events;
        // The molecule numbers are known only after creation, so the two-character marks in the
        // event text are replaced here, before the events are queued.
        for (auto [key, id] : {std::pair{"%A", s.a}, std::pair{"%B", s.b}})
            if (size_t at = ev.find(key); at != std::string::npos)
                ev.replace(at, 2, std::to_string(id));
        host::events_from_text(ev);
        int16_t expect = c.pick == 'a' ? s.a : c.pick == 'b' ? s.b : -1;
        EXPECT_EQ(SET_CUR_MOL("Pick molecule to be minimized"), expect);
        EXPECT_EQ(pc_comm->cur_mol, expect > 0 ? expect : 0);
        EXPECT_EQ(prompted("Pick molecule to be minimized"), c.asks);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

// The same missing-table code is raised under the utility facility here, not the generic one the
// lookups use. No text is found for that pair, so the message falls back to the placeholder.
TEST(CurrentMolecule, FailsUnderUtilityFacility)
{
    pctest::fresh_workspace();
    EXPECT_EQ(SET_CUR_MOL("Pick"), -1);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacUtl, kSevFatal, kErrNoMolTable}));
    EXPECT_EQ(trace(), std::vector<std::string>{"SET_CUR_MOL"});
    EXPECT_STREQ(UTL_ERROR_MESSAGE(kLibPC, kFacUtl, kErrNoMolTable), "<No Message Available>");
}

TEST(MoleculePick, EmptyWorkspaceGivesZeroWithoutPrompt)
{
    // A pick is queued on purpose: the result must be 0 because there are no molecules, not
    // because the user gave no answer.
    pctest::fresh_workspace("pick 1 1");
    EXPECT_EQ(MOL_PICK("Pick a molecule"), 0);
    EXPECT_FALSE(prompted("Pick a molecule"));
}

TEST(MoleculePick, PickRemovesItsMenuAndClearsTheMessages)
{
    pctest::fresh_workspace();
    int16_t m = moltest::chain_molecule(3);
    ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    // The first event hits nothing, so the pick has to ask again; this accounts for the two
    // requests 10 in the expected list.
    host::events_from_text("none\npick " + std::to_string(m) + " 3");
    size_t from = host::log_lines().size();
    EXPECT_EQ(MOL_PICK("Pick a molecule"), m);
    EXPECT_TRUE(prompted("Pick a molecule"));
    // Clear, prompt, menu made and shown, picks until one hits, menu removed, clear.
    EXPECT_EQ(moltest::codes(from), (std::vector<int>{37, 8, 11, 13, 10, 10, 14, 37}));
}

TEST(MoleculePick, PictureOfNoMoleculeShowsCheckpoint2)
{
    pctest::fresh_workspace();
    Shown s = two_molecules(2);
    host::events_from_text("pick " + std::to_string(s.b) + " 1");
    // The table counts only the first molecule, so the second one's picture names none.
    pc_comm->n_mols = 1;
    // The search by picture stops after the first counted molecule, so the picked picture has no
    // owner and the pick gives 0, with the error still pending afterwards.
    EXPECT_EQ(MOL_PICK("Pick a molecule"), 0);
    // The true count is restored so that the workspace is consistent again.
    pc_comm->n_mols = 2;
    EXPECT_TRUE(prompted("*** ERROR IN MOLECULE PICK -- CHECKPOINT 2 ***"));
    EXPECT_EQ(trace(), std::vector<std::string>{"get_mol_from_seg"});
    // Request 14 removes the menu, and it must be sent on the failing path too, or the menu would
    // stay on the screen.
    EXPECT_EQ(moltest::requests(14).size(), 1u);
}

}  // namespace
