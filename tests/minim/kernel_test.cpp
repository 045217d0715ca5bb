// The energy kernel as a whole: its work kept between evaluations gives the bits of a
// fresh evaluation, evaluations on several threads each with its own work do not meet,
// the lanes run the variant the build asks for, a digest of energies and gradients that
// the variants' builds compare (tests/minim/isa_variants.sh), and the kernel's own
// trigonometry and sums within their bounds of double-precision evaluations.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "minim/energy.h"
#include "minim/lanes.h"
#include "minim/terms.h"
#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "tests/minim/ffbuild.h"
#include "tests/support/support.h"

namespace {

using fftest::Model;

class Kernel : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }
};

// One evaluation's results: the total, the five class sums and the gradient.
struct Result {
    double total = 0.0;
    float classes[kTermClasses] = {};
    std::vector<float> g;
};

Result evaluate(FfWork* work, const ForceFieldData* s, const std::vector<float>& x)
{
    Result r;
    r.g.assign(x.size(), 0.0f);
    r.total = work ? ff_energy_with(work, x.data(), r.g.data(), s)
                   : ff_energy(x.data(), r.g.data(), const_cast<ForceFieldData*>(s));
    memcpy(r.classes, far_array(s->term_energy, kTermClasses), sizeof r.classes);
    return r;
}

bool same_bits(const Result& a, const Result& b)
{
    return std::bit_cast<uint64_t>(a.total) == std::bit_cast<uint64_t>(b.total) &&
           memcmp(a.classes, b.classes, sizeof a.classes) == 0 && a.g.size() == b.g.size() &&
           memcmp(a.g.data(), b.g.data(), a.g.size() * sizeof(float)) == 0;
}

// Structures of the digest: zigzag chains of several sizes (rows of one vector of lanes
// and of many), one with a close contact, and random clouds among whose atoms some
// coincide, lie in a line or make flat torsions, with every kind of term.
std::vector<Model> fixtures()
{
    std::vector<Model> all;
    for (int atoms : {5, 20, 37, 61, 130, 220})
        all.push_back(fftest::zigzag(atoms, unsigned(atoms)));
    Model close = fftest::zigzag(61, 2);
    for (int k = 0; k < 3; k++)
        close.coords[3 * 40 + k] = close.coords[3 * 20 + k] + (k == 0 ? 0.3f : k == 1 ? 0.4f : 0.0f);
    close.vdw.push_back({20, 40});
    all.push_back(close);
    std::mt19937 rng(41);
    for (int round = 0; round < 8; round++) {
        const int atoms = 24;
        Model m = fftest::zigzag(atoms, unsigned(100 + round));
        std::uniform_real_distribution<float> place(-2.5f, 2.5f);
        for (float& c : m.coords)
            c = place(rng);
        for (int k = 0; k < 3; k++) {
            m.coords[3 + k] = m.coords[k];                                        // 1 on 0
            m.coords[9 + k] = 2.0f * m.coords[6 + k] - m.coords[12 + k];          // 3, 2, 4 in a line
            m.coords[3 * 8 + k] = m.coords[3 * 5 + k] + m.coords[3 * 7 + k] - m.coords[3 * 6 + k];  // 5..8 flat
        }
        m.angles.push_back({2, 4, 3, 120.0f, 0.03f});
        m.torsions.push_back({5, 6, 7, 8, 2, 1.5f});
        m.torsions.push_back({0, 1, 2, 3, 3, 0.2f});
        all.push_back(m);
    }
    return all;
}

TEST_F(Kernel, WorkKeptBetweenEvaluationsGivesTheBitsOfAFreshOne)
{
    // One work through every fixture and back again, the coordinates moved in between: its
    // list must follow each structure, and its results be those of a fresh evaluation.
    std::vector<Model> models = fixtures();
    std::vector<ForceFieldData*> built;
    for (const Model& m : models)
        built.push_back(fftest::build(m));
    FfWork work;
    for (int pass = 0; pass < 2; pass++)
        for (size_t k = 0; k < models.size(); k++) {
            SCOPED_TRACE("fixture " + std::to_string(k) + " pass " + std::to_string(pass));
            std::vector<float> x = models[k].coords;
            x[0] = x[0] + 0.01f * float(pass);
            EXPECT_TRUE(same_bits(evaluate(&work, built[k], x), evaluate(nullptr, built[k], x)));
        }
    EXPECT_FALSE(UTL_ERROR_PENDING());
}

