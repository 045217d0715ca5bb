// Fuzz target of the MM2 atom type table reader (mm2_read_atypes_stream).
#include <cstdint>

#include "fuzz/mm2read_inputs.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    if (mm2_fuzz_atypes(data, size) != 0)
        __builtin_trap();
    return 0;
}
