// The physics that the term routines and the vector lanes share: the constants of the
// force field, an angle's energy from its cosine, a torsion's energy from cos phi and
// sin phi, and one van der Waals pair.
//
// Everything here is single precision in the order the formulas give (the build forbids
// contracted multiply-add and fast-math), so a term gives the same bits whether the term
// routine computes it alone or a block of lanes computes it beside others.
#pragma once

#include <cmath>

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

// The arc cosine of x in [-1, 1], in radians, in double precision: the suite's own, so
// that the lanes compute it too, with the same bits on every processor. With t = |x| up
// to 0.5, acos x = pi/2 -+ asin t; beyond, acos x = 2 asin sqrt((1 - |x|) / 2), or pi less
// that for x < 0; asin t = t + t z P(z), z = t^2 in [0, 1/4], P a polynomial of degree 8
// fitted to asin on that range (its error below 4e-13, far under a float's rounding).
inline double arc_cosine(double x)
{
    constexpr double kP0 = 0.16666666670611754, kP1 = 0.074999992084997552,
                     kP2 = 0.044643324358091929, kP3 = 0.030369423235533408,
                     kP4 = 0.022552882448345586, kP5 = 0.015839144544448229,
                     kP6 = 0.021449660730262429, kP7 = -0.0094221508039344683,
                     kP8 = 0.038226311447698495;
    constexpr double kHalfPi = 1.5707963267948966, kPi = 3.141592653589793;
    // Both ways are computed and one is chosen, so that the lanes need no branch.
    double ax = std::fabs(x);
    bool small = ax <= 0.5;
    double z_far = (1.0 - ax) * 0.5;
    double root = std::sqrt(z_far);
    double z = small ? ax * ax : z_far;
    double t = small ? ax : root;
    double p = (((((((kP8 * z + kP7) * z + kP6) * z + kP5) * z + kP4) * z + kP3) * z + kP2) * z + kP1) * z + kP0;
    double a = t + t * z * p;  // asin t
    double near = kHalfPi - std::copysign(a, x);
    double twice = 2.0 * a, rest = kPi - twice;
    double far = x < 0.0 ? rest : twice;
    return small ? near : far;
}

// An angle's energy 1/2 K (theta - theta0)^2, theta in degrees from the cosine c (already
// clamped to [-1, 1]), and the factor K (theta - theta0) of its gradient.
inline float angle_energy_factor(float theta0, float k, float c, float* factor)
{
    float theta = arc_cosine(c) * kDegPerRad;
    float delta = theta - theta0;
    float f = k * delta;
    *factor = f;
    return 0.5f * f * delta;
}

// One step of the rotation by phi: (c, s) = cos and sin of k phi becomes those of
// (k + 1) phi, from c1 = cos phi and s1 = sin phi.
inline void rotate(double* c, double* s, double c1, double s1)
{
    double cn = *c * c1 - *s * s1;
    *s = *s * c1 + *c * s1;
    *c = cn;
}

// A torsion's energy from cos n phi and sin n phi (n its periodicity, v its barrier): 1/2 V (1 +
// cos n phi) for n >= 0, 1/2 V (1 - cos |n| phi) for n < 0; and the factor dE/dphi of its
// gradient vectors.
inline void torsion_finish(int n, float v, double cos_np, double sin_np, float* energy,
                           float* factor)
{
    float e = n >= 0 ? (cos_np + 1.0) * v * 0.5 : (1.0 - cos_np) * v * 0.5;
    *energy = e;
    *factor = -(v * float(n) * float(sin_np) * 0.5f);
}

// The same from cos phi and sin phi: both made a unit pair in double, then turned |n| times
// (cos n phi and sin n phi by the recurrence of the rotation, no library call).
inline void torsion_energy_factor(const TorsionTerm* term, float cosphi, float sinphi,
                                  float* energy, float* factor)
{
    double c1 = cosphi, s1 = sinphi;
    double r = std::sqrt(c1 * c1 + s1 * s1);
    c1 = c1 / r;
    s1 = s1 / r;
    int m = term->n < 0 ? -term->n : term->n;
    double c = 1.0, s = 0.0;
    for (int k = 0; k < m; k++)
        rotate(&c, &s, c1, s1);
    torsion_finish(term->n, term->v, c, s, energy, factor);
}

// One van der Waals pair's energy and t u, the gradient added to atom i and taken from
// atom j.
struct PairResult {
    float e;
    float tu[3];
};

// The pair with d = x_i - x_j, R = R_i + R_j and epsilon, both as floats. Below d = 0.4 R
// the 6-12 curve is replaced by its tangent at d = 0.4 R; above, the Lennard-Jones 6-12
// form with its minimum -epsilon at d = R. Four divisions a pair: (R/d)^6 is one over
// s s s, and the direction d / d^2 is d times one over d^2 (the pair walk's cost is its
// divisions; these two forms cost no accuracy against a double-precision evaluation).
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
        float q = 1.0f / (s * s * s);  // (R / d)^6
        float q2 = q * q;
        e = (q2 - 2.0f * q) * ef;
        t = (q - q2) * ef * 12.0f;
    }
    float per = 1.0f / (d2 < kTinyDistSq ? kTinyDistSq : d2);
    return PairResult{e, {t * (dx * per), t * (dy * per), t * (dz * per)}};
}

// The van der Waals class sum is kept in sixteen partial sums, the pair at place
// j - i - 1 of its row i joining sum (j - i - 1) mod 16 (rows in order, pairs in order of
// j, each sum starting at -0, which any addend leaves as it is); so is each row's sum of
// atom i's gradient. They are combined in this fixed order: sum l with sum l + 8, then
// l + 4, l + 2 and l + 1. The energy is 0 plus the combined sum; atom i's gradient
// component gains its row's combined sum at the end of the row.
constexpr int kPartialSums = 16;
inline float combine_lanes(float* p)
{
    for (int w = kPartialSums / 2; w >= 1; w /= 2)
        for (int l = 0; l < w; l++)
            p[l] = p[l] + p[l + w];
    return p[0];
}

// g[3i + k] += value.
inline void add(float* g, int i, int k, float value) { g[3 * i + k] = g[3 * i + k] + value; }

}  // namespace ffterm
