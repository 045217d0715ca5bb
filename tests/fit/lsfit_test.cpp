// LSFIT and LSFIT_SWEEP on molecules built in a fresh workspace: rigid motions recovered,
// the failures with their traces and the work array given back, the reference pairs, lists
// of more than one block, and two real conformers against the optimal superposition in
// closed form.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "platform/host/host.h"
#include "tests/fit/helpers.h"
#include "tests/support/support.h"

using namespace fittest;

namespace {

// Seven points of a small irregular body around (1, 2, 3).
const std::vector<P3> kBody = {{1.0, 2.0, 3.0},  {2.4, 2.1, 3.3},  {0.2, 3.1, 2.5}, {1.3, 0.7, 4.2},
                               {2.9, 3.6, 1.8},  {-0.4, 1.5, 4.9}, {1.9, 2.8, 5.1}};

// The far address the log names for the work array of n pairs, and whether it was given
// back: the request 1 of 28 n bytes and a request 3 of that block that succeeded.
bool work_array_given_back(int n)
{
    std::string alloc = "1 alloc bytes=" + std::to_string(28 * n) + " -> ";
    std::string block;
    bool released = false;
    for (const std::string& line : host::log_lines()) {
        if (block.empty() && line.rfind(alloc, 0) == 0)
            block = line.substr(alloc.size(), 10);
        else if (!block.empty() && line == "3 release block=" + block + " -> 1")
            released = true;
    }
    EXPECT_FALSE(block.empty()) << "no work array of " << n << " records was obtained";
    return released;
}

void expect_entry_values(const FitResult& f)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.r.m[i], (i % 4 == 0) ? 1.0f : 0.0f) << "R element " << i;
    for (const Vec3& c : {f.aux_centroid, f.main_centroid}) {
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.z, 0.0f);
    }
    EXPECT_EQ(f.rms, 0.0f);
}

struct Motion {
    P3 axis;
    double degrees;
    P3 shift;
    int points;
    const char* reason;
};

TEST(Lsfit, RecoversARigidMotionAndPutsEveryPairedAtomOnItsPartner)
{
    const Motion cases[] = {
        {{0, 0, 1}, 90.0, {1, -2, 0.5}, 3, "three points, quarter turn about z"},
        {{1, 2, 2}, 40.0, {3, -1.5, 2}, 4, "four points, oblique axis"},
        {{-1, 0.3, 0.2}, 175.0, {-7, 4, 9}, 7, "seven points, nearly a half turn"},
        {{0.2, 1, -0.5}, -120.0, {0, 0, 0}, 5, "five points, no shift"},
    };
    for (const Motion& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        std::vector<P3> a(kBody.begin(), kBody.begin() + c.points);
        std::vector<P3> b = moved(a, rotation(c.axis, c.degrees), c.shift);
        int16_t main = make_molecule(a), aux = make_molecule(b);
        FitResult f = lsfit(main, aux, make_pairs(same_atoms(c.points)));
        ASSERT_EQ(f.ok, 1) << pctest::trace().size();
        EXPECT_LT(f.rms, 1e-5f);
        for (int k = 0; k < c.points; ++k)
            EXPECT_LT(dist(apply(f, b[k]), a[k]), 2e-5) << "atom " << k + 1;
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
        EXPECT_TRUE(work_array_given_back(c.points));
        // LSFIT moves no atom.
        EXPECT_NEAR(atoms_of(aux)[0].x, float(b[0].x), 0.0);
    }
}

TEST(Lsfit, IdenticalSetsGiveTheIdentity)
{
    pctest::fresh_workspace();
    int16_t main = make_molecule(kBody), aux = make_molecule(kBody);
    FitResult f = lsfit(main, aux, make_pairs(same_atoms(7)));
    ASSERT_EQ(f.ok, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(f.r.m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-6) << "R element " << i;
    EXPECT_EQ(f.aux_centroid.x, f.main_centroid.x);
    EXPECT_EQ(f.aux_centroid.y, f.main_centroid.y);
    EXPECT_EQ(f.aux_centroid.z, f.main_centroid.z);
    EXPECT_LT(f.rms, 1e-6f);
}

// Failures that LSFIT detects itself: NULL_PTR under its own name, outputs at their entry
// values, the work array given back when one was obtained.
TEST(Lsfit, TooFewPairsAndCollinearPairsFailWithNullPtr)
{
    struct Case {
        std::vector<P3> points;
        int pairs;
        bool work;  // a work array was obtained first
        const char* reason;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}}, 2, false, "two pairs"},
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {-3, -3, -3}}, 4, true, "all on one line"},
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 3, true, "all at the centroid"},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0.0001, 0}, {3, 0, 0}}, 4, true, "within 0.999 of a line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        int16_t main = make_molecule(c.points);
        int16_t aux = make_molecule(moved(c.points, rotation({0, 1, 0}, 30), {1, 2, 3}));
        FitResult f = lsfit(main, aux, make_pairs(same_atoms(c.pairs)));
        EXPECT_EQ(f.ok, 0);
        EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNullPtr}));
        EXPECT_EQ(pctest::trace(), std::vector<std::string>{"LSFIT"});
        expect_entry_values(f);
        if (c.work) {
            EXPECT_TRUE(work_array_given_back(c.pairs));
        }
    }
}

