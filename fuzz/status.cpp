// Fuzz target: the minimization status file reader and the energy plot, on any bytes.
// The input's work and its checks are in the fuzz inputs, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_status_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
