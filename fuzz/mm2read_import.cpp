// Fuzz target of the MM2 import from an output file: of the 1985 layout, or (built with
// PC_FUZZ_MM2_1977) of the 1977 layout, the input being the output file, a form feed,
// then the input file.
#include <cstdint>
#include <cstdlib>

#include "fuzz/mm2read_inputs.h"
#include "fuzz/support.h"

#ifdef PC_FUZZ_MM2_1977
constexpr bool kLayout77 = true;
#else
constexpr bool kLayout77 = false;
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool table = false;
    fuzz_workspace();
    if (!table) {
        table = mm2_fuzz_load_table(PC_DATA_DIR "/MM2.TAB");
        if (!table)
            abort();
    }
    if (mm2_fuzz_import(data, size, kLayout77) != 0)
        __builtin_trap();
    return 0;
}
