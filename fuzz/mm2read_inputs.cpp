// One fuzz input for the mm2read routines: the type table reader and both imports.
//
// Invariants checked: a loaded table has 1 to 999 records, each with an atom type of the
// workspace and its texts; a failed read leaves no table; an imported molecule's bonds
// join atoms 1 .. n_atoms with bond types 1 to 5 and its name fits 20 characters; no
// molecule stays behind once the import is discarded.
#include "fuzz/mm2read_inputs.h"

#include "fuzz/inputs.h"
#include "fuzz/support.h"

#include <cstdio>
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

namespace {

FILE* stream(const uint8_t* data, size_t size)
{
    if (size == 0)  // fmemopen refuses an empty buffer
        return fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

int check_molecule()
{
    MolHeader* h = mm2_mol.header;
    if (!h)
        return 10;
    for (int16_t k = 1; k <= h->n_bonds; k++) {
        BondRecord* b = PC_FIND_BOND(mm2_mol.mol, k);
        if (!b)
            return 11;
        if (b->atom1 < 1 || b->atom1 > h->n_atoms || b->atom2 < 1 || b->atom2 > h->n_atoms)
            return 12;
        if (b->type < kBondSingle || b->type > kBondAromatic)
            return 13;
    }
    char name[64];
    int16_t len = pc_copy_far_text(h->name, name, sizeof name);
    if (len < 0 || len > kMolNameChars)
        return 14;
    return 0;
}

}  // namespace

int mm2_fuzz_load_table(const char* path)
{
    FILE* f = fopen(path, "r");
    if (!f)
        return 0;
    int16_t ok = mm2_read_atypes_stream(f);
    fclose(f);
    return ok;
}

int mm2_fuzz_atypes(const uint8_t* data, size_t size)
{
    mm2_free_atypes();
    utl_error_reset();
    FuzzMemory before = fuzz_memory();
    FILE* f = stream(data, size);
    if (!f)
        return 0;
    int16_t ok = mm2_read_atypes_stream(f);
    fclose(f);
    int bad = 0;
    if (ok) {
        Mm2TypeTable* t = far_ptr(pc_comm->mm2_types);
        if (!t || t->count < 1 || t->count > kMm2MaxTypes)
            bad = 1;
        for (int16_t k = 1; !bad && k <= t->count; k++) {
            Mm2TypeRecord* r = find_mm2type(k);
            char text[64];
            if (!r || r->atom_type < 1 || r->atom_type > pc_comm->n_atom_types ||
                pc_copy_far_text(r->label, text, sizeof text) < 0 ||
                pc_copy_far_text(r->type_name, text, sizeof text) < 0)
                bad = 2;
        }
        if (!bad && (find_mm2type(0) || find_mm2type(int16_t(t->count + 1))))
            bad = 3;
    } else if (!pc_comm->mm2_types.null()) {
        bad = 4;
    }
    mm2_free_atypes();
    utl_error_reset();
    if (!bad && !(fuzz_memory() == before))
        bad = 5;  // host memory taken and not given back
    return bad;
}

int mm2_fuzz_import(const uint8_t* data, size_t size, bool layout77)
{
    utl_error_reset();
    int16_t before = pc_comm->n_mols;
    FuzzMemory memory = fuzz_memory();
    int bad = 0;
    if (mm2_begin()) {
        size_t out_size = size, in_at = size;
        if (layout77) {
            const void* split = size ? memchr(data, kMm2FuzzSplit, size) : nullptr;
            if (split) {
                out_size = size_t(static_cast<const uint8_t*>(split) - data);
                in_at = out_size + 1;
            }
        }
        FILE* out = stream(data, out_size);
        FILE* in = layout77 ? stream(data + in_at, size - in_at) : nullptr;
        int16_t ok = 0;
        if (out && (!layout77 || in))
            ok = layout77 ? int16_t(MM2_GET_ATOMS_V77(out) && MM2_GET_BONDS(in))
                          : mm2_import_85(out);
        if (out)
            fclose(out);
        if (in)
            fclose(in);
        if (ok) {
            mm2_name_from_file("FUZZ.O85");
            bad = check_molecule();
        }
    }
    mm2_discard();
    if (pc_comm->n_mols != before)
        bad = 20;
    else if (!bad && !(fuzz_memory() == memory))
        bad = 21;  // host memory taken and not given back
    utl_error_reset();
    return bad;
}

namespace {

// The import with the shipped MM2 type table in the workspace (loaded once for it).
int import_input(const uint8_t* data, size_t size, bool layout77)
{
    fuzz_workspace();
    if (pc_comm->mm2_types.null() && !mm2_fuzz_load_table(PC_DATA_DIR "/MM2.TAB"))
        return 100;  // the shipped table does not load: nothing can be fuzzed
    return mm2_fuzz_import(data, size, layout77);
}

}  // namespace

int fuzz_mm2_atypes_input(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    return mm2_fuzz_atypes(data, size);
}

int fuzz_mm2read_85_input(const uint8_t* data, size_t size) { return import_input(data, size, false); }

int fuzz_mm2read_77_input(const uint8_t* data, size_t size) { return import_input(data, size, true); }
