// Reading molecules of the workspace into plain records for writing.
//
// The element of an atom is the atomic number that the host keeps in its atom type
// record; types without one ("~", "DU", "*") are no atoms of a standard file and are
// left out with their bonds, the others renumbered in order.
#include <cstring>

#include "pchost/molio/molio.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

namespace molio {

// Collects the numbers by following the chained table blocks with one chain object and passing
// over slots that yield no header. With no workspace area attached the result is empty.
std::vector<int16_t> molecule_numbers()
{
    std::vector<int16_t> out;
    if (!pc_comm)
        return out;
    FarChain chain = far_chain();
    for (const MolTableBlock* b = far_follow(&chain, pc_comm->mol_table); b;
         b = far_follow(&chain, b->next))
        for (const Far<MolHeader>& slot : b->slot)
            if (const MolHeader* h = far_block(slot))
                out.push_back(h->id);
    return out;
}

// Works in two passes: the atoms fill a map from workspace numbers to output positions, then the
// bonds are translated through it. A false return can come midway, with *out and the left-out
// results partly filled, so use them only after true.
bool take_molecule(int16_t n, chem::Molecule* out, int* left_out,
                   std::vector<std::string>* left_out_types, std::string* error)
{
    *out = chem::Molecule{};
    *left_out = 0;
    left_out_types->clear();
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        // Clears the failure the lookup left pending, so that a later library call's report is not
        // mixed up with it.
        UTL_ERROR_CLEAR();
        *error = "the workspace has no molecule " + std::to_string(n) + " (see 'pchost list')";
        return false;
    }
    char name[256];
    if (pc_copy_far_text(h->name, name, sizeof name) >= 0) {
        out->name = name;
        while (!out->name.empty() && out->name.back() == ' ')
            out->name.pop_back();
    }
    // Maps a workspace atom number to its position in out->atoms, -1 for an atom left out. Atoms
    // C, "~", O give index[1] = 0, index[2] = -1, index[3] = 1; entry 0 is unused.
    std::vector<int> index(size_t(h->n_atoms > 0 ? h->n_atoms : 0) + 1, -1);  // from 1
    for (int k = 1; k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(n, int16_t(k));
        AtomTypeRecord* t = a ? find_atype(a->type) : nullptr;
        if (!t) {
            UTL_ERROR_CLEAR();
            *error = "molecule " + std::to_string(n) + ": atom " + std::to_string(k) +
                     (a ? " has a type outside the atom type table" : " has no record");
            return false;
        }
        if (t->element <= 0) {
            ++*left_out;
            // The length is bounded by the field, since a type name may fill it with no
            // terminating zero.
            std::string tn(t->name, strnlen(t->name, sizeof t->name));
            bool seen = false;
            for (const std::string& s : *left_out_types)
                seen = seen || s == tn;
            // Each type name is listed once while the count goes by atom: three "~" atoms give 3
            // and one entry.
            if (!seen)
                left_out_types->push_back(tn);
            continue;
        }
        chem::Atom r;
        r.element = t->element;
        r.symbol = chem::element_symbol(t->element);
        r.x = double(a->x);
        r.y = double(a->y);
        r.z = double(a->z);
        // Must come before the push_back, while the size is still the new atom's position.
        index[size_t(k)] = int(out->atoms.size());
        out->atoms.push_back(r);
    }
    for (int k = 1; k <= h->n_bonds; ++k) {
        BondRecord* b = PC_FIND_BOND(n, int16_t(k));
        if (!b) {
            UTL_ERROR_CLEAR();
            *error = "molecule " + std::to_string(n) + ": bond " + std::to_string(k) +
                     " has no record";
            return false;
        }
        // Guards the index lookups below, which have entries only up to n_atoms.
        if (b->atom1 < 1 || b->atom2 < 1 || b->atom1 > h->n_atoms || b->atom2 > h->n_atoms) {
            *error = "molecule " + std::to_string(n) + ": bond " + std::to_string(k) +
                     " names an atom the molecule does not have";
            return false;
        }
        int i1 = index[size_t(b->atom1)], i2 = index[size_t(b->atom2)];
        if (i1 < 0 || i2 < 0)
            continue;  // a bond to an atom left out
        chem::Bond r;
        r.atom1 = i1;
        r.atom2 = i2;
        // An amide bond keeps order 1 plus a flag, from which build() in the import restores the
        // amide type. An unknown type refuses the whole molecule instead of passing as single.
        switch (b->type) {
        case kBondDouble: r.order = 2; break;
        case kBondTriple: r.order = 3; break;
        case kBondAmide: r.order = 1; r.amide = true; break;
        case kBondAromatic: r.order = chem::kAromatic; break;
        case kBondSingle: r.order = 1; break;
        default:
            *error = "molecule " + std::to_string(n) + ": bond " + std::to_string(k) +
                     " has bond type " + std::to_string(b->type) + ", not one of 1 to 5";
            return false;
        }
        out->bonds.push_back(r);
    }
    return true;
}

}  // namespace molio