TEST_F(Kernel, EvaluationsOnSeveralThreadsEachWithItsWorkGiveTheBitsOfOneAlone)
{
    // Four structures of different sizes, each evaluated again and again on a thread of its
    // own: a cache or a row shared between them would mix one structure's pairs into
    // another's sums.
    const int sizes[] = {20, 61, 130, 220};
    std::vector<ForceFieldData*> built;
    std::vector<std::vector<float>> coords;
    std::vector<Result> alone;
    for (int atoms : sizes) {
        Model m = fftest::zigzag(atoms, unsigned(atoms) + 7);
        built.push_back(fftest::build(m));
        coords.push_back(m.coords);
        FfWork work;
        alone.push_back(evaluate(&work, built.back(), m.coords));
    }
    std::vector<int> mismatches(built.size(), 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < built.size(); k++)
        threads.emplace_back([&, k] {
            FfWork work;
            std::vector<float> g(coords[k].size());
            for (int round = 0; round < 200; round++) {
                double e = ff_energy_with(&work, coords[k].data(), g.data(), built[k]);
                if (std::bit_cast<uint64_t>(e) != std::bit_cast<uint64_t>(alone[k].total) ||
                    memcmp(g.data(), alone[k].g.data(), g.size() * sizeof(float)) != 0)
                    mismatches[k]++;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t k = 0; k < built.size(); k++)
        EXPECT_EQ(mismatches[k], 0) << sizes[k] << " atoms";
}

TEST(KernelVariant, TheLanesRunTheVariantTheBuildAsksFor)
{
    std::string build = ff_lanes_build(), runs = ff_lanes_variant();
    if (build != "auto") {
        EXPECT_EQ(runs, build);
        return;
    }
    // Left to run time: the widest the processor has.
    __builtin_cpu_init();
    std::string widest = __builtin_cpu_supports("avx512f") ? "avx512"
                         : __builtin_cpu_supports("avx2") ? "avx2"
                                                           : "baseline";
    EXPECT_EQ(runs, widest);
}

// FNV-1a of the bytes: one word for a whole gradient in the digest.
uint64_t fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

TEST_F(Kernel, DigestOfEnergiesAndGradients)
{
    // Every fixture at its coordinates and at a moved point; the lines name the bits of the
    // total, of each class and of the gradient. With PC_KERNEL_DIGEST=FILE they are written
    // there, for the builds of the variants to compare; each must be reproducible here.
    std::string text = std::string("variant ") + ff_lanes_variant() + "\n";
    std::vector<Model> models = fixtures();
    for (size_t k = 0; k < models.size(); k++) {
        ForceFieldData* s = fftest::build(models[k]);
        for (int point = 0; point < 2; point++) {
            std::vector<float> x = models[k].coords;
            for (size_t c = 0; c < x.size(); c++)
                x[c] = x[c] + 0.003f * float(point) * float(int(c % 7) - 3);
            FfWork work;
            Result r = evaluate(&work, s, x);
            EXPECT_TRUE(same_bits(r, evaluate(&work, s, x))) << "fixture " << k;
            char line[256];
            snprintf(line, sizeof line, "fixture %zu point %d total %016llx classes", k, point,
                     (unsigned long long)std::bit_cast<uint64_t>(r.total));
            text += line;
            for (float c : r.classes) {
                snprintf(line, sizeof line, " %08x", std::bit_cast<uint32_t>(c));
                text += line;
            }
            snprintf(line, sizeof line, " gradient %016llx\n",
                     (unsigned long long)fnv(r.g.data(), r.g.size() * sizeof(float)));
            text += line;
        }
    }
    if (const char* path = std::getenv("PC_KERNEL_DIGEST")) {
        FILE* f = fopen(path, "w");
        ASSERT_NE(f, nullptr) << path;
        fputs(text.c_str(), f);
        fclose(f);
    }
}

}  // namespace

namespace {

// The suite's own trigonometry and the van der Waals sum against evaluations in double
// precision of the same formulas: each within its bound.
TEST(KernelAccuracy, ArcCosineWithinItsBoundOfTheLibrarys)
{
    // The whole range, the seams at +-0.5 and the ends +-1.
    double worst = 0.0;
    for (int k = -200000; k <= 200000; k++) {
        double x = k / 200000.0;
        worst = std::max(worst, std::fabs(ffterm::arc_cosine(x) - std::acos(x)));
    }
    for (double x : {-1.0, -0.5, std::nextafter(-0.5, 0.0), 0.5, std::nextafter(0.5, 1.0), 1.0, -0.0})
        worst = std::max(worst, std::fabs(ffterm::arc_cosine(x) - std::acos(x)));
    EXPECT_LT(worst, 5e-13);
    EXPECT_EQ(ffterm::arc_cosine(1.0), 0.0);
}

TEST(KernelAccuracy, TorsionByTheRecurrenceWithinFloatRoundingOfDouble)
{
    // cos phi and sin phi as the geometry gives them (floats), every periodicity of the
    // tables and beyond the lanes' reach: the energy and the factor against 1/2 V (1 +- cos
    // n phi) and -1/2 V n sin(n phi) in double, within a few float roundings.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> angle(-3.14159265358979, 3.14159265358979);
    for (int n = -8; n <= 8; n++)
        for (int trial = 0; trial < 2000; trial++) {
            double phi = angle(rng);
            const float v = 1.7f;
            TorsionTerm t{0, 1, 2, 3, int16_t(n), v};
            float e, f;
            ffterm::torsion_energy_factor(&t, float(std::cos(phi)), float(std::sin(phi)), &e, &f);
            int m = n < 0 ? -n : n;
            double want_e = n >= 0 ? 0.5 * v * (1.0 + std::cos(m * phi)) : 0.5 * v * (1.0 - std::cos(m * phi));
            double want_f = -0.5 * v * n * std::sin(m * phi);
            // Rounding of cos phi and sin phi moves phi by up to about 1e-7, n phi by n
            // times that; then the float results' own rounding.
            double bound = v * (m * 1.5e-7 + 2.5e-7);
            ASSERT_NEAR(e, want_e, bound) << "n " << n << " phi " << phi;
            ASSERT_NEAR(f, want_f, bound * std::max(m, 1)) << "n " << n << " phi " << phi;
        }
}

class KernelSum : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(KernelSum, VanDerWaalsSumWithinItsBoundOfADoubleSum)
{
    // A chain of 220 atoms (about 23,000 pairs): the class in its sixteen partial sums
    // against the same pair energies summed in double. Its error must stay within a few
    // float roundings of the partial sums' magnitudes, and under one chain of additions'.
    Model m = fftest::zigzag(220, 4);
    ForceFieldData* s = fftest::build(m);
    std::vector<float> g(m.coords.size(), 0.0f);
    std::vector<float> h(m.coords.size(), 0.0f);
    FfWork work;
    float sum = ff_vdw_class(&work, m.coords.data(), g.data(), s);
    const UtlSet* set = far_ptr(s->vdw_pairs);
    const int n = 220;
    double exact = 0.0, magnitude = 0.0;
    int pairs = 0;
    float chain = 0.0f;
    for (int i = 0; i + 1 < n; i++)
        for (int j = i + 1; j < n; j++)
            if (UTL_SET_MEMBER(set, int16_t(ff_pair_index(i, j, n)))) {
                double e = fftest::vdw_pair_energy(m, i, j, h.data());
                exact += e;
                magnitude += std::fabs(e);
                pairs++;
                chain = chain + float(e);
            }
    double error = std::fabs(sum - exact), chain_error = std::fabs(chain - exact);
    // The worst case of a sum of k terms is about k roundings of the magnitudes: here each
    // partial sum's k is a sixteenth of the pairs, and four more combine them.
    EXPECT_LT(error, (pairs / 16 + 4) * 0x1p-24 * magnitude) << "sum " << sum << " exact " << exact;
    EXPECT_LE(error, chain_error) << "no worse than one chain of additions";
    printf("van der Waals class of 220 atoms: error %.3g (partial sums) against %.3g (one chain)\n",
           error, chain_error);
}

}  // namespace
