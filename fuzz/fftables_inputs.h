// One fuzz input for the force-field set-up's parameter tables, shared by the fuzz target
// and by the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Places GEOMDEF.TAB of the folder in the workspace and gives the atom types of its
// ATOMTYPE.TAB their geometry, as pchost init does; 0 on failure.
int ff_fuzz_place_geometry(const char* data_dir);
// Sets up a small molecule from the six tables of the input (split at NUL bytes), checks
// the structure and releases it: 0, or a nonzero number when an invariant is broken
// (host memory in use not as before included).
int ff_fuzz_tables(const uint8_t* data, size_t size);
