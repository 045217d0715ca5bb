// The force-field structure that minsetup builds and minim minimises.
//
// ForceFieldData describes one molecule as the minimiser sees it: coordinates as its
// variables, every bond, angle, torsion, out-of-plane and van der Waals interaction with
// its parameters, and the map between atom types and force-field types. It passes between
// two separately built programs through the workspace (CommArea.ff_data), so its layout
// binds both: fields packed in order, little-endian, int16 counts, 32-bit far pointers.
// Atom positions are atom id - 1; force-field types are dense indices 0 .. T-1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pclib/host/far.h"
#include "pclib/util/util.h"

struct BondTerm;
struct BondParam;
struct AngleTerm;
struct TorsionTerm;
struct OopTerm;

#pragma pack(push, 1)

// One molecule's force field (70 bytes, request 1, zeroed after menu_handle before use).
struct ForceFieldData {
    int16_t menu_handle;           //  0: host menu minsetup left shown; minim removes it
    int16_t mol_id;                //  2: molecule described
    int16_t n_atoms;               //  4: n, atoms when the structure was built
    int16_t n_types;               //  6: T, force-field types, the wildcard's included
    int16_t n_bonds;               //  8: entries in bonds
    int16_t n_angles;              // 10: entries in angles
    int16_t n_torsions;            // 12: entries in torsions
    int16_t n_oops;                // 14: entries in oops
    uint8_t unused16[2];           // 16: zero, not used
    Far<int16_t> type_atype;       // 18: int16[T], force-field type -> atom type id
    Far<int16_t> atype_type;       // 22: int16[NT + 1], atom type id -> force-field type, -1 none
    Far<int16_t> atom_type;        // 26: int16[n], force-field type of each atom position
    Far<float> coords;             // 30: float[3n], x y z of each atom position
    Far<BondTerm> bonds;           // 34: BondTerm[n_bonds]
    Far<BondParam> bond_params;    // 38: BondParam[P + 1], entry 0 the defaults
    Far<AngleTerm> angles;         // 42: AngleTerm[n_angles]
    Far<TorsionTerm> torsions;     // 46: TorsionTerm[n_torsions]
    Far<OopTerm> oops;             // 50: OopTerm[n_oops], null when n_oops is 0
    Far<UtlSet> vdw_pairs;         // 54: set of n(n+1)/2 atom pair indices with a vdW term
    Far<float> vdw_radius;         // 58: float[T], radius of each force-field type
    Far<float> vdw_eps;            // 62: float[T(T+1)/2], well depth of each type pair
    Far<float> term_energy;        // 66: float[5], Bond Angle Torsion Oop Vdw at last evaluation
};
static_assert(sizeof(ForceFieldData) == 70);
static_assert(offsetof(ForceFieldData, mol_id) == 2);
static_assert(offsetof(ForceFieldData, n_atoms) == 4);
static_assert(offsetof(ForceFieldData, n_types) == 6);
static_assert(offsetof(ForceFieldData, n_bonds) == 8);
static_assert(offsetof(ForceFieldData, n_angles) == 10);
static_assert(offsetof(ForceFieldData, n_torsions) == 12);
static_assert(offsetof(ForceFieldData, n_oops) == 14);
static_assert(offsetof(ForceFieldData, type_atype) == 18);
static_assert(offsetof(ForceFieldData, atype_type) == 22);
static_assert(offsetof(ForceFieldData, atom_type) == 26);
static_assert(offsetof(ForceFieldData, coords) == 30);
static_assert(offsetof(ForceFieldData, bonds) == 34);
static_assert(offsetof(ForceFieldData, bond_params) == 38);
static_assert(offsetof(ForceFieldData, angles) == 42);
static_assert(offsetof(ForceFieldData, torsions) == 46);
static_assert(offsetof(ForceFieldData, oops) == 50);
static_assert(offsetof(ForceFieldData, vdw_pairs) == 54);
static_assert(offsetof(ForceFieldData, vdw_radius) == 58);
static_assert(offsetof(ForceFieldData, vdw_eps) == 62);
static_assert(offsetof(ForceFieldData, term_energy) == 66);

// A bond stretch (6 bytes); its parameters are shared through bond_params.
struct BondTerm {
    int16_t a;      // 0: first atom position
    int16_t b;      // 2: second atom position
    int16_t param;  // 4: index into bond_params, 0 = defaults
};
static_assert(sizeof(BondTerm) == 6);
static_assert(offsetof(BondTerm, param) == 4);

// Parameters of one force-field type pair's bonds (8 bytes). Defaults: 1.09, 300.0.
struct BondParam {
    float r0;  // 0: equilibrium length
    float k;   // 4: stretching constant
};
static_assert(sizeof(BondParam) == 8);
static_assert(offsetof(BondParam, k) == 4);

// An angle bend (14 bytes). Defaults: 120.0 degrees, 0.03.
struct AngleTerm {
    int16_t a;      //  0: first outer atom position
    int16_t c;      //  2: centre atom position
    int16_t b;      //  4: second outer atom position
    float theta0;   //  6: equilibrium angle, degrees
    float k;        // 10: bending constant
};
static_assert(sizeof(AngleTerm) == 14);
static_assert(offsetof(AngleTerm, b) == 4);
static_assert(offsetof(AngleTerm, theta0) == 6);
static_assert(offsetof(AngleTerm, k) == 10);

// A torsion about b-c (14 bytes). Defaults: n = 3, V = 0.2.
struct TorsionTerm {
    int16_t a;  //  0: atom positions along the chain a-b-c-d
    int16_t b;  //  2
    int16_t c;  //  4
    int16_t d;  //  6
    int16_t n;  //  8: periodicity, its sign selects the phase
    float v;    // 10: barrier
};
static_assert(sizeof(TorsionTerm) == 14);
static_assert(offsetof(TorsionTerm, n) == 8);
static_assert(offsetof(TorsionTerm, v) == 10);

// An out-of-plane term of a trigonal centre (12 bytes). Default K = 600.0.
struct OopTerm {
    int16_t n1;      // 0: the centre's three neighbours, in neighbour-table order
    int16_t n2;      // 2
    int16_t n3;      // 4
    int16_t centre;  // 6: centre atom position
    float k;         // 8: constant
};
static_assert(sizeof(OopTerm) == 12);
static_assert(offsetof(OopTerm, centre) == 6);
static_assert(offsetof(OopTerm, k) == 8);

#pragma pack(pop)

constexpr int kTermClasses = 5;  // term_energy: Bond, Angle, Torsion, Oop, Vdw
