// The minsetup program: its flow, the removal of unfilled valences and the collision check.
#pragma once

#include <cstdint>

#include "pclib/mol/records.h"

constexpr int kMinsetupSuccess = 0;
constexpr int kMinsetupFailure = 255;

// The whole program: its exit status.
int minsetup_main();

// Deletes every "~" atom of molecule m with its bonds, from the highest id down; *removed
// tells whether any went. 0 when an atom or bond record is missing.
int16_t minsetup_remove_unfilled(int16_t m, MolHeader* header, bool* removed);
// Moves every atom that coincides with a higher-numbered one 0.001 up in z. 0 when an
// atom record is missing.
int16_t minsetup_separate(int16_t m, MolHeader* header);
// The atoms of molecule m that the set-up keeps (all but unfilled valences); -1 when an
// atom record is missing.
int16_t minsetup_atoms_kept(int16_t m, const MolHeader* header);
