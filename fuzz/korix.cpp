// Fuzz target of the KORIX molecule file reader (pc_efile_read_korixmol_stream).
// The input's work and its checks are in fuzz/inputs.cpp, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_korix_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
