// The force-field structure's shared routines: what minsetup, minim and pchost ff do with a
// ForceFieldData besides building it.
//
// ff_view resolves the structure's blocks and ff_check validates it whole, each saying why
// a structure is refused; ff_store_coords copies coordinates into a molecule's atom records
// and picture vertices (set-down and the minimiser's reports both use it) and never writes
// past the molecule's atoms or its picture's vertices; ff_setdown writes them back and
// releases the structure, ff_release releases it without writing. ff_math_report_register
// hands the platform's math library the report that shows math errors on the message line
// (both force-field programs register it).
#pragma once

#include <cstdint>

#include "pclib/ff/ffdata.h"
#include "pclib/util/util.h"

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

// Native views of a structure's blocks, each resolved through the bounds-checked far
// pointers with the number of records the structure says it holds.
struct FfView {
    int n;                        // atoms, 1 .. kFfMaxAtoms
    int types;                    // force-field types
    const int16_t* type_atype;    // [T]
    const int16_t* atom_type;     // [n]
    const float* coords;          // [3n]
    const BondTerm* bonds;        // [n_bonds], null when none
    const BondParam* bond_params; // [n_params]
    int n_params;                 // entries in use: the largest bond index + 1
    const AngleTerm* angles;      // [n_angles], null when none
    const TorsionTerm* torsions;  // [n_torsions], null when none
    const OopTerm* oops;          // [n_oops], null when none
    const UtlSet* vdw_pairs;      // n(n+1)/2 elements
    const uint16_t* pair_words;   // its bit words
    const float* vdw_radius;      // [T]
    const float* vdw_eps;         // [T(T+1)/2]
    float* term_energy;           // [5]
};

// Resolves every block of s (once per energy evaluation): 1, or 0 when a count is out of
// range or a block is missing or shorter than its count. A refusal leaves its reason in
// *why when why is given ("it has lost its bond terms"); no failure is recorded.
int16_t ff_view(const ForceFieldData* s, FfView* v, const char** why = nullptr);
// ff_view, and every atom's force-field type below T, every term's atom positions below n,
// every bond parameter index not negative and every force-field type naming an atom type
// of the workspace: 1 when the structure can be minimised and listed. v may be null.
int16_t ff_check(const ForceFieldData* s, FfView* v = nullptr, const char** why = nullptr);
