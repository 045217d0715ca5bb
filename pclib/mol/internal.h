// Helpers shared by the workspace routines of pclib/mol only.
#pragma once

#include "pclib/mol/records.h"

// pc_comm, or nullptr after recording NO_COMMPTR under `routine`.
CommArea* pc_comm_checked(const char* routine);
