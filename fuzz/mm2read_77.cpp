// Fuzz target of the MM2 import from an output file of the 1977 layout (output file,
// a form feed, then the input file).
#include <cstdint>
#include <cstdlib>

#include "fuzz/mm2read_inputs.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool table = false;
    fuzz_workspace();
    if (!table) {
        table = mm2_fuzz_load_table(PC_DATA_DIR "/MM2.TAB");
        if (!table)
            abort();
    }
    if (mm2_fuzz_import(data, size, true) != 0)
        __builtin_trap();
    return 0;
}