// A pair whose centred point lies within 0.01 of the centroid is never a reference pair
// (as one, the first frame would fail), yet it counts in the centroids and the deviation.
// A candidate of length 0 leaves nothing of its normalisation failure behind.
TEST(Lsfit, AReferenceCandidateNearTheCentroidIsSkippedButCounted)
{
    struct Case {
        double offset;  // of the first point from the centroid of the others
        const char* reason;
    } cases[] = {{0.0, "exactly at the centroid"}, {0.005, "within 0.01 of it"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        std::vector<P3> a = {{c.offset, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        std::vector<P3> b = moved(a, rotation({1, 1, 0}, 70), {2, 0, -1});
        int16_t main = make_molecule(a), aux = make_molecule(b);
        FitResult f = lsfit(main, aux, make_pairs(same_atoms(5)));
        ASSERT_EQ(f.ok, 1);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0) << "the rejected candidate's failure is cleared";
        EXPECT_NEAR(f.main_centroid.x, c.offset / 5, 1e-7) << "its weight counts";
        EXPECT_LT(f.rms, 1e-5f);
        for (int k = 0; k < 5; ++k)
            EXPECT_LT(dist(apply(f, b[k]), a[k]), 2e-5) << "atom " << k + 1;
    }
    // Counted in the deviation: the first pair is the only one out of shape.
    pctest::fresh_workspace();
    std::vector<P3> a = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::vector<P3> b = a;
    b[0] = {0.002, 0.004, 0.0};
    int16_t main = make_molecule(a), aux = make_molecule(b);
    FitResult f = lsfit(main, aux, make_pairs(same_atoms(5)));
    ASSERT_EQ(f.ok, 1);
    EXPECT_NEAR(f.rms, optimal(a, b).rms, 1e-6);
    EXPECT_GT(f.rms, 1e-3f);
}

TEST(Lsfit, PairsOfEveryBlockAreUsedInListOrder)
{
    // 35 pairs: 30 in the first block, 5 in the second. The last five are out of shape,
    // so a fit that missed them would give another centroid and rms.
    pctest::fresh_workspace();
    std::vector<P3> a;
    for (int k = 0; k < 35; ++k)
        a.push_back({std::cos(k * 0.7) * (1 + k * 0.1), std::sin(k * 1.3) * 2, k * 0.15});
    std::vector<P3> b = moved(a, rotation({0.3, -1, 0.4}, 55), {4, 5, -6});
    for (int k = 30; k < 35; ++k)
        b[k] = b[k] + P3{0.3, -0.2, 0.1};
    int16_t main = make_molecule(a), aux = make_molecule(b);
    PairBlock* list = make_pairs(same_atoms(35));
    ASSERT_NE(far_ptr(list->next), nullptr) << "a second block";
    FitResult f = lsfit(main, aux, list);
    ASSERT_EQ(f.ok, 1);
    Optimal o = optimal(a, b);
    EXPECT_NEAR(f.main_centroid.x, o.ca.x, 1e-5);
    EXPECT_NEAR(f.aux_centroid.z, o.cb.z, 1e-5);
    EXPECT_NEAR(f.rms, o.rms, 1e-5);
    for (int k = 0; k < 35; ++k)
        EXPECT_LT(dist(apply(f, b[k]), o.apply(b[k])), 1e-5) << "atom " << k + 1;
    EXPECT_TRUE(work_array_given_back(35));
}

TEST(Lsfit, AnAtomThatCannotBeFoundFailsWithTheTraceAndGivesTheArrayBack)
{
    struct Case {
        int main_atom, aux_atom;
        std::string first;
    } cases[] = {
        {31, 2, "PC_FIND_ATOM> ATOMID = 31"},
        {2, 40, "PC_FIND_ATOM> ATOMID = 40"},
        {3, -1, "PC_FIND_ATOM> ATOMID = -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        pctest::fresh_workspace();
        int16_t main = make_molecule(kBody), aux = make_molecule(kBody);
        FitResult f = lsfit(main, aux, make_pairs({{1, 1}, {c.main_atom, c.aux_atom}, {4, 4}}));
        EXPECT_EQ(f.ok, 0);
        EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNullPtr}));
        EXPECT_EQ(pctest::trace(), (std::vector<std::string>{c.first, "LSFIT"}));
        expect_entry_values(f);
        EXPECT_TRUE(work_array_given_back(3));
    }
}

TEST(Lsfit, NoRoomForTheWorkArrayIsRecordedAsNoMemory)
{
    pctest::fresh_workspace();
    int16_t main = make_molecule(kBody), aux = make_molecule(kBody);
    PairBlock* list = make_pairs(same_atoms(7));
    pctest::exhaust_host_memory(0);
    FitResult f = lsfit(main, aux, list);
    EXPECT_EQ(f.ok, 0);
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMemory}));
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"LSFIT"});
    expect_entry_values(f);
}

