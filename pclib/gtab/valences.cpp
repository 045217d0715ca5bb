// Completion of unfilled valences: every atom without a bond receives "~" atoms at the
// bond directions of its geometry type, each bonded to it.
//
// An atom whose geometry type has no descriptor (or when no geometry table is loaded)
// receives nothing; that lookup failure is discarded, since the callers use neither the
// result nor the trace of this routine. A completion that stops because the molecule
// or host memory is full is a failure: it is recorded, with this routine on the trace,
// and the result is 0.
#include <cstdint>

#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"

namespace {

// Appends the "~" atoms and bonds of atom k; nothing when its geometry is unknown.
// False when an append failed (recorded by the append).
bool complete_atom(int16_t mol, int16_t k, int16_t unfilled)
{
    AtomRecord* atom = PC_FIND_ATOM(mol, k);
    AtomTypeRecord* type = atom ? find_atype(atom->type) : nullptr;
    if (!type)
        return true;
    const float x = atom->x, y = atom->y, z = atom->z;

    UTL_ERROR_PUSH();
    GeomDescriptor* d = PC_GTAB_FIND_DESCRIPTOR(type->geom_type);
    const GeomPosition* pos =
        d && d->n_positions > 0 ? far_array(d->positions, uint32_t(d->n_positions)) : nullptr;
    UTL_ERROR_POP();
    if (!pos)
        return true;
    for (int i = d->n_positions - 1; i >= 0; --i) {
        const float xyz[3] = {x + pos[i].x, y + pos[i].y, z + pos[i].z};
        int16_t added = PC_APPEND_ATOM(mol, unfilled, xyz);
        if (added == 0)
            return false;
        if (PC_APPEND_BOND(mol, pos[i].bond_type, k, added) == 0)
            return false;
    }
    return true;
}

}  // namespace

int16_t add_unfilled_valences(int16_t n)
{
    MolHeader* header = PC_MOL_FIND_HDR(n);
    if (!header)
        return 0;
    const int16_t n_atoms = header->n_atoms;
    if (n_atoms < 0 || n_atoms == INT16_MAX)
        return 0;
    UtlSet* lonely = UTL_SET_CREATE(int16_t(n_atoms + 1));
    if (!lonely)
        return 0;
    UTL_SET_FILL(lonely);
    UTL_SET_DELETE(lonely, 0);
    for (int16_t b = 1; b <= header->n_bonds; ++b) {
        BondRecord* bond = PC_FIND_BOND(n, b);
        if (!bond)
            break;
        // Atom numbers outside the molecule name no atom of it.
        if (bond->atom1 >= 0 && bond->atom1 <= n_atoms)
            UTL_SET_DELETE(lonely, bond->atom1);
        if (bond->atom2 >= 0 && bond->atom2 <= n_atoms)
            UTL_SET_DELETE(lonely, bond->atom2);
    }
    int16_t c = UTL_SET_COUNT(lonely);
    if (c > 0) {
        int16_t unfilled = PC_ATYPE_ID("~");
        if (unfilled != 0)
            for (int16_t k = UTL_SET_NEXT(lonely, 0); k > 0; k = UTL_SET_NEXT(lonely, k))
                if (!complete_atom(n, k, unfilled)) {
                    UTL_ERROR_ADD_TRACE("add_unfilled_valences");
                    c = 0;
                    break;
                }
    }
    UTL_SET_FREE(lonely);
    return c;
}
