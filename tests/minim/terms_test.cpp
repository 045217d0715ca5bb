// The energy terms: the values the force field must give at its landmarks, every term's
// gradient against central differences of its own energy, translation invariance, and
// ff_energy's class sums, pair walk and reproducibility.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "minim/energy.h"
#include "minim/terms.h"
#include "pclib/ff/ff.h"
#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "platform/math/pmath.h"
#include "tests/minim/ffbuild.h"
#include "tests/support/support.h"

namespace {

using fftest::central_differences;

constexpr double kPi = 3.14159265358979323846;

// One term as a function of the coordinates of the atoms it names: energy, gradient.
using Term = std::function<double(const float* x, float* g)>;

double energy_of(const Term& t, const std::vector<float>& x)
{
    std::vector<float> g(x.size(), 0.0f);
    return t(x.data(), g.data());
}

std::vector<float> gradient_of(const Term& t, const std::vector<float>& x)
{
    std::vector<float> g(x.size(), 0.0f);
    t(x.data(), g.data());
    return g;
}

// The gradient agrees with central differences to 1e-3 of the gradient's size.
void expect_gradient(const Term& t, const std::vector<float>& x, float h = 1e-3f)
{
    std::vector<float> g = gradient_of(t, x);
    std::vector<double> d = central_differences(x, [&](const std::vector<float>& y) { return energy_of(t, y); }, h);
    double norm = 0.0;
    for (double v : d)
        norm = std::max(norm, std::fabs(v));
    for (size_t i = 0; i < x.size(); i++)
        EXPECT_NEAR(g[i], d[i], 1e-3 * std::max(norm, 1e-3)) << "coordinate " << i;
}

// Each axis's gradient components sum to zero over the term's atoms.
void expect_translation_invariant(const Term& t, const std::vector<float>& x)
{
    std::vector<float> g = gradient_of(t, x);
    double scale = 0.0;
    for (float v : g)
        scale = std::max(scale, double(std::fabs(v)));
    for (int k = 0; k < 3; k++) {
        double sum = 0.0;
        for (size_t i = k; i < g.size(); i += 3)
            sum += g[i];
        EXPECT_NEAR(sum, 0.0, 1e-5 * std::max(scale, 1.0)) << "axis " << k;
    }
}

Term bond(float r0, float k)
{
    return [=](const float* x, float* g) {
        BondParam p[1] = {{r0, k}};
        BondTerm t{0, 1, 0};
        return ff_bond_energy(x, g, &t, p);
    };
}
Term angle(float theta0, float k)
{
    return [=](const float* x, float* g) {
        AngleTerm t{0, 1, 2, theta0, k};
        return ff_angle_energy(x, g, &t);
    };
}
Term torsion(int16_t n, float v)
{
    return [=](const float* x, float* g) {
        TorsionTerm t{0, 1, 2, 3, n, v};
        return ff_torsion_energy(x, g, &t);
    };
}
Term oop(float k)
{
    return [=](const float* x, float* g) {
        OopTerm t{0, 1, 2, 3, k};
        return ff_oop_energy(x, g, &t);
    };
}
Term vdw(double ri, double rj, double eps)
{
    return [=](const float* x, float* g) { return ff_vdw_energy(x, g, 0, 1, ri, rj, eps); };
}

// Four atoms a-b-c-d with bonds of 1.5 along a chain bent at 110 degrees, turned by phi
// (degrees) about b-c.
std::vector<float> chain(double phi_deg)
{
    double t = 110.0 * kPi / 180.0, p = phi_deg * kPi / 180.0;
    double c = 1.5 * std::cos(t), r = 1.5 * std::sin(t);
    // b at the origin, c at (1.5, 0, 0); a in the xy plane; d turned by phi about b-c.
    return {float(c), float(r), 0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f,
            float(1.5 - c), float(r * std::cos(p)), float(r * std::sin(p))};
}

struct Landmark {
    const char* reason;
    Term term;
    std::vector<float> x;
    double energy;
    double tolerance;
    bool no_gradient;
};

TEST(EnergyTerms, Landmarks)
{
    auto bent = [](double deg) {
        double r = deg * kPi / 180.0;
        return std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, float(std::cos(r)),
                                  float(std::sin(r)), 0.0f};
    };
    const Landmark cases[] = {
        {"bond at r0", bond(1.5f, 300.0f), {0, 0, 0, 1.5f, 0, 0}, 0.0, 0.0, true},
        {"bond at r0 + 0.1", bond(1.5f, 300.0f), {0, 0, 0, 1.6f, 0, 0}, 1.5, 1e-4, false},
        {"bond of zero length: energy, no gradient", bond(1.09f, 300.0f), {1, 2, 3, 1, 2, 3},
         0.5 * 300.0 * 1.09 * 1.09, 1e-3, true},
        {"angle at theta0", angle(109.5f, 0.03f), bent(109.5), 0.0, 1e-5, false},
        {"angle 10 degrees off", angle(120.0f, 0.03f), bent(110.0), 1.5, 1e-3, false},
        {"collinear angle: energy at 180, no gradient", angle(120.0f, 0.03f), bent(180.0),
         0.5 * 0.03 * 60.0 * 60.0, 1e-3, true},
        {"torsion n = 3 at 0", torsion(3, 0.2f), chain(0.0), 0.2, 1e-6, false},
        {"torsion n = 3 at 60", torsion(3, 0.2f), chain(60.0), 0.0, 1e-6, false},
        {"torsion n = -3 at 0", torsion(-3, 0.2f), chain(0.0), 0.0, 1e-6, false},
        {"torsion n = -3 at 60", torsion(-3, 0.2f), chain(60.0), 0.2, 1e-6, false},
        {"torsion with a, b, c in a line", torsion(3, 0.2f),
         {-1.5f, 0, 0, 0, 0, 0, 1.5f, 0, 0, 2.0f, 1.0f, 0}, 0.0, 0.0, true},
        {"van der Waals at d = R", vdw(1.0, 1.0, 0.25), {0, 0, 0, 2.0f, 0, 0}, -0.25, 1e-6, false},
        {"van der Waals just below 0.4 R: tangent", vdw(1.0, 1.0, 0.25), {0, 0, 0, std::nextafter(0.8f, 0.0f), 0, 0},
         59120.0 * 0.25, 0.2, false},
        {"van der Waals at 0.4 R: 6-12", vdw(1.0, 1.0, 0.25), {0, 0, 0, 0.8f, 0, 0},
         59116.36 * 0.25, 0.2, false},
        {"oop with the centre in the plane", oop(600.0f),
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3f, 0.3f, 0}, 0.0, 0.0, false},
        {"oop 0.1 above the plane", oop(600.0f),
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3f, 0.3f, 0.1f}, 3.0, 1e-3, false},
    };
    for (const Landmark& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<float> g(c.x.size(), 0.0f);
        double e = c.term(c.x.data(), g.data());
        EXPECT_NEAR(e, c.energy, c.tolerance);
        for (float v : g)
            EXPECT_TRUE(std::isfinite(v));
        if (c.no_gradient) {
            for (float v : g)
                EXPECT_EQ(v, 0.0f);
        }
        EXPECT_FALSE(UTL_ERROR_PENDING());
    }
}

