// Helpers shared by the workspace routines of pclib/mol only.
#pragma once

#include "pclib/mol/records.h"

// pc_comm, or nullptr after recording NO_COMMPTR under `routine`.
CommArea* pc_comm_checked(const char* routine);

// The molecule table's remembered places (workspace.cpp): PC_MOL_CREATE notes the slot it
// filled, so the new molecule is found at once and the next free slot is searched from
// its block on (every slot before it is taken until a molecule is deleted).
void pc_molptr_found(const CommArea* comm, MolTableBlock* block, int slot, int16_t id);
Far<MolTableBlock> pc_moltable_free_from(const CommArea* comm);
