// The physics that the term routines and the vector lanes share: the constants of the
// force field, an angle's energy from its cosine, a torsion's energy from its angle, and
// one van der Waals pair.
//
// Everything here is single precision in the order the formulas give (the build forbids
// contracted multiply-add and fast-math), so a term gives the same bits whether the term
// routine computes it alone or a block of lanes computes it beside others.
#pragma once

#include "pclib/ff/ffdata.h"
#include "platform/math/pmath.h"

namespace ffterm {

constexpr double kDegPerRad = 57.29577951;
constexpr double kDegenerate = 0.0001;  // squared lengths and cross-product lengths
constexpr float kFlatSine = 0.001f;     // smallest |sin phi| used as a divisor

constexpr float kCloseContact = 0.16f;  // s = (d / R)^2 below which the tangent is used
constexpr float kTangentA = 771440.0f;
constexpr float kTangentB = 1780800.0f;
constexpr float kTinyDistSq = 1.0e-8f;  // smallest divisor of the direction

// An angle's energy 1/2 K (theta - theta0)^2, theta in degrees from the cosine c (already
// clamped to [-1, 1]), and the factor K (theta - theta0) of its gradient.
inline float angle_energy_factor(const AngleTerm* term, float c, float* factor)
{
    float theta = pmath::acos(c) * kDegPerRad;
    float delta = theta - term->theta0;
    float f = term->k * delta;
    *factor = f;
    return 0.5f * f * delta;
}

// A torsion's energy from its angle phi (radians): 1/2 V (1 + cos n phi) for n >= 0,
// 1/2 V (1 - cos |n| phi) for n < 0; and the factor dE/dphi of its gradient vectors.
inline void torsion_energy_factor(const TorsionTerm* term, float phi, float* energy, float* factor)
{
    float e, f;
    int n = term->n;
    double sin_np, cos_np;
    if (n >= 0) {
        float np = float(n) * phi;
        pmath::sincos(np, &sin_np, &cos_np);
        e = (cos_np + 1.0) * term->v * 0.5;
        f = -(term->v * float(n) * float(sin_np) * 0.5f);
    } else {
        float np = float(-n) * phi;
        pmath::sincos(np, &sin_np, &cos_np);
        e = (1.0 - cos_np) * term->v * 0.5;
        f = -(term->v * float(n) * float(sin_np) * 0.5f);
    }
    *energy = e;
    *factor = f;
}

// One van der Waals pair's energy and t u, the gradient added to atom i and taken from
// atom j.
struct PairResult {
    float e;
    float tu[3];
};

// The pair with d = x_i - x_j, R = R_i + R_j and epsilon, both as floats. Below d = 0.4 R
// the 6-12 curve is replaced by its tangent at d = 0.4 R; above, the Lennard-Jones 6-12
// form with its minimum -epsilon at d = R.
inline PairResult vdw_pair(float dx, float dy, float dz, float r, float ef)
{
    float d2 = (dx * dx + dy * dy) + dz * dz;
    float s = d2 / r;
    s = s / r;  // (d / R)^2
    float e, t;
    if (s < kCloseContact) {
        // The slope of the tangent is the derivative of this energy (times d), so the
        // gradient matches the energy on both sides of the seam.
        float root = float(pmath::sqrt(s));
        e = ef * (kTangentA - kTangentB * root);
        t = -kTangentB * ef * root;
    } else {
        float q = 1.0f / s;
        q = q / s;
        q = q / s;  // (R / d)^6
        float q2 = q * q;
        e = (q2 - 2.0f * q) * ef;
        t = (q - q2) * ef * 12.0f;
    }
    float div = d2 < kTinyDistSq ? kTinyDistSq : d2;
    return PairResult{e, {t * (dx / div), t * (dy / div), t * (dz / div)}};
}

// g[3i + k] += value.
inline void add(float* g, int i, int k, float value) { g[3 * i + k] = g[3 * i + k] + value; }

}  // namespace ffterm
