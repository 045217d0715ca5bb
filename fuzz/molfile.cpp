// Fuzz target of the molecule file reader (pc_efile_read_mol_stream).
#include <cstdint>

#include "fuzz/support.h"
#include "pclib/file/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_molecule_reader(pc_efile_read_mol_stream, "FUZZ.MOL", data, size);
}
