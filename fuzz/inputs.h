// One fuzz input for each reader of the library and the host, shared by the fuzz targets
// and by the test that replays their seed corpora. Each routine leaves the process as it
// found it and returns 0, or a nonzero number naming the invariant an input broke.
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
