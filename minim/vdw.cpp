// The van der Waals term and its class sum over the pairs of vdw_pairs.
//
// The pairs (i, j), i < j, of one row i have consecutive pair indices, so the sum walks the
// set's bit words row by row and visits the members in the order of the double loop over
// i and j, without testing the pairs that are not members. Each pair is evaluated in single
// precision, every operation rounded to float in the order of the formula, so a pair gives
// the same bits whether it is computed alone (ff_vdw_energy) or inside the walk.
#include <cstring>

#include "minim/energy.h"
#include "minim/ffview.h"
#include "platform/math/pmath.h"

namespace {

constexpr float kCloseContact = 0.16f;  // s = (d / R)^2 below which the tangent is used
constexpr float kTangentA = 771440.0f;
constexpr float kTangentB = 1780800.0f;
constexpr float kTinyDistSq = 1.0e-8f;  // smallest divisor of the direction

struct PairResult {
    float e;   // energy
    float tu[3];  // t * u, added to atom i and taken from atom j
};

// One pair: dx = x_i - x_j; r = R_i + R_j (a float), ef = epsilon (a float).
inline PairResult vdw_pair(float dx, float dy, float dz, float r, float ef)
{
    float d2 = (dx * dx + dy * dy) + dz * dz;
    float s = d2 / r;
    s = s / r;
    float e, t;
    if (s < kCloseContact) {
        // The tangent of the 6-12 curve at d = 0.4 R; its slope is the derivative of this
        // energy (times d), so the gradient matches the energy on both sides of the seam.
        float root = float(pmath::sqrt(s));
        e = ef * (kTangentA - kTangentB * root);
        t = -kTangentB * ef * root;
    } else {
        float q = 1.0f / s;
        q = q / s;
        q = q / s;
        float q2 = q * q;
        e = (q2 - 2.0f * q) * ef;
        t = (q - q2) * ef * 12.0f;
    }
    float div = d2 < kTinyDistSq ? kTinyDistSq : d2;
    return PairResult{e, {t * (dx / div), t * (dy / div), t * (dz / div)}};
}

int count_trailing(uint32_t w) { return __builtin_ctz(w); }

}  // namespace

double ff_vdw_energy(const float* x, float* g, int16_t i, int16_t j, double ri, double rj,
                     double eps)
{
    float dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
    PairResult p = vdw_pair(dx, dy, dz, float(ri + rj), float(eps));
    for (int k = 0; k < 3; k++) {
        g[3 * i + k] = g[3 * i + k] + p.tu[k];
        g[3 * j + k] = g[3 * j + k] - p.tu[k];
    }
    return p.e;
}

float ff_vdw_sum(const float* x, float* g, const FfView& v)
{
    float sum = 0.0f;
    if (!v.pair_words)
        return sum;
    const int n = v.n, types = v.types;
    constexpr int kMaxRowTypes = 256;
    float rsum[kMaxRowTypes], reps[kMaxRowTypes];
    for (int i = 0; i + 1 < n; i++) {
        int ti = v.atom_type[i];
        float ri = v.vdw_radius[ti];
        for (int t = 0; t < types && t < kMaxRowTypes; t++) {
            rsum[t] = float(double(ri) + double(v.vdw_radius[t]));
            int lo = t < ti ? t : ti, hi = t < ti ? ti : t;
            reps[t] = v.vdw_eps[ff_pair_index(lo, hi, types)];
        }
        const int32_t base = ff_pair_index(i, 0, n);  // pair (i, j) has index base + j
        const int32_t first = base + i + 1, last = base + n - 1;
        float xi = x[3 * i], yi = x[3 * i + 1], zi = x[3 * i + 2];
        float gx = g[3 * i], gy = g[3 * i + 1], gz = g[3 * i + 2];
        for (int32_t w = first / 16; w <= last / 16; w++) {
            uint32_t bits = v.pair_words[w];
            if (w == first / 16)
                bits &= ~0u << (first % 16);
            if (w == last / 16)
                bits &= (2u << (last % 16)) - 1u;
            while (bits) {
                int j = int(w * 16 + count_trailing(bits) - base);
                bits &= bits - 1u;
                int tj = v.atom_type[j];
                float* gj = g + 3 * j;
                float r, e;
                if (tj < kMaxRowTypes) {
                    r = rsum[tj];
                    e = reps[tj];
                } else {
                    r = float(double(ri) + double(v.vdw_radius[tj]));
                    e = v.vdw_eps[ti < tj ? ff_pair_index(ti, tj, types) : ff_pair_index(tj, ti, types)];
                }
                PairResult p = vdw_pair(xi - x[3 * j], yi - x[3 * j + 1], zi - x[3 * j + 2], r, e);
                sum = sum + p.e;
                gx = gx + p.tu[0];
                gy = gy + p.tu[1];
                gz = gz + p.tu[2];
                gj[0] = gj[0] - p.tu[0];
                gj[1] = gj[1] - p.tu[1];
                gj[2] = gj[2] - p.tu[2];
            }
        }
        g[3 * i] = gx;
        g[3 * i + 1] = gy;
        g[3 * i + 2] = gz;
    }
    return sum;
}

float ff_vdw_class(const float* x, float* g, const ForceFieldData* s)
{
    FfView v;
    if (!ff_view(s, &v))
        return 0.0f;
    return ff_vdw_sum(x, g, v);
}