// Random geometries: a few atoms near the origin, spread enough to stay clear of the
// degenerate limits.
std::vector<float> random_atoms(std::mt19937& rng, int atoms, float spread)
{
    std::uniform_real_distribution<float> u(-spread, spread);
    std::vector<float> x(size_t(3 * atoms));
    for (size_t i = 0; i < x.size(); i++)
        x[i] = u(rng) + float(i / 3) * 1.2f * (i % 3 == 0);
    return x;
}

TEST(EnergyTerms, GradientsMatchCentralDifferences)
{
    std::mt19937 rng(20261224);
    struct Kind {
        const char* reason;
        Term term;
        int atoms;
    } kinds[] = {
        {"bond", bond(1.09f, 300.0f), 2},
        {"angle", angle(112.0f, 0.03f), 3},
        {"torsion n = 1", torsion(1, 0.5f), 4},
        {"torsion n = 2", torsion(2, 1.5f), 4},
        {"torsion n = 3", torsion(3, 0.2f), 4},
        {"torsion n = -2", torsion(-2, 1.5f), 4},
        {"oop", oop(600.0f), 4},
        {"van der Waals", vdw(1.5, 1.7, 0.05), 2},
    };
    for (const Kind& k : kinds)
        for (int trial = 0; trial < 20; trial++) {
            SCOPED_TRACE(std::string(k.reason) + " trial " + std::to_string(trial));
            std::vector<float> x = random_atoms(rng, k.atoms, 1.0f);
            expect_gradient(k.term, x);
            expect_translation_invariant(k.term, x);
        }
}

