// The force-field set-up and set-down, shared by minsetup and minim.
//
// ff_setup builds a ForceFieldData for one molecule from the six parameter tables of the
// current folder; ff_setdown writes its coordinates back into the molecule and releases
// it. ff_store_coords is the one routine that copies coordinates into a molecule's atom
// records and picture vertices (set-down and the minimiser's reports both use it); it never
// writes past the molecule's atoms or its picture's vertices. ff_math_report_register
// hands the platform's math library the report that shows math errors on the message line.
#pragma once

#include <cstdint>

#include "minsetup/ffdata.h"

ForceFieldData* ff_setup(int16_t mol);
int16_t ff_setdown(ForceFieldData* s);
int16_t ff_store_coords(const ForceFieldData* s, const float* x);
void ff_math_report_register();

// Releases every block of the structure and the structure itself, writing nothing back
// (for a structure that is never published, or one a new set-up replaces). 1 when done.
int16_t ff_release(ForceFieldData* s);

// The values a term keeps when no record of the parameter tables reaches it (pchost ff
// marks such terms as defaults by these values).
constexpr BondParam kFfBondDefault = {1.09f, 300.0f};
constexpr float kFfThetaDefault = 120.0f, kFfAngleKDefault = 0.03f;
constexpr int16_t kFfTorsionNDefault = 3;
constexpr float kFfTorsionVDefault = 0.2f, kFfOopDefault = 600.0f;
constexpr float kFfRadiusDefault = 1.1f, kFfEpsDefault = 0.2f;

// The most atoms a set-up takes: the n(n+1)/2 atom pairs must fit an int16 bit set.
constexpr int kFfMaxAtoms = 255;

// The pair index idx(p, q) of p <= q in 0 .. m-1: ((2m - p - 1) p) / 2 + q, formed in 32
// bits (in 16 bits the product overflows from 182 atoms on). Pairs with p <= q, the
// diagonal included, are numbered 0 .. m(m+1)/2 - 1.
constexpr int32_t ff_pair_index(int32_t p, int32_t q, int32_t m)
{
    return (((2 * m - p - 1) * p) >> 1) + q;
}
