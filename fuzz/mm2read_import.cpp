// Fuzz target of the MM2 import from an output file: of the 1985 layout, or (built with
// PC_FUZZ_MM2_1977) of the 1977 layout, the input being the output file, a form feed,
// then the input file.
// The input's work and its checks are in the fuzz inputs, which the tests replay too.
#include <cstddef>
#include <cstdint>

#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef PC_FUZZ_MM2_1977
    int broken = fuzz_mm2read_77_input(data, size);
#else
    int broken = fuzz_mm2read_85_input(data, size);
#endif
    if (broken != 0)
        __builtin_trap();
    return 0;
}
