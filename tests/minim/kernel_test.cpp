// The energy kernel as a whole: its work kept between evaluations gives the bits of a
// fresh evaluation, evaluations on several threads each with its own work do not meet,
// the lanes run the variant the build asks for, and a digest of energies and gradients
// that the variants' builds compare (tests/minim/isa_variants.sh).
#include <bit>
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
