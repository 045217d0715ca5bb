// The vector blocks of the bonded terms: a block of kLanes angles or torsions evaluated at
// once, each lane with the very operations of its term routine (bonded_blocks.cpp); the
// class sums walk them (bonded_lanes.cpp).
#pragma once

#include <cstdint>

#include "minim/lanes.h"
#include "pclib/ff/ffdata.h"

// Angles a block of lanes at a time: the vectors, their sums, the cosine, the arc cosine
// and the energy and factor of each lane with the very operations of ff_angle_energy, then
// the gradient additions term by term. A lane that is degenerate (either arm's square
// 0.0001 or less, or unordered; the atoms in a line) or whose cosine, gradient vectors or
// factor are not finite is left to ff_angle_energy, which gives the same bits again.
struct AngleBlock {
    float e[kLanes], f[kLanes];          // energy; factor times 57.29577951 / w
    float pa[3][kLanes], pb[3][kLanes];  // u p - v and v q - u by axis
    int32_t plain[kLanes];
};
// The block of the angles terms[0 .. count-1] (count <= kLanes).
void angle_block(const float* x, const AngleTerm* terms, int count, AngleBlock* out);

// Torsions a block of lanes at a time. The geometry of each torsion, cos n phi and sin n phi
// by the recurrence, its energy and its factor are computed for the whole block, lane by
// lane with the very operations ff_torsion_energy performs in the same order (products and
// quotients of floats rounded to float, the lengths' sums and roots, the two quotients for
// cos phi and sin phi and the recurrence in double), so the compiler may put the lanes
// into vector registers without changing a bit. Then each torsion, in list order, adds its
// gradient. A lane whose torsion is degenerate or not a number (l <= 0.0001 or unordered,
// or |G|^2 not a number, which the square root would report), whose periodicity passes
// kLanePeriods, or whose results are not all finite, is left to ff_torsion_energy itself,
// so the guards and the bits of every NaN stay as they are.
// |f| = |v n sin(n phi)| / 2 stays finite for |v| up to this (|n| <= 32768).
constexpr float kLargestBarrier = 1.0e30f;
// The largest |n| the lanes turn to (the tables' periodicities are 1 to 6).
constexpr int kLanePeriods = 6;

struct TorsionBlock {
    float e[kLanes], f[kLanes];  // energy and factor
    // The gradient vectors before the factor f: atom a, b, c, d by axis.
    float ga[3][kLanes], gb[3][kLanes], gc[3][kLanes], gd[3][kLanes];
    int32_t plain[kLanes];  // 1: the lane is done by ff_torsion_energy
};
// The block of the torsions terms[0 .. count-1] (count <= kLanes).
void torsion_block(const float* x, const TorsionTerm* terms, int count, TorsionBlock* out);
