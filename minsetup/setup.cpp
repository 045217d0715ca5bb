// The stages' shared state (the type ids, the defaults left), the atoms stage and the
// bonds stage.
//
// Force-field types are dense indices given to the atom types in the order the atoms
// first show them, the wildcard "*" last. A molecule of more than 255 atoms is refused:
// its n(n+1)/2 atom pairs would not fit the int16 bit set of van der Waals pairs. A bond
// that names an atom outside the molecule and an atom with more than ten active bonds
// fail the set-up with a message, so no array is indexed outside its block.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "minsetup/setup.h"
#include "minsetup/tables.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

// Shared by the stages of one set-up. The type ids are looked up on first need and then reused,
// since every atom and bond test asks for them; the default counts collect here until the set-up
// reads them for its closing message.
FfTypeIds g_ids{};
bool g_ids_known = false;
FfDefaults g_defaults{};

}  // namespace

FfTypeIds ff_type_ids()
{
    if (!g_ids_known) {
        g_ids.dummy = PC_ATYPE_ID("DU");
        g_ids.unfilled = PC_ATYPE_ID("~");
        g_ids.star = PC_ATYPE_ID("*");
        g_ids_known = true;
    }
    return g_ids;
}

// Maps the atom type "*" to the dense index it holds in this structure. It gives -1 when there is
// no type table, no such type or an id outside the table, so the atoms stage must have run first.
int16_t ff_wildcard(const ForceFieldData* s)
{
    int16_t id = ff_type_ids().star;
    int16_t nt = pc_comm ? pc_comm->n_atom_types : 0;
    const int16_t* atype_type = far_array(s->atype_type, uint32_t(nt + 1));
    return (atype_type && id >= 1 && id <= nt) ? atype_type[id] : int16_t(-1);
}

// Dropping the cached ids makes the next set-up look them up afresh, and clearing the counts keeps
// one molecule's defaults out of another's message.
void ff_stages_reset()
{
    g_defaults = FfDefaults{};
    g_ids_known = false;
}

FfDefaults ff_last_defaults() { return g_defaults; }

// Replaces the count of one term class, chosen by member pointer, rather than adding to it.
void ff_note_defaults(int FfDefaults::*field, int count) { g_defaults.*field = count; }

int16_t ff_atom_active(const AtomRecord* atom)
{
    if (!atom)
        return 0;
    FfTypeIds ids = ff_type_ids();
    int16_t t = atom->type;
    return (t == ids.dummy || t == ids.unfilled || t == ids.star) ? 0 : 1;
}

// A missing header or record, or an atom number out of range, also counts as inactive. A caller
// that must tell a bad bond from an inactive one has to check the range itself, as ff_setup_bonds
// does.
int16_t ff_bond_active(int16_t mol, const BondRecord* bond)
{
    MolHeader* h = PC_MOL_FIND_HDR(mol);
    if (!h || !bond || bond->atom1 < 1 || bond->atom1 > h->n_atoms || bond->atom2 < 1 ||
        bond->atom2 > h->n_atoms)
        return 0;
    return ff_atom_active(PC_FIND_ATOM(mol, bond->atom1)) &&
           ff_atom_active(PC_FIND_ATOM(mol, bond->atom2));
}

// 255 atoms make 255 * 256 / 2 = 32640 pairs, within an int16's 32767; 256 would make 32896. A
// count of -1 from minsetup_atoms_kept passes here, and the missing record then stops
// minsetup_remove_unfilled.
bool ff_atoms_fit(int16_t mol, int atoms)
{
    if (atoms <= kFfMaxAtoms)
        return true;
    ff_message("MOLECULE %d HAS %d ATOMS: AT MOST %d CAN BE SET UP\n", mol, atoms, kFfMaxAtoms);
    return false;
}

