// Fuzz target of the MM2 atom type table reader (mm2_read_atypes_stream).
// The input's work and its checks are in the fuzz inputs, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_mm2_atypes_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
