// The van der Waals term of one pair, as a chemist reads it; the pair energy itself is
// ffterm::vdw_pair (terms.h), which the pair walk (pair_walk.cpp) evaluates in lanes.
#include "minim/energy.h"
#include "minim/terms.h"

double ff_vdw_energy(const float* x, float* g, int16_t i, int16_t j, double ri, double rj,
                     double eps)
{
    float dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
    ffterm::PairResult p = ffterm::vdw_pair(dx, dy, dz, float(ri + rj), float(eps));
    for (int k = 0; k < 3; k++) {
        g[3 * i + k] = g[3 * i + k] + p.tu[k];
        g[3 * j + k] = g[3 * j + k] - p.tu[k];
    }
    return p.e;
}

float ff_vdw_class(FfWork* work, const float* x, float* g, const ForceFieldData* s)
{
    FfView v;
    if (!ff_view(s, &v))
        return 0.0f;
    return ff_vdw_sum(work, x, g, v);
}
