// Fuzz target of the host's event scripts (menus, picks, typed lines, key polls).
// The input's work and its checks are in fuzz/inputs.cpp, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_events_input(data, size) != 0)
        __builtin_trap();
    return 0;
}
