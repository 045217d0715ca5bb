// Fuzz target of the KORIX molecule file reader (pc_efile_read_korixmol_stream).
#include <cstdint>

#include "fuzz/support.h"
#include "getkor/korix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_molecule_reader(pc_efile_read_korixmol_stream, "FUZZ.KOR", data, size);
}
