// Fuzz target of pchost import through its file entry: the bytes as an SDF, typed and
// built into the workspace (fuzz/import_inputs.cpp).
// The input's work and its checks are in the fuzz inputs, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_import_sdf_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
