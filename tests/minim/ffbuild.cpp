// Hand-built force-field structures for the minimiser's tests.
#include "tests/minim/ffbuild.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "minim/energy.h"
#include "pclib/ff/ff.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/util/util.h"

namespace fftest {

namespace {

// A Model of plain vectors is turned into a force-field structure in host memory, each vector
// copied into a block of its own, so the Model may change or go afterwards. The other functions
// work on the Model alone: one lists its nonbonded pairs, one gives the energy of a single pair,
// and one makes a repeatable chain of any length. Both sides number pairs through ff_pair_index
// with the smaller index first, which must stay so for them to agree.
template <class T>
Far<T> copy_block(const std::vector<T>& v)
{
    if (v.empty())
        return Far<T>{0};
    Far<T> f = host_new<T>(int32_t(v.size()));
    T* p = far_array(f, uint32_t(v.size()));
    EXPECT_NE(p, nullptr) << "host memory refused " << v.size() << " records";
    // The EXPECT above only records the failure, so the copy still needs its own guard.
    if (p)
        memcpy(static_cast<void*>(p), v.data(), v.size() * sizeof(T));
    return f;
}

}  // namespace

ForceFieldData* build(const Model& m)
{
    // Cleared memory matters because fields not set below then read as zero.
    Far<ForceFieldData> f = host_new_cleared<ForceFieldData>(1);
    ForceFieldData* s = far_ptr(f);
    EXPECT_NE(s, nullptr);
    if (!s)
        return nullptr;
    int n = int(m.coords.size() / 3);
    s->mol_id = m.mol_id;
    s->n_atoms = int16_t(n);
    s->n_types = int16_t(m.radius.size());
    s->n_bonds = int16_t(m.bonds.size());
    s->n_angles = int16_t(m.angles.size());
    s->n_torsions = int16_t(m.torsions.size());
    s->n_oops = int16_t(m.oops.size());
    std::vector<int16_t> types = m.atom_type;
    // Atoms without a given type get type 0, so a Model may leave atom_type empty; vdw_pair_energy
    // assumes the same.
    types.resize(size_t(n), 0);
    s->atom_type = copy_block(types);
    // Force-field type t stands for atom type t + 1 of the workspace's table.
    std::vector<int16_t> type_atype(m.radius.size());
    for (size_t t = 0; t < type_atype.size(); t++)
        type_atype[t] = int16_t(t + 1);
    s->type_atype = copy_block(type_atype);
    s->coords = copy_block(m.coords);
    s->bonds = copy_block(m.bonds);
    s->bond_params = copy_block(m.bond_params);
    s->angles = copy_block(m.angles);
    s->torsions = copy_block(m.torsions);
    s->oops = copy_block(m.oops);
    s->vdw_radius = copy_block(m.radius);
    s->vdw_eps = copy_block(m.eps);
    s->term_energy = copy_block(std::vector<float>(kTermClasses, 0.0f));
    // One place for each pair i <= j, the diagonal included: 4 atoms need 10. The size is passed
    // as 16 bits, which holds up to 255 atoms (32640).
    UtlSet* set = UTL_SET_CREATE(int16_t(n * (n + 1) / 2));
    EXPECT_NE(set, nullptr);
    for (auto [i, j] : m.vdw)
        UTL_SET_INSERT(set, int16_t(ff_pair_index(i, j, n)));
    s->vdw_pairs = far_of(set);
    return s;
}

std::vector<std::pair<int, int>> nonbonded_pairs(const Model& m)
{
    std::set<std::pair<int, int>> excluded;
    // Storing the smaller atom first lets the lookup below, where i < j, find a pair whichever way
    // round its term names it.
    auto ex = [&](int a, int b) { excluded.insert({std::min(a, b), std::max(a, b)}); };
    for (const BondTerm& b : m.bonds)
        ex(b.a, b.b);
    for (const AngleTerm& a : m.angles)
        ex(a.a, a.b);
    std::vector<std::pair<int, int>> pairs;
    int n = int(m.coords.size() / 3);
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (!excluded.count({i, j}))
                pairs.push_back({i, j});
    return pairs;
}

double vdw_pair_energy(const Model& m, int i, int j, float* g)
{
    const int types = int(m.radius.size());
    const int ti = m.atom_type.empty() ? 0 : m.atom_type[size_t(i)];
    const int tj = m.atom_type.empty() ? 0 : m.atom_type[size_t(j)];
    // eps has one entry for each unordered pair of types, so the smaller type goes first; three
    // types need 6 entries.
    double eps = m.eps[size_t(ff_pair_index(std::min(ti, tj), std::max(ti, tj), types))];
    return ff_vdw_energy(m.coords.data(), g, int16_t(i), int16_t(j), m.radius[size_t(ti)],
                         m.radius[size_t(tj)], eps);
}

Model zigzag(int atoms, unsigned seed)
{
    // Atoms and jitter are drawn from one seeded stream, so reordering the pushes below would
    // change every geometry made from a given seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    Model m;
    for (int i = 0; i < atoms; i++) {
        m.coords.push_back(1.25f * i + jitter(rng));
        m.coords.push_back((i % 2 ? 0.85f : 0.0f) + jitter(rng));
        m.coords.push_back(0.3f * (i % 3) + jitter(rng));
        m.atom_type.push_back(int16_t(i % 3));
    }
    m.radius = {1.9f, 1.5f, 1.2f};
    m.eps = {0.044f, 0.05f, 0.03f, 0.06f, 0.04f, 0.02f};
    m.bond_params = {{1.09f, 300.0f}, {1.53f, 317.0f}, {1.45f, 337.0f}};
    // The loop bounds make short chains work: one atom gives no bonds, and angles start at three
    // atoms, torsions at four.
    for (int i = 0; i + 1 < atoms; i++)
        m.bonds.push_back({int16_t(i), int16_t(i + 1), int16_t(i % 3)});
    for (int i = 0; i + 2 < atoms; i++)
        m.angles.push_back({int16_t(i), int16_t(i + 1), int16_t(i + 2), 109.5f + i % 4, 0.03f});
    // Odd terms get 3 and even ones -2, so both signs of this field occur.
    for (int i = 0; i + 3 < atoms; i++)
        m.torsions.push_back({int16_t(i), int16_t(i + 1), int16_t(i + 2), int16_t(i + 3),
                              int16_t(i % 2 ? 3 : -2), 0.2f + 0.1f * (i % 3)});
    for (int i = 1; i + 2 < atoms; i += 4)
        m.oops.push_back({int16_t(i - 1), int16_t(i + 1), int16_t(i + 2), int16_t(i), 600.0f});
    // This comes last because the pair list is derived from the bonds and angles above. Some pairs
    // are dropped on purpose by number, such as 0-5 (5) and 1-3 (10), so the set differs from the
    // full list.
    for (auto pr : nonbonded_pairs(m))
        if ((pr.first * 7 + pr.second) % 5 != 0)
            m.vdw.push_back(pr);
    return m;
}

}  // namespace fftest
