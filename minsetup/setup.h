// The force-field set-up and its stages, for minsetup and its tests.
//
// ff_setup builds a ForceFieldData for one molecule from the six parameter tables of the
// current folder, running the stages in the order declared here; each returns 1 on
// success and 0 on failure, and shows its messages on row 16 of the message lines. The
// stages read the tables through minsetup/tables.h, below them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "minsetup/tables.h"
#include "pclib/ff/ff.h"
#include "pclib/mol/records.h"

// The new structure, or null (a stage failed: the partial structure is set down).
ForceFieldData* ff_setup(int16_t mol);

constexpr int kFfMaxNeighbours = 10;

#pragma pack(push, 1)
// One atom's active-bond partners, in the order of the bond ids (22 bytes).
struct FfNeighbours {
    int16_t count;                     // 0: partners listed
    int16_t atom[kFfMaxNeighbours];    // 2: their atom positions
};
#pragma pack(pop)
static_assert(sizeof(FfNeighbours) == 22);

// The type ids of "DU", "~" and "*", looked up once (0 for a type the workspace lacks,
// the lookup's failure then left pending). ff_setup looks them up afresh.
struct FfTypeIds {
    int16_t dummy, unfilled, star;
};
FfTypeIds ff_type_ids();

// The wildcard's force-field type w (-1 when the workspace has no "*" type or it has none).
int16_t ff_wildcard(const ForceFieldData* s);

// True when a molecule of that many atoms can be set up (at most kFfMaxAtoms); else shows
// that it has too many and returns false.
bool ff_atoms_fit(int16_t mol, int atoms);

int16_t ff_atom_active(const AtomRecord* atom);
int16_t ff_bond_active(int16_t mol, const BondRecord* bond);

int16_t ff_setup_atoms(MolHeader* header, ForceFieldData* s);
int16_t ff_setup_bonds(MolHeader* header, ForceFieldData* s, Far<FfNeighbours>* table);
int16_t ff_setup_angles(ForceFieldData* s, const FfNeighbours* table);
int16_t ff_setup_torsions(ForceFieldData* s);
int16_t ff_setup_oop(ForceFieldData* s, const FfNeighbours* table);
int16_t ff_setup_vdw(ForceFieldData* s);

// Terms the tables left at their defaults in the last set-up, by class (Bond, Angle,
// Torsion, Oop, Vdw: type radii and type pair depths that active atoms use).
struct FfDefaults {
    int bonds, angles, torsions, oops, vdw;
};
FfDefaults ff_last_defaults();
// Forgets the type ids and the defaults of the last set-up (ff_setup starts with it).
void ff_stages_reset();
// Records a stage's count of terms left at defaults.
void ff_note_defaults(int FfDefaults::*field, int count);