TEST(EnergyTerms, VanDerWaalsGradientOnBothSidesOfTheSeam)
{
    // R = 2: the seam is at d = 0.8. The slope of the tangent is the derivative of its
    // energy, so both sides agree with central differences, and the slope is continuous.
    Term t = vdw(1.0, 1.0, 0.1);
    const float ds[] = {0.3f, 0.6f, 0.79f, 0.7999f, 0.8001f, 0.81f, 1.2f, 2.0f, 4.0f};
    for (float d : ds) {
        SCOPED_TRACE(d);
        std::vector<float> x = {0.1f, -0.2f, 0.3f, 0.1f + d * 0.6f, -0.2f + d * 0.8f, 0.3f};
        expect_gradient(t, x, d < 0.8f ? std::min(1e-3f, 0.8f - d) / 2 : std::min(1e-3f, d - 0.8f) / 2);
    }
    std::vector<float> below = gradient_of(t, {0, 0, 0, 0.79999f, 0, 0});
    std::vector<float> above = gradient_of(t, {0, 0, 0, 0.8f, 0, 0});
    EXPECT_NEAR(below[0], above[0], 1e-3 * std::fabs(above[0])) << "the slope jumps at the seam";
}

TEST(EnergyTerms, FlatTorsionKeepsItsGuard)
{
    // |sin phi| <= 0.001 takes 1 as the divisor: energy right, gradient finite.
    for (double phi : {0.0, 0.03, 180.0}) {
        SCOPED_TRACE(phi);
        std::vector<float> g = gradient_of(torsion(2, 1.0f), chain(phi));
        for (float v : g)
            EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_NEAR(energy_of(torsion(2, 1.0f), chain(180.0)), 1.0, 1e-5);
}

using fftest::zigzag;

class FfEnergy : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }
};

// The van der Waals class by the plain double loop over every (i, j) and UTL_SET_MEMBER,
// each pair by ff_vdw_energy, summed as the class is defined: sixteen partial sums by the
// pair's place in its row (j - i - 1) mod 16, atom i's gradient gaining its row's partial
// sums at the end of the row, all combined by ffterm::combine_lanes.
float reference_vdw(const fftest::Model& m, const ForceFieldData* s, std::vector<float>* g)
{
    const UtlSet* set = far_ptr(s->vdw_pairs);
    int n = int(m.coords.size() / 3);
    constexpr int kParts = ffterm::kPartialSums;
    float energy[kParts];
    std::fill(energy, energy + kParts, -0.0f);
    // One pair alone into -0 gives its t u (and -t u) exactly, zeros' signs included.
    std::vector<float> alone(g->size(), -0.0f);
    for (int i = 0; i + 1 < n; i++) {
        float part[3][kParts];
        for (auto& axis : part)
            std::fill(axis, axis + kParts, -0.0f);
        for (int j = i + 1; j < n; j++)
            if (UTL_SET_MEMBER(set, int16_t(ff_pair_index(i, j, n)))) {
                float e = fftest::vdw_pair_energy(m, i, j, alone.data());
                int l = (j - i - 1) % kParts;
                energy[l] = energy[l] + e;
                for (int k = 0; k < 3; k++) {
                    part[k][l] = part[k][l] + alone[3 * i + k];
                    (*g)[3 * j + k] = (*g)[3 * j + k] + alone[3 * j + k];
                    alone[3 * i + k] = alone[3 * j + k] = -0.0f;
                }
            }
        for (int k = 0; k < 3; k++)
            (*g)[3 * i + k] = (*g)[3 * i + k] + ffterm::combine_lanes(part[k]);
    }
    return 0.0f + ffterm::combine_lanes(energy);
}