// One sweep on points in the xy plane, the auxiliary ones turned by 30 degrees about z:
// the x and y rotations are the identity, and the z angle is atan2(sum1, sum2) with sum2
// as the sweep forms it (b_y b_y + b_x a_x), which is not quite the optimal -30 degrees.
TEST(LsfitSweep, FormsItsSumsAsWritten)
{
    double phi = 30.0 * M_PI / 180.0, c = std::cos(phi), s = std::sin(phi);
    FitWork rec[2] = {
        {{1, 0, 0}, {float(c), float(s), 0}, 0.5f},
        {{0, 1, 0}, {float(-s), float(c), 0}, 0.5f},
    };
    Mat3 step;
    float msd = -1;
    ASSERT_EQ(LSFIT_SWEEP(2, rec, &step, &msd), 1);
    double sum1 = 0.5 * ((0 * c - float(s) * 1.0) + (1.0 * float(-s) - float(c) * 0));
    double sum2 = 0.5 * ((double(float(s)) * float(s) + double(float(c)) * 1) +
                         (double(float(c)) * float(c) + double(float(-s)) * 0));
    float theta = float(std::atan2(sum1, sum2));
    EXPECT_NEAR(theta * 180 / M_PI, -28.18, 0.01) << "not the optimal -30";
    float ct = float(std::cos(theta)), st = float(std::sin(theta));
    const float want[9] = {ct, -st, 0, st, ct, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(step.m[i], want[i], 1e-7) << "element " << i;
    // b turned towards a by the step, and the deviation that remains.
    double left = phi + double(theta);
    EXPECT_NEAR(msd, 2 * (1 - std::cos(left)), 1e-6);
    EXPECT_NEAR(rec[0].b.y, std::sin(left), 1e-4);
}

// Reads a sample molecule file into the workspace.
int16_t read_example(const char* name)
{
    std::string path = pctest::source_dir() + "/examples/" + name;
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return 0;
    int16_t n = pc_efile_read_mol_stream(f, name);
    fclose(f);
    return n;
}

// The anti and gauche conformers of butane. Where the sweeps settle within the limit of
// ten, the result is the optimal one: the rms to 1e-5 A, and every atom of the moved
// molecule at its optimal place to 1e-5 A when the fit is close to rigid. Away from that,
// the fit stops when a sweep no longer lowers the deviation as a float holds it, which
// leaves the positions a few 1e-5 A off. Where ten sweeps are not enough, the limit stops
// the fit short of the optimum, by as much as the row says.
TEST(Lsfit, TwoConformersMatchTheOptimalSuperpositionInClosedForm)
{
    struct Case {
        std::vector<std::pair<int, int>> pairs;
        double rms_tolerance, position_tolerance;
        const char* key;  // of the measured figures in the test's XML output
        const char* reason;
    } cases[] = {
        {{{1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}, 1e-5, 1e-5, "fragment",
         "the fragment both conformers share (rms 5e-5): optimal within ten sweeps"},
        {{{1, 1}, {2, 2}, {3, 3}}, 1e-5, 1e-5, "carbons", "three carbons, the same triangle: settles after 5 sweeps"},
        {{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 8}, {9, 9}}, 1e-5, 5e-5, "six",
         "the sample script's six pairs (rms 0.690): settles after 9 sweeps"},
        {{{4, 4}, {12, 12}, {13, 13}, {14, 14}, {2, 2}, {7, 7}}, 1e-5, 5e-3, "ends",
         "the two ends (rms 1.048): would need 12 sweeps"},
        {same_atoms(14), 5e-5, 2e-2, "all", "all fourteen atoms (rms 1.266): would need 17 sweeps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        pctest::fresh_workspace();
        int16_t main = read_example("BUTANEA.MOL"), aux = read_example("BUTANEG.MOL");
        ASSERT_NE(main, 0);
        ASSERT_NE(aux, 0);
        std::vector<P3> all_a = atoms_of(main), all_b = atoms_of(aux), a, b;
        for (auto [m, x] : c.pairs) {
            a.push_back(all_a[m - 1]);
            b.push_back(all_b[x - 1]);
        }
        Optimal o = optimal(a, b);
        FitResult f = lsfit(main, aux, make_pairs(c.pairs));
        ASSERT_EQ(f.ok, 1);
        EXPECT_NEAR(f.rms, o.rms, c.rms_tolerance);
        EXPECT_GT(f.rms, o.rms - 1e-6) << "never below the optimum";
        double worst = 0;
        for (const P3& p : all_b)
            worst = std::max(worst, dist(apply(f, p), o.apply(p)));
        EXPECT_LT(worst, c.position_tolerance) << "largest distance from the optimal place, A";
        char figure[64];
        snprintf(figure, sizeof figure, "%.3g", f.rms - o.rms);
        RecordProperty(std::string(c.key) + "_rms_minus_optimal", figure);
        snprintf(figure, sizeof figure, "%.3g", worst);
        RecordProperty(std::string(c.key) + "_worst_distance", figure);
    }
}

}  // namespace
