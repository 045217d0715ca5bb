// One fuzz input for each fuzz target, shared by the targets and by the test that replays
// their seed corpora (tests/fuzz/replay_test.cpp, one row each). Each routine leaves the
// process as it found it and returns 0, or a nonzero number naming the invariant an input
// broke. They live in pc_fuzz_inputs, but for the import's (pc_fuzz_import_inputs, which
// links the chemistry toolkit).
#pragma once

#include <cstddef>
#include <cstdint>

// The molecule and KORIX file readers, the geometry table reader.
int fuzz_molfile_input(const uint8_t* data, size_t size);
int fuzz_korix_input(const uint8_t* data, size_t size);
int fuzz_gtab_input(const uint8_t* data, size_t size);

// An event script answering menus, picks, typed lines and key polls.
int fuzz_events_input(const uint8_t* data, size_t size);

// The host's default tables: the atom type table, a form feed, the bond type table.
constexpr char kFuzzTableSplit = '\f';
int fuzz_tables_input(const uint8_t* data, size_t size);

// A workspace file made of these bytes as its host memory, with a valid header and
// checksum, so the damage a fuzzer makes reaches the chains: refused at attach with a
// reason, or attached and walked by the library and the host without harm.
int fuzz_attach_input(const uint8_t* data, size_t size);

// getmol as a whole on one molecule file: the menu, the read, the completion of unfilled
// valences and the display, then the molecule deleted with its picture.
int fuzz_getmol_input(const uint8_t* data, size_t size);

// The MM2 atom type table; the MM2 import of a 1985 output file; of a 1977 output file,
// a form feed (kMm2FuzzSplit) and its input file (fuzz/mm2read_inputs.h).
int fuzz_mm2_atypes_input(const uint8_t* data, size_t size);
int fuzz_mm2read_85_input(const uint8_t* data, size_t size);
int fuzz_mm2read_77_input(const uint8_t* data, size_t size);

// The force-field set-up's six parameter tables, separated by NUL bytes, set up on a
// molecule with trigonal, aromatic and pseudo-atoms (fuzz/fftables_inputs.h).
int fuzz_fftables_input(const uint8_t* data, size_t size);

// The minimization status file reader and the energy plot.
int fuzz_status_input(const uint8_t* data, size_t size);

// pchost import of an SDF: read by the toolkit layer, typed by the shipped IMPORT.TAB and
// built into the workspace; a refusal says why and leaves nothing.
int fuzz_import_sdf_input(const uint8_t* data, size_t size);