TEST_F(FfEnergy, IsTheSumOfItsTermsInListOrder)
{
    fftest::Model m = zigzag(37, 3);
    ForceFieldData* s = fftest::build(m);
    ASSERT_TRUE(s && ff_check(s));
    std::vector<float> g(m.coords.size()), h(m.coords.size(), 0.0f);
    double e = ff_energy(m.coords.data(), g.data(), s);
    EXPECT_FALSE(UTL_ERROR_PENDING());

    // The same sums by hand, term by term in list order and pair by pair over every (i, j).
    const float* x = m.coords.data();
    float cls[5] = {0, 0, 0, 0, 0};
    for (const BondTerm& b : m.bonds)
        cls[0] = cls[0] + ff_bond_energy(x, h.data(), &b, m.bond_params.data());
    for (const AngleTerm& a : m.angles)
        cls[1] = cls[1] + ff_angle_energy(x, h.data(), &a);
    for (const TorsionTerm& t : m.torsions)
        cls[2] = cls[2] + ff_torsion_energy(x, h.data(), &t);
    for (const OopTerm& o : m.oops)
        cls[3] = cls[3] + ff_oop_energy(x, h.data(), &o);
    cls[4] = reference_vdw(m, s, &h);
    double total = 0.0;
    const float* te = far_array(s->term_energy, 5);
    for (int c = 0; c < 5; c++) {
        EXPECT_EQ(std::bit_cast<uint32_t>(te[c]), std::bit_cast<uint32_t>(cls[c])) << "class " << c;
        total = total + cls[c];
    }
    EXPECT_EQ(e, total);
    EXPECT_EQ(0, memcmp(g.data(), h.data(), g.size() * sizeof(float))) << "gradient differs";
    EXPECT_NE(te[4], 0.0f);
}

