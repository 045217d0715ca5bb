// Native views of a ForceFieldData's blocks, resolved through the bounds-checked far
// pointers once per energy evaluation, and the check that minim makes before it minimises.
#pragma once

#include <cstdint>

#include "minsetup/ffdata.h"

struct FfView {
    int n;                       // atoms
    int types;                   // force-field types
    const int16_t* atom_type;    // [n]
    const BondTerm* bonds;       // [n_bonds]
    const BondParam* bond_params;
    const AngleTerm* angles;     // [n_angles]
    const TorsionTerm* torsions; // [n_torsions]
    const OopTerm* oops;         // [n_oops], null when none
    const uint16_t* pair_words;  // bit words of vdw_pairs, n(n+1)/2 bits; null when no set
    const float* vdw_radius;     // [T]
    const float* vdw_eps;        // [T(T+1)/2]
    float* term_energy;          // [5]
};

// Resolves every block of s with its count; 0 when one is missing or too short.
int16_t ff_view(const ForceFieldData* s, FfView* v);
// ff_view, and every term's atom positions below n, every force-field type below T and
// every bond parameter index inside its block: 1 when the structure can be minimised.
int16_t ff_check(const ForceFieldData* s);
