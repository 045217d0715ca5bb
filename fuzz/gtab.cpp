// Fuzz target of the geometry table reader (pc_gtab_read_stream).
#include <cstdint>
#include <cstdio>

#include "fuzz/support.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    FILE* f = fuzz_stream(data, size);
    if (!f)
        return 0;
    int16_t ok = pc_gtab_read_stream(f);
    fclose(f);
    if (ok) {
        // Every descriptor of a table read must be reachable and consistent.
        for (int16_t g = 1; g <= pc_comm->n_geom_types; ++g) {
            GeomDescriptor* d = PC_GTAB_FIND_DESCRIPTOR(g);
            if (!d || d->id != g || d->symbol[3] != '\0')
                __builtin_trap();
            if (d->n_positions > 0 && !far_array(d->positions, uint32_t(d->n_positions)))
                __builtin_trap();
        }
        PC_GTAB_DELETE(far_array(pc_comm->geom_table, uint32_t(pc_comm->n_geom_types)),
                       pc_comm->n_geom_types);
        pc_comm->geom_table = Far<GeomDescriptor>{};
        pc_comm->n_geom_types = 0;
    } else if (pc_comm->n_geom_types != 0 || !pc_comm->geom_table.null()) {
        __builtin_trap();  // a failed read must leave no table behind
    }
    fuzz_clean_up();
    return 0;
}