TEST_F(FfEnergy, PairWalkGivesTheBitsOfThePlainLoop)
{
    struct Case {
        const char* reason;
        int atoms;
        bool squeeze;       // two atoms 0.5 apart: a close contact inside a row
        int drop_after;     // remove every member of this row after the first evaluation
    } cases[] = {
        {"a short chain", 9, false, -1},
        {"rows across several vectors of lanes", 200, false, -1},
        {"a close contact among far pairs", 61, true, -1},
        {"the set changed between two evaluations", 61, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fftest::Model m = zigzag(c.atoms, 5);
        if (c.squeeze) {
            m.coords[3 * 40] = m.coords[3 * 20] + 0.3f;
            m.coords[3 * 40 + 1] = m.coords[3 * 20 + 1] + 0.4f;
            m.coords[3 * 40 + 2] = m.coords[3 * 20 + 2];
            m.vdw.push_back({20, 40});
        }
        ForceFieldData* s = fftest::build(m);
        ASSERT_NE(s, nullptr);
        FfWork work;  // kept from one round to the next, as a minimisation keeps it
        for (int round = 0; round < 2; round++) {
            if (round == 1 && c.drop_after >= 0) {
                UtlSet* set = far_ptr(s->vdw_pairs);
                for (int j = c.drop_after + 1; j < c.atoms; j++)
                    UTL_SET_DELETE(set, int16_t(ff_pair_index(c.drop_after, j, c.atoms)));
            }
            std::vector<float> g(m.coords.size(), 0.0f), h(m.coords.size(), 0.0f);
            float walk = ff_vdw_class(&work, m.coords.data(), g.data(), s);
            float plain = reference_vdw(m, s, &h);
            EXPECT_EQ(std::bit_cast<uint32_t>(walk), std::bit_cast<uint32_t>(plain)) << "round " << round;
            EXPECT_EQ(0, memcmp(g.data(), h.data(), g.size() * sizeof(float))) << "round " << round;
        }
        if (c.squeeze) {
            std::vector<float> g(m.coords.size());
            EXPECT_GT(ff_vdw_class(&work, m.coords.data(), g.data(), s), 1000.0f) << "the close contact counts";
        }
    }
}

// Random clouds of atoms, some pairs closer than 0.4 R, a random pair set and a gradient
// that already holds values (among them -0 and +0, which the walk's padding must leave as
// they are; in some rounds every epsilon is 0, so zeros are all that is added): the walk against the plain loop, to the bit.
TEST_F(FfEnergy, PairWalkOnRandomCloudsGivesTheBitsOfThePlainLoop)
{
    std::mt19937 rng(17);
    FfWork work;  // one for every cloud: its list must follow each new structure
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        std::uniform_int_distribution<int> size(2, 90);
        int atoms = size(rng);
        float box = std::uniform_real_distribution<float>(1.0f, 8.0f)(rng);
        std::uniform_real_distribution<float> place(-box, box);
        fftest::Model m = zigzag(atoms, unsigned(round));
        for (float& c : m.coords)
            c = place(rng);
        if (round % 4 == 1)  // every pair gives -0 or +0: the signs of zeros must survive
            m.eps.assign(m.eps.size(), 0.0f);
        std::bernoulli_distribution keep(round % 3 == 0 ? 0.2 : 0.9);
        m.vdw.clear();
        for (int i = 0; i + 1 < atoms; i++)
            for (int j = i + 1; j < atoms; j++)
                if (keep(rng))
                    m.vdw.push_back({int16_t(i), int16_t(j)});
        ForceFieldData* s = fftest::build(m);
        ASSERT_NE(s, nullptr);
        std::vector<float> g(m.coords.size());
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        for (size_t k = 0; k < g.size(); k++)
            g[k] = k % 4 == 0 ? -0.0f : k % 4 == 1 ? 0.0f : value(rng);
        std::vector<float> h = g;
        float walk = ff_vdw_class(&work, m.coords.data(), g.data(), s);
        float plain = reference_vdw(m, s, &h);
        EXPECT_EQ(std::bit_cast<uint32_t>(walk), std::bit_cast<uint32_t>(plain));
        EXPECT_EQ(0, memcmp(g.data(), h.data(), g.size() * sizeof(float))) << "gradient differs";
    }
}

TEST_F(FfEnergy, GradientMatchesCentralDifferencesAndIsReproducible)
{
    fftest::Model m = zigzag(24, 9);
    ForceFieldData* s = fftest::build(m);
    ASSERT_NE(s, nullptr);
    Term whole = [s](const float* x, float* g) { return ff_energy(x, g, s); };
    expect_gradient(whole, m.coords);
    expect_translation_invariant(whole, m.coords);
    std::vector<float> g1(m.coords.size()), g2(m.coords.size());
    double e1 = ff_energy(m.coords.data(), g1.data(), s);
    double e2 = ff_energy(m.coords.data(), g2.data(), s);
    EXPECT_EQ(std::bit_cast<uint64_t>(e1), std::bit_cast<uint64_t>(e2));
    EXPECT_EQ(0, memcmp(g1.data(), g2.data(), g1.size() * sizeof(float)));
}

