// The geometry table's lookups: release, descriptor by number, type by symbol, and the
// geometry type of each atom type for a new workspace.
//
// The table hangs from the CommArea (geom_table, n_geom_types); 0 or null means none is
// loaded, and then every descriptor lookup reports INVALID_GTYPE: nothing loads it on
// demand.
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

// The stage tells which release failed: 0 a description, 1 a positions block, 2 the table itself.
// Only the trace is extended; no error is recorded here.
int16_t delete_failure(int stage)
{
    char text[32];
    snprintf(text, sizeof text, "PC_GTAB_DELETE (%d)", stage);
    UTL_ERROR_ADD_TRACE(text);
    return 0;
}

}  // namespace

// Releases the blocks each descriptor points to before the table, because their pointers are
// stored in it. The CommArea's geom_table and n_geom_types are not touched, so a caller passing
// that table must clear them itself.
int16_t PC_GTAB_DELETE(GeomDescriptor* table, int16_t n)
{
    if (!table)
        return 1;
    for (int i = 0; i < n; ++i) {
        GeomDescriptor& d = table[i];
        if (!d.description.null()) {
            if (!host_delete(d.description))
                return delete_failure(0);
            // Cleared at once, so if a later release fails, a repeated call skips what is already
            // gone.
            d.description = Far<char>{};
        }
        if (!d.positions.null()) {
            if (!host_delete(d.positions))
                return delete_failure(1);
            d.positions = Far<GeomPosition>{};
        }
    }
    if (!host_delete(far_of(table)))
        return delete_failure(2);
    return 1;
}

GeomDescriptor* PC_GTAB_FIND_DESCRIPTOR(int16_t g)
{
    GeomDescriptor* table = nullptr;
    if (pc_comm && pc_comm->n_geom_types > 0 && g >= 1 && g <= pc_comm->n_geom_types)
        table = far_array(pc_comm->geom_table, uint32_t(pc_comm->n_geom_types));
    if (!table) {
        UTL_ERROR_SET(kLibPC, kFacGtab, kSevFatal, kErrInvalidGtype, "PC_GTAB_FIND_DESCRIPTOR");
        return nullptr;
    }
    // Types count from 1, so type 1 is table[0]. The pointer leads into the shared table, not to a
    // copy.
    return &table[g - 1];
}

// The key is at most three characters, upper-cased and ended by a blank: "sp3 " becomes "SP3".
// Table symbols are compared as stored, so one holding lower-case letters never matches. The first
// match wins, and its id is returned, not its index.
int16_t PC_GTAB_SYMBOL_TO_TYPE(int16_t n, const GeomDescriptor* table, const char* symbol)
{
    char key[4];
    int len = 0;
    while (len < 3 && symbol[len] != '\0' && symbol[len] != ' ') {
        char c = symbol[len];
        key[len++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    key[len] = '\0';
    for (int i = 0; table && i < n; ++i)
        if (strncmp(table[i].symbol, key, sizeof table[i].symbol) == 0)
            return table[i].id;
    char text[48];
    snprintf(text, sizeof text, "PC_GTAB_SYMBOL_TO_TYPE (%s)", symbol);
    UTL_ERROR_SET(kLibPC, kFacGtab, kSevFatal, kErrInvalidGtype, text);
    return 0;
}

int16_t pc_gtab_assign_atom_types(const char* const* symbols, int16_t n)
{
    const GeomDescriptor* table =
        pc_comm && pc_comm->n_geom_types > 0
            ? far_array(pc_comm->geom_table, uint32_t(pc_comm->n_geom_types))
            : nullptr;
    // Without a table the count is 0, so the first symbol's lookup fails and reports the error.
    int16_t n_geom = table ? pc_comm->n_geom_types : 0;
    for (int16_t k = 1; k <= n; ++k) {
        AtomTypeRecord* type = find_atype(k);
        int16_t g = type ? PC_GTAB_SYMBOL_TO_TYPE(n_geom, table, symbols[k - 1]) : 0;
        if (g == 0) {
            UTL_ERROR_ADD_TRACE("pc_gtab_assign_atom_types");
            return 0;
        }
        // Types set before a failure keep their new geometry type; nothing is rolled back.
        type->geom_type = g;
    }
    return 1;
}
