// What every fuzz target shares: the in-memory workspace it sets up once, a stream over
// the input bytes, the clean-up after each input, and the balance of host memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Makes the workspace with the default tables (once); aborts when that fails.
void fuzz_workspace();
// The geometry symbols of the default atom types, in type order (for the geometry table).
const std::vector<std::string>& fuzz_geom_symbols();
// A read-only stream over the bytes (an empty input gives an empty stream); nullptr
// only when the system cannot make one.
FILE* fuzz_stream(const uint8_t* data, size_t size);
// Deletes every molecule of the workspace (and its picture), clears the error trace and
// drops the lines the host keeps, so no input leaves anything for the next.
void fuzz_clean_up();
// A folder of this process for the files an input needs (made once, removed at exit).
const std::string& fuzz_folder();
// Writes the bytes to a file of fuzz_folder(); its path.
std::string fuzz_file(const char* name, const uint8_t* data, size_t size);

// Host memory in use, to compare before and after an input.
struct FuzzMemory {
    uint32_t blocks;
    uint64_t bytes;
    bool operator==(const FuzzMemory&) const = default;
};
FuzzMemory fuzz_memory();

// One input through a molecule file stream reader: the molecule is checked and deleted;
// nonzero when a failed read leaves a molecule behind or host memory is not as before.
int fuzz_molecule_reader(int16_t (*reader)(FILE*, const char*), const char* name,
                         const uint8_t* data, size_t size);
