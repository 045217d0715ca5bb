// Fuzz target of the force-field set-up's six parameter tables: one input holds the six
// tables separated by NUL bytes (fuzz/fftables_inputs.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz/fftables_inputs.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool placed = false;
    fuzz_workspace();
    if (!placed) {
        placed = ff_fuzz_place_geometry(PC_DATA_DIR);
        if (!placed)
            abort();
    }
    if (ff_fuzz_tables(data, size) != 0)
        __builtin_trap();
    return 0;
}