TEST_F(FfEnergy, ClassWithoutTermsIsZero)
{
    fftest::Model m;
    m.coords = {0, 0, 0, 1.2f, 0, 0, 1.8f, 1.0f, 0};
    m.bonds = {{0, 1, 0}, {1, 2, 0}};
    ForceFieldData* s = fftest::build(m);
    std::vector<float> g(9);
    double e = ff_energy(m.coords.data(), g.data(), s);
    const float* te = far_array(s->term_energy, 5);
    EXPECT_GT(te[0], 0.0f);
    for (int c = 1; c < 5; c++)
        EXPECT_EQ(te[c], 0.0f) << "class " << c;
    EXPECT_EQ(e, double(te[0]));
}

TEST_F(FfEnergy, PairIndexNeedsMoreThanSixteenBits)
{
    // For 220 atoms (2n - p - 1) p passes 32767 from p = 92 on; the index itself fits.
    EXPECT_EQ(ff_pair_index(0, 1, 220), 1);
    EXPECT_EQ(ff_pair_index(219, 219, 220), 220 * 221 / 2 - 1);
    EXPECT_EQ(ff_pair_index(100, 150, 220), (439 - 100) * 100 / 2 + 150);
    // Consecutive rows follow each other without a gap.
    for (int p = 0; p + 1 < 220; p++)
        EXPECT_EQ(ff_pair_index(p, 219, 220) + 1, ff_pair_index(p + 1, p + 1, 220));
}

TEST_F(FfEnergy, StructureThatDoesNotResolveIsRecorded)
{
    fftest::Model m = zigzag(6, 1);
    ForceFieldData* s = fftest::build(m);
    std::vector<float> g(m.coords.size());
    s->n_angles = 400;  // more records than the block holds
    EXPECT_EQ(ff_check(s), 0);
    ff_energy(m.coords.data(), g.data(), s);
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNullPtr}));
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"ff_energy"});
    s->n_angles = int16_t(m.angles.size());
    EXPECT_EQ(ff_check(s), 1);
    s->bonds.off = 0;  // a term list missing
    EXPECT_EQ(ff_check(s), 0);
}

// The math error notices, in order, as the registered handler hears them.
std::vector<std::pair<int, std::string>> g_notices;
void record_notice(int kind, const char* name, double, double) { g_notices.push_back({kind, name}); }

