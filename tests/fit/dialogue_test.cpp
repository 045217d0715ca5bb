// The fit's routines in this process, on molecules shown in a fresh workspace: the pair
// list and its blocks, the pair dialogue when host memory runs out, the auxiliary view
// refusing a picture, and the transform's failures, which leave the molecule as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "platform/host/host.h"
#include "tests/fit/helpers.h"
#include "tests/support/support.h"

using namespace fittest;

namespace {

int count_log(const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : host::log_lines())
        n += l.rfind(prefix, 0) == 0;
    return n;
}

// A fresh workspace with the events, and two molecules of n atoms shown in the main view
// as the MAIN (molecule 1) and the AUXILIARY molecule (2, the first one moved rigidly).
void two_molecules(const std::string& events, int n)
{
    pctest::fresh_workspace(events);
    fit_reset();
    std::vector<P3> a;
    for (int k = 0; k < n; ++k)
        a.push_back({std::cos(k * 0.8) * 2.0, std::sin(k * 1.1) * 2.0, k * 0.2});
    fit.main_mol = make_molecule(a);
    fit.aux_mol = make_molecule(moved(a, rotation({1, 0, 1}, 60), {2, 2, 2}));
    for (int16_t m : {fit.main_mol, fit.aux_mol})
        ASSERT_EQ(PC_MOL_DSP(m, 1), 1);
    fit.main_pic = PC_MOL_FIND_HDR(fit.main_mol)->picture;
    fit.aux_pic = PC_MOL_FIND_HDR(fit.aux_mol)->picture;
    fit.main_rec = host_picture_record(fit.main_pic);
    fit.aux_rec = host_picture_record(fit.aux_pic);
    fit.aux_from_file = 1;
}

TEST(FitPairs, AppendFillsBlocksOfThirtyAndFreeGivesEveryBlockBack)
{
    pctest::fresh_workspace();
    PairBlock* list = make_pairs({});
    for (int k = 1; k <= 61; ++k) {
        AtomPair p{int16_t(k), int16_t(100 + k), 0.25f};
        ASSERT_EQ(FIT_APPEND_PAIR(list, &p), 1);
    }
    PairBlock* second = far_ptr(list->next);
    ASSERT_NE(second, nullptr);
    PairBlock* third = far_ptr(second->next);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->next.off, 0u);
    EXPECT_EQ(list->slot[29].main_atom, 30);
    EXPECT_EQ(second->slot[0].main_atom, 31);
    EXPECT_EQ(second->slot[0].aux_atom, 131);
    EXPECT_EQ(second->slot[0].weight, 1.0f) << "every pair gets the weight 1";
    EXPECT_EQ(third->slot[0].main_atom, 61);
    EXPECT_EQ(third->slot[1].main_atom, 0) << "a new block is cleared";
    int before = count_log("3 release");
    EXPECT_EQ(FIT_FREE_PAIRS(list), 1);
    EXPECT_EQ(count_log("3 release") - before, 3);
    EXPECT_EQ(FIT_FREE_PAIRS(nullptr), 1);
}

TEST(FitPairs, AppendWithoutListOrRoomFailsWithNoMemory)
{
    pctest::fresh_workspace();
    AtomPair p{1, 1, 1.0f};
    EXPECT_EQ(FIT_APPEND_PAIR(nullptr, &p), 0);
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"FIT_APPEND_PAIR"});
    utl_error_reset();
    PairBlock* list = make_pairs(same_atoms(30));
    pctest::exhaust_host_memory(0);
    EXPECT_EQ(FIT_APPEND_PAIR(list, &p), 0);
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMemory}));
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"FIT_APPEND_PAIR"});
    EXPECT_EQ(list->next.off, 0u);
}

// With ever more room in host memory, the dialogue first cannot get its menu or its first
// block (NULL_PTR), then cannot get the second block at the 31st pair (NO_MEMORY); the
// list it had is given back and the failure is what the caller sees.
TEST(FitPairs, TheDialogueGivesUpWhenHostMemoryRunsOut)
{
    std::string events;
    for (int k = 1; k <= 31; ++k)
        events += "pick 1 " + std::to_string(k) + "\npick 2 " + std::to_string(k) + "\n";
    bool saw_null = false, saw_append = false;
    for (int16_t hole = 16; hole < 4096 && !saw_append; hole = int16_t(hole + 16)) {
        two_molecules(events + "item READY TO FIT\n", 31);
        pctest::exhaust_host_memory(hole);
        int released = count_log("3 release");
        int16_t quit = -1;
        PairBlock* list = FIT_GET_PAIRS(&quit);
        if (list) {
            ADD_FAILURE() << "a list with " << hole << " bytes of room";
            break;
        }
        EXPECT_EQ(quit, 0) << "a failure, not a quit";
        std::vector<std::string> t = pctest::trace();
        if (t == std::vector<std::string>{"FIT_GET_PAIRS"}) {
            EXPECT_EQ(UTL_ERROR_CODE(), kErrNullPtr);
            saw_null = true;
        } else if (t == std::vector<std::string>{"FIT_APPEND_PAIR", "FIT_GET_PAIRS"}) {
            EXPECT_EQ(UTL_ERROR_CODE(), kErrNoMemory);
            EXPECT_EQ(count_log("33 colour_vertex"), 62) << "31 pairs were picked";
            EXPECT_EQ(count_log("3 release") - released, 1) << "the first block given back";
            saw_append = true;
        } else {
            ADD_FAILURE() << "trace of " << t.size() << " names with " << hole << " bytes";
            break;
        }
    }
    EXPECT_TRUE(saw_null);
    EXPECT_TRUE(saw_append);
}

