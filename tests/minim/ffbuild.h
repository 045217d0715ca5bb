// Force-field structures built by hand in the host memory of a fresh test workspace, for
// the tests of the energy terms and of the minimiser without a set-up run.
#pragma once

#include <cstdint>
#include <vector>

#include "pclib/ff/ffdata.h"

namespace fftest {

// What a structure holds, in plain vectors; build() copies it into host memory.
struct Model {
    std::vector<float> coords;        // 3 per atom
    std::vector<int16_t> atom_type;   // per atom; empty: all type 0
    std::vector<float> radius{1.0f};  // per type
    std::vector<float> eps{0.1f};     // per type pair, T(T+1)/2
    std::vector<BondTerm> bonds;
    std::vector<BondParam> bond_params{{1.09f, 300.0f}};
    std::vector<AngleTerm> angles;
    std::vector<TorsionTerm> torsions;
    std::vector<OopTerm> oops;
    std::vector<std::pair<int, int>> vdw;  // pairs i < j with a van der Waals term
    int16_t mol_id = 0;
};

// The structure in host memory (needs a fresh workspace); fails the test when the host
// refuses a block.
ForceFieldData* build(const Model& m);
// All pairs i < j not named by a bond or as the outer atoms of an angle.
std::vector<std::pair<int, int>> nonbonded_pairs(const Model& m);

// ff_vdw_energy of the pair (i, j), i < j, with the radii of their types and the epsilon of
// the type pair; the pair's gradient is added into g.
double vdw_pair_energy(const Model& m, int i, int j, float* g);

// A molecule of `atoms` atoms: a zigzag chain with bonds, angles, torsions, out-of-plane
// terms, three types and a van der Waals pair set (most nonbonded pairs) whose rows cross
// word boundaries; the coordinates jittered by the seed.
Model zigzag(int atoms, unsigned seed);

// Central differences of energy(x) at x with step h, one per coordinate.
template <class F>
std::vector<double> central_differences(std::vector<float> x, F energy, float h)
{
    std::vector<double> d(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        float keep = x[i];
        float hi = keep + h, lo = keep - h;
        x[i] = hi;
        double up = energy(x);
        x[i] = lo;
        double down = energy(x);
        x[i] = keep;
        d[i] = (up - down) / (double(hi) - double(lo));
    }
    return d;
}

}  // namespace fftest