TEST_F(FfEnergy, AngleAndTorsionBlocksGiveTheBitsAndNoticesOfTheTermByTermLoop)
{
    // Angles and torsions over random clouds, in counts around whole blocks of lanes and
    // around the 4- and 8-lane widths of a short last block, among
    // them the guard cases: atoms that coincide or lie in a line (an arm or l <= 0.0001,
    // w <= 0.0001, a cosine past +-1), flat torsions (|sin phi| near 0, the divisor 1), huge
    // and tiny coordinates, NaN and infinite ones, and force constants and barriers so
    // large that the factor overflows. The notices (sqrt, acos, atan2, cos then sin) must
    // come in the same order, and every bit, NaNs' signs included, must be the same.
    pmath::Handler old = pmath::set_handler(record_notice);
    std::mt19937 rng(29);
    const int counts[] = {1, 4, 5, 8, 9, 15, 16, 17, 20, 25, 33, 64, 70};
    const int kinds = int(sizeof counts / sizeof counts[0]);
    for (int round = 0; round < 6 * kinds; round++) {
        SCOPED_TRACE(round);
        int atoms = 12, count = counts[round % kinds];
        std::uniform_real_distribution<float> place(-2.0f, 2.0f);
        fftest::Model m;
        for (int i = 0; i < 3 * atoms; i++)
            m.coords.push_back(place(rng));
        m.atom_type.assign(size_t(atoms), 0);
        // Atom 1 on atom 0; atoms 2, 3, 4 in a line; atoms 5, 6, 7, 10 in one plane (z = 0.5),
        // 8 barely off it (|sin phi| about the flat-torsion threshold); 10, 11 and 5 at one
        // y. In even rounds one coordinate of atom 9 is huge, tiny, a zero, NaN or infinite,
        // and some constants and barriers overflow the factor; in the planes some vectors
        // have components exactly 0, which make NaN with an infinite factor. Odd rounds
        // stay finite, since an infinite or NaN gradient would hide a wrong value.
        for (int k = 0; k < 3; k++) {
            m.coords[3 + k] = m.coords[k];
            m.coords[9 + k] = m.coords[6 + k] + 0.7f * (m.coords[6 + k] - m.coords[12 + k]);
        }
        for (int i : {5, 6, 7, 8, 10})
            m.coords[3 * i + 2] = 0.5f;
        m.coords[3 * 10 + 1] = m.coords[3 * 11 + 1] = m.coords[3 * 5 + 1];
        m.coords[3 * 8 + 2] = 0.5f + std::uniform_real_distribution<float>(2e-4f, 2.5e-3f)(rng);
        const float odd[] = {3e19f, 1e-20f, std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f};
        if (round % 2 == 0)
            m.coords[3 * 9 + round % 3] = odd[(round / 2) % 7];
        std::uniform_int_distribution<int> atom(0, atoms - 1), period(-6, 6);
        std::uniform_real_distribution<float> barrier(-2.0f, 2.0f), theta0(60.0f, 180.0f);
        auto big = [](int t, float usual) { return t % 2 ? 3e38f : t % 4 ? -1e37f : usual; };
        for (int t = 0; t < count; t++) {
            int16_t q[4] = {5, 6, 7, int16_t(t % 5 == 0 ? 10 : 8)};
            if (t % 5 <= 1)  // from the plane of atoms 5, 6, 7, 10 or nearly, in any order
                std::shuffle(q, q + 4, rng);
            else
                for (int16_t& a : q)
                    a = int16_t(atom(rng));
            float v = barrier(rng);
            int16_t n = int16_t(period(rng));
            if (n == 0 && t % 5 <= 1)  // a flat torsion with a slope
                n = 1;
            bool huge = round % 2 == 0;
            m.torsions.push_back({q[0], q[1], q[2], q[3], n, huge && t % 3 == 0 ? big(t, v) : v});
            if (t % 7 == 2)  // along the line of atoms 2, 3, 4
                q[0] = 2, q[1] = 3, q[2] = 4;
            if (t % 7 == 4)  // at one y
                q[0] = 10, q[1] = 11, q[2] = 5;
            m.angles.push_back({q[0], q[2], q[1], theta0(rng), huge && t % 7 >= 4 ? big(t, 0.03f) : 0.03f});
        }
        ForceFieldData* s = fftest::build(m);
        ASSERT_TRUE(s && ff_check(s));
        std::vector<float> g(m.coords.size()), h(m.coords.size(), 0.0f);
        g_notices.clear();
        ff_energy(m.coords.data(), g.data(), s);
        std::vector<std::pair<int, std::string>> block_notices = g_notices;
        UTL_ERROR_CLEAR();

        g_notices.clear();
        float angles = 0.0f, torsions = 0.0f;
        for (const AngleTerm& a : m.angles)
            angles = angles + ff_angle_energy(m.coords.data(), h.data(), &a);
        for (const TorsionTerm& t : m.torsions)
            torsions = torsions + ff_torsion_energy(m.coords.data(), h.data(), &t);
        EXPECT_FALSE(UTL_ERROR_PENDING());
        const float* te = far_array(s->term_energy, 5);
        EXPECT_EQ(std::bit_cast<uint32_t>(te[1]), std::bit_cast<uint32_t>(angles));
        EXPECT_EQ(std::bit_cast<uint32_t>(te[2]), std::bit_cast<uint32_t>(torsions));
        EXPECT_EQ(block_notices, g_notices);
        for (size_t k = 0; k < g.size(); k++)  // to the bit, NaNs' signs included
            if (std::bit_cast<uint32_t>(g[k]) != std::bit_cast<uint32_t>(h[k])) {
                ADD_FAILURE() << "gradient component " << k << ": " << std::hexfloat << g[k] << " against " << h[k];
                break;
            }
    }
    pmath::set_handler(old);
}

}  // namespace