// The stand-in host shows every picture it knows in either view. A host whose auxiliary
// view refuses a picture is played here: the fit's calls of request 24 come through this
// wrapper (the test links with -Wl,--wrap), which lets the host serve the request and,
// when armed, answers 1 (refused) for view 2.
bool g_refuse_aux_view = false;
extern "C" int16_t __real__Z14host_view_showss(int16_t view, int16_t picture);
extern "C" int16_t __wrap__Z14host_view_showss(int16_t view, int16_t picture)
{
    int16_t answer = __real__Z14host_view_showss(view, picture);
    return g_refuse_aux_view && view == 2 ? int16_t(1) : answer;
}

// The refusal is recorded by FIT_DSP_COMPONENT under its own name and not traced again:
// the report names the routine once, and the picture it built is deleted.
TEST(FitDisplay, AuxiliaryViewRefusingThePictureIsRecordedOnce)
{
    pctest::fresh_workspace();
    fit_reset();
    int16_t m = make_molecule({{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}});
    size_t at = host::log_lines().size();
    g_refuse_aux_view = true;
    int16_t shown = FIT_DSP_COMPONENT(m, 1);
    g_refuse_aux_view = false;
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNotImplem}));
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"FIT_DSP_COMPONENT"});
    EXPECT_EQ(PC_MOL_FIND_HDR(m)->picture, 0) << "the refused picture is gone";

    // In the log: the picture built, offered to view 2, then deleted, and nothing after.
    std::vector<std::string> log(host::log_lines().begin() + long(at), host::log_lines().end());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("5 new_number -> ", 0), 0u) << log[0];
    std::string id = log[0].substr(std::string("5 new_number -> ").size());
    EXPECT_EQ(log[log.size() - 2].rfind("24 view_show view=2 id=" + id, 0), 0u) << log[log.size() - 2];
    EXPECT_EQ(log.back(), "23 picture_delete id=" + id);

    size_t printed = host::transcript().size();
    UTL_ERROR_REPORT();
    std::vector<std::string> report(host::transcript().begin() + long(printed),
                                    host::transcript().end());
    EXPECT_EQ(report, (std::vector<std::string>{"PC-GENERIC-F-NOT_IMPLEM",
                                                "THIS FEATURE NOT IMPLEMENTED YET",
                                                "Traceback:  FIT_DSP_COMPONENT"}));
}

TEST(FitTransform, FailuresLeaveTheMoleculeAsItWas)
{
    const Vec3 c = {1, 2, 3};
    const Mat3 r = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    struct Case {
        int number;
        const char* reason;
    } cases[] = {{41, "the auxiliary molecule is gone"},
                 {42, "its picture is gone"},
                 {43, "its atom chain is shorter than its count"},
                 {44, "its picture has fewer vertex blocks than it has atoms"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        two_molecules("", 50);
        MolHeader* h = PC_MOL_FIND_HDR(fit.aux_mol);
        std::vector<P3> before = atoms_of(fit.aux_mol);
        int shown = count_log("24 view_show view=1");
        if (k.number == 41)
            fit.aux_mol = 77;
        if (k.number == 42)
            host_picture_delete(fit.aux_pic);
        if (k.number == 43)
            h->n_atoms = 61;  // two blocks hold 60
        if (k.number == 44) {
            float xyz[3] = {0, 0, 0};
            ASSERT_NE(PC_APPEND_ATOM(fit.aux_mol, PC_ATYPE_ID("C3"), xyz), 0);  // atom 51
        }
        EXPECT_EQ(FIT_TRANSFORM(&c, &r, &c, 0.5), 0);
        std::vector<std::string> t = pctest::trace();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), "FIT_TRANSFORM (" + std::to_string(k.number) + ")");
        EXPECT_EQ(UTL_ERROR_FATAL(), 1);
        fit.aux_mol = h->id;
        h->n_atoms = int16_t(before.size());
        std::vector<P3> after = atoms_of(fit.aux_mol);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].x, before[i].x) << "atom " << i + 1;
        EXPECT_EQ(count_log("24 view_show view=1"), shown) << "nothing shown";
    }
}

TEST(FitTransform, MovesEveryAtomAndItsVertexAndShowsTheResult)
{
    two_molecules("", 55);
    std::vector<P3> before = atoms_of(fit.aux_mol);
    const Vec3 cb = {1, 2, 3}, ca = {-1, 0.5, 4};
    const Mat3 r = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    ASSERT_EQ(FIT_TRANSFORM(&cb, &r, &ca, 0.0123), 1);
    std::vector<P3> after = atoms_of(fit.aux_mol);
    PicRecord* rec = far_ptr(host_picture_record(fit.aux_pic));
    ASSERT_NE(rec, nullptr);
    VertexBlock* second = far_ptr(far_ptr(rec->vertices)->next);
    ASSERT_NE(second, nullptr);
    for (size_t i = 0; i < after.size(); ++i) {
        P3 d = before[i] - P3{1, 2, 3};
        P3 want = P3{-d.y, d.x, d.z} + P3{-1, 0.5, 4};
        EXPECT_LT(dist(after[i], want), 1e-5) << "atom " << i + 1;
    }
    EXPECT_EQ(second->v[4].x, pc_vertex_coord(float(after[54].x))) << "atom 55, second block";
    const auto& lines = host::transcript();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Root mean square distance =  0.012"),
              lines.end());
    EXPECT_EQ(PC_MOL_FIND_HDR(fit.aux_mol)->view, 1);
}

}  // namespace