int16_t ff_setup_atoms(MolHeader* header, ForceFieldData* s)
{
    int16_t n = header->n_atoms;
    if (!ff_atoms_fit(header->id, n))
        return 0;
    if (n < 1) {
        ff_message("MOLECULE %d HAS NO ATOMS\n", header->id);
        return 0;
    }
    int16_t nt = pc_comm->n_atom_types;
    s->n_atoms = n;
    s->coords = host_new<float>(3 * n);
    s->atom_type = host_new<int16_t>(n);
    // Atom type ids start at 1, so the table has nt + 1 places and place 0 stays at -1.
    s->atype_type = host_new<int16_t>(nt + 1);
    float* coords = far_array(s->coords, uint32_t(3 * n));
    int16_t* atom_type = far_array(s->atom_type, uint32_t(n));
    int16_t* atype_type = far_array(s->atype_type, uint32_t(nt + 1));
    if (!coords || !atom_type || !atype_type)
        return 0;
    for (int k = 0; k <= nt; ++k)
        atype_type[k] = -1;
    s->n_types = 0;
    for (int i = 1; i <= n; ++i) {
        AtomRecord* a = PC_FIND_ATOM(header->id, int16_t(i));
        if (!a) {
            UTL_ERROR_ADD_TRACE("ff_setup_atoms");
            return 0;
        }
        if (a->type < 1 || a->type > nt) {
            ff_message("ATOM %d HAS AN ATOM TYPE OUTSIDE THE TABLE: %d\n", i, a->type);
            return 0;
        }
        // The first atom of a type claims the next index. Atoms of types 7, 3, 7 get 0, 1, 0; if
        // "*" is type 1 it then takes 2, and type_atype becomes {7, 3, 1}.
        if (atype_type[a->type] < 0)
            atype_type[a->type] = s->n_types++;
        atom_type[i - 1] = atype_type[a->type];
        coords[3 * (i - 1)] = a->x;
        coords[3 * (i - 1) + 1] = a->y;
        coords[3 * (i - 1) + 2] = a->z;
    }
    // The wildcard needs its index before type_atype is allocated, because n_types is the size of
    // that block. If an atom already has this type, the index it gave is kept.
    int16_t star = ff_type_ids().star;
    if (star >= 1 && star <= nt && atype_type[star] < 0)
        atype_type[star] = s->n_types++;
    s->type_atype = host_new<int16_t>(s->n_types);
    int16_t* type_atype = far_array(s->type_atype, uint32_t(s->n_types));
    if (!type_atype)
        return 0;
    std::memset(type_atype, 0, sizeof(int16_t) * size_t(s->n_types));
    for (int16_t id = 1; id <= nt; ++id)
        if (atype_type[id] >= 0)
            type_atype[atype_type[id]] = id;
    return 1;
}

namespace {

// The bond terms and the neighbour table from the active bonds, and the set of their type
// pairs. 0 with a message when a bond names an atom outside the molecule or an atom has
// more than ten active bonds.
int16_t collect_bonds(MolHeader* header, ForceFieldData* s, FfNeighbours* nb, UtlSet* pairs)
{
    const int16_t* atom_type = far_array(s->atom_type, uint32_t(s->n_atoms));
    BondTerm* bonds = far_array(s->bonds, uint32_t(s->n_bonds));
    int16_t t = 0;
    // The bound on t keeps the writes inside the block, which was sized by the earlier count of
    // active bonds.
    for (int b = 1; b <= header->n_bonds && t < s->n_bonds; ++b) {
        BondRecord* r = PC_FIND_BOND(header->id, int16_t(b));
        if (!r)
            return 0;
        if (!ff_bond_active(header->id, r))
            continue;
        int16_t p = int16_t(r->atom1 - 1), q = int16_t(r->atom2 - 1);
        for (int16_t e : {p, q})
            if (nb[e].count >= kFfMaxNeighbours) {
                ff_message("ATOM %d HAS MORE THAN %d ACTIVE BONDS\n", e + 1, kFfMaxNeighbours);
                return 0;
            }
        bonds[t] = BondTerm{p, q, 0};
        ++t;
        int16_t ta = atom_type[p], tb = atom_type[q];
        // Ordering the two types gives A-B and B-A the same number, as ff_pair_index requires.
        // With 3 types, the pair 2, 1 becomes 1, 2 and gets ((6 - 1 - 1) * 1) / 2 + 2 = 4.
        if (ta > tb)
            std::swap(ta, tb);
        UTL_SET_INSERT(pairs, int16_t(ff_pair_index(ta, tb, s->n_types)));
        nb[p].atom[nb[p].count++] = q;
        nb[q].atom[nb[q].count++] = p;
    }
    return 1;
}

// Applies MINBND.TAB: each record gives its values to every bond of a type pair that it
// matches first.
void apply_bond_table(FILE* file, ForceFieldData* s, UtlSet* pairs)
{
    const int16_t* atom_type = far_array(s->atom_type, uint32_t(s->n_atoms));
    BondTerm* bonds = far_array(s->bonds, uint32_t(s->n_bonds));
    // Taken before any pair is deleted from the set, so it equals the size ff_setup_bonds
    // allocated: one place per type pair plus place 0 for the defaults.
    int16_t n_params = int16_t(UTL_SET_COUNT(pairs) + 1);
    BondParam* params = far_array(s->bond_params, uint32_t(n_params));
    int16_t w = ff_wildcard(s);
    int16_t c = 0;
    FfSymbol s1, s2;
    float r0 = 0, k = 0;
    // Reading ends at the first record that is not complete; bonds not matched by then keep place
    // 0.
    while (ff_read_symbol(file, &s1) && ff_read_symbol(file, &s2) && ff_read_float(file, &r0) &&
           ff_read_float(file, &k)) {
        const char* undefined = "UNDEFINED ATOM TYPE IN BOND TABLE: %s\n";
        int16_t t1 = ff_symbol_type(s, s1, undefined);
        int16_t t2 = ff_symbol_type(s, s2, undefined);
        if (t1 < 0 || t2 < 0)
            continue;
        for (int16_t e = 0; e < s->n_bonds; ++e) {
            // A bond that already has values is passed over, so the earlier record in the table
            // wins.
            if (bonds[e].param != 0)
                continue;
            int16_t ta = atom_type[bonds[e].a], tb = atom_type[bonds[e].b];
            if (ta > tb)
                std::swap(ta, tb);
            if (!((ff_matches(t1, ta, w) && ff_matches(t2, tb, w)) ||
                  (ff_matches(t1, tb, w) && ff_matches(t2, ta, w))))
                continue;
            int16_t p = int16_t(ff_pair_index(ta, tb, s->n_types));
            // A pair still in the set gets a new place; one already removed was met earlier in
            // this same record, so place c holds the same values. If a record matches bonds of
            // pairs A, B, A, they get places 1, 2 and 2, with places 1 and 2 equal.
            if (UTL_SET_MEMBER(pairs, p) && c + 1 < n_params) {
                ++c;
                params[c] = BondParam{r0, k};
                UTL_SET_DELETE(pairs, p);
            }
            bonds[e].param = c;
        }
    }
}

}  // namespace

