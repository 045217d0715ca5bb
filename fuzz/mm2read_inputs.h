// One fuzz input for the mm2read routines, shared by the fuzz targets and by the test
// that replays their corpora. Each routine works on the workspace of pc_comm, leaves it
// (and host memory) as it found it, and returns 0, or a nonzero number when an
// invariant is broken.
#pragma once

#include <cstddef>
#include <cstdint>

// In the 1977 import input, output file and input file are separated by this byte.
constexpr char kMm2FuzzSplit = '\f';

// Loads the MM2 type table from a file (for the import targets); 0 on failure.
int mm2_fuzz_load_table(const char* path);
// Reads the input as MM2.TAB; checks the loaded table, then releases it.
int mm2_fuzz_atypes(const uint8_t* data, size_t size);
// Imports the input as an MM2 output file of the 1985 layout, or (layout77) as a 1977
// output file and its input file; checks the molecule, then deletes it.
int mm2_fuzz_import(const uint8_t* data, size_t size, bool layout77);
