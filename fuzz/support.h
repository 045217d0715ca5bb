// What every fuzz target shares: the in-memory workspace it sets up once, and a stream
// over the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Makes the workspace with the default tables (once); aborts when that fails.
void fuzz_workspace();
// A read-only stream over the bytes (an empty input gives an empty stream); nullptr
// only when the system cannot make one.
FILE* fuzz_stream(const uint8_t* data, size_t size);
// Deletes every molecule of the workspace and clears the error trace.
void fuzz_clean_up();

// One input through a molecule file stream reader: traps when a failed read leaves a
// molecule behind, then cleans up.
int fuzz_molecule_reader(int16_t (*reader)(FILE*, const char*), const char* name,
                         const uint8_t* data, size_t size);