int16_t ff_setup_bonds(MolHeader* header, ForceFieldData* s, Far<FfNeighbours>* table)
{
    int32_t count = 0;
    for (int b = 1; b <= header->n_bonds; ++b) {
        BondRecord* r = PC_FIND_BOND(header->id, int16_t(b));
        if (!r) {
            UTL_ERROR_ADD_TRACE("ff_setup_bonds");
            return 0;
        }
        // Checked before ff_bond_active, which would quietly count such a bond as inactive.
        for (int16_t atom : {r->atom1, r->atom2})
            if (atom < 1 || atom > header->n_atoms) {
                ff_message("BOND %d NAMES ATOM %d OUTSIDE 1 .. %d\n", b, atom, header->n_atoms);
                return 0;
            }
        count += ff_bond_active(header->id, r);
    }
    s->n_bonds = int16_t(count);
    if (s->n_bonds > 0) {
        s->bonds = host_new<BondTerm>(s->n_bonds);
        if (s->bonds.null())
            return 0;
    }
    *table = host_new_zeroed<FfNeighbours>(s->n_atoms);
    FfNeighbours* nb = far_array(*table, uint32_t(s->n_atoms));
    int16_t n_pairs = int16_t(((s->n_types + 1) * s->n_types) >> 1);
    UtlSet* pairs = nb ? UTL_SET_CREATE(n_pairs) : nullptr;
    if (!pairs)
        return 0;
    int16_t ok = collect_bonds(header, s, nb, pairs);
    int16_t n_params = int16_t(UTL_SET_COUNT(pairs) + 1);
    // Allocated only after the bonds are collected, when the number of distinct type pairs is
    // known. From here on, each way out must free the set.
    s->bond_params = ok ? host_new<BondParam>(n_params) : Far<BondParam>{};
    BondParam* params = far_array(s->bond_params, uint32_t(n_params));
    if (!params) {
        UTL_SET_FREE(pairs);
        return 0;
    }
    for (int k = 0; k < n_params; ++k)
        params[k] = kFfBondDefault;

    FILE* file = ff_table_open("MINBND.TAB");
    if (!file) {
        UTL_SET_FREE(pairs);
        return 0;
    }
    ff_clear_pending("*** ERROR IN BOND SETUP ***\n");
    apply_bond_table(file, s, pairs);
    fclose(file);
    UTL_SET_FREE(pairs);

    const BondTerm* bonds = far_array(s->bonds, uint32_t(s->n_bonds));
    int left = 0;
    // Place 0 is never given out by a record, so it marks a bond that no record reached. The block
    // is null when there are no active bonds.
    for (int e = 0; bonds && e < s->n_bonds; ++e)
        left += bonds[e].param == 0;
    ff_note_defaults(&FfDefaults::bonds, left);
    return 1;
}
