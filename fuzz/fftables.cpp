// Fuzz target of the force-field set-up's six parameter tables: one input holds the six
// tables separated by NUL bytes (fuzz/fftables_inputs.h).
// The input's work and its checks are in the fuzz inputs, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_fftables_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
