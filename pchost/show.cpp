// pchost show MOLECULE: the atoms and bonds of one molecule of a workspace.
//
// Atoms: number, type name, x, y, z (4 decimals) and colour; bonds: number, the two
// atoms and the bond type name. Read through the library's lookups; never saved.
#include <cstdio>
#include <cstring>
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/output.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

namespace {


// The name of atom type k, or "(k)" for a type outside the table.
void atom_type_name(int16_t k, char* out, int size)
{
    // A type outside the table is no failure for the listing: its number stands in for the name,
    // so type 250 prints as "(250)". The caller always gets terminated text, cut to size - 1
    // characters if longer.
    AtomTypeRecord* t = find_atype(k);
    if (t) {
        // The precision stops the read at the end of the name field, so a name that fills it needs
        // no terminating NUL.
        snprintf(out, size_t(size), "%.*s", int(sizeof t->name), t->name);
    } else {
        // Clear the library's error state, since a missing type is handled here and the listing
        // goes on.
        UTL_ERROR_CLEAR();
        snprintf(out, size_t(size), "(%d)", k);
    }
}

int show(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    const char* word = args.value("MOLECULE").c_str();
    if (!pchost::output_allowed("show", "-", ws))
        return 2;
    if (!pchost::open_listing("show", ws))
        return 1;
    int status = 0;
    int16_t n = pchost::named_molecule("show", word, &status);
    // Zero means no molecule was chosen; the exit status is then the one named_molecule stored.
    if (n == 0)
        return status;
    MolHeader* h = PC_MOL_FIND_HDR(n);

    char name[81];
    // A negative result means the name could not be copied, so the heading leaves it out rather
    // than print the buffer.
    if (pc_copy_far_text(h->name, name, sizeof name) >= 0)
        std::printf("Molecule %d \"%s\": %d atoms, %d bonds\n", n, name, h->n_atoms, h->n_bonds);
    else
        std::printf("Molecule %d: %d atoms, %d bonds\n", n, h->n_atoms, h->n_bonds);

    std::printf("Atoms:\n%6s  %-8s %12s %12s %12s %6s\n", "ATOM", "TYPE", "X", "Y", "Z", "COLOUR");
    for (int k = 1; k <= h->n_atoms; ++k) {  // int: an int16 counter wraps after 32767
        AtomRecord* a = PC_FIND_ATOM(n, int16_t(k));
        // A missing record ends only this table: rows already printed stay, the bonds are still
        // listed, and status carries the failure to the return.
        if (!a) {
            status = pchost::fail("show: molecule %d has no record for atom %d", n, k);
            UTL_ERROR_CLEAR();
            break;
        }
        char type[16];
        atom_type_name(a->type, type, sizeof type);
        std::printf("%6d  %-8s %12.4f %12.4f %12.4f %6d\n", k, type, double(a->x), double(a->y),
                    double(a->z), a->color);
    }
    std::printf("Bonds:\n%6s  %6s %6s  %s\n", "BOND", "ATOM1", "ATOM2", "TYPE");
    for (int k = 1; k <= h->n_bonds; ++k) {
        BondRecord* b = PC_FIND_BOND(n, int16_t(k));
        if (!b) {
            status = pchost::fail("show: molecule %d has no record for bond %d", n, k);
            UTL_ERROR_CLEAR();
            break;
        }
        char type[16];
        // Bond types count from 1 and the name table from 0: type 1 reads entry 0, type 5 entry 4.
        // Any other value prints as its number, such as "(0)", and never indexes the table.
        if (b->type >= 1 && b->type <= 5)
            snprintf(type, sizeof type, "%s", pc_bond_type_names[b->type - 1]);
        else
            snprintf(type, sizeof type, "(%d)", b->type);
        std::printf("%6d  %6d %6d  %s\n", k, b->atom1, b->atom2, type);
    }
    // Output that cannot be finished gives 1 whatever status holds; otherwise a missing atom or
    // bond record decides the result.
    return pchost::finish_stdout("show") ? status : 1;
}

constexpr pchost::Option kOptions[] = {
    {"MOLECULE", pchost::Takes::kWord, nullptr, "", "which molecule?"},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_show = {
    "show",
    "the atoms and bonds of a molecule",
    kOptions,
    "Shows a molecule of the workspace (./WORKSPACE.PCW, or FILE): its atoms (number,\n"
    "type, x, y, z in Angstrom, colour) and its bonds (number, the two atoms, bond\n"
    "type). MOLECULE is its number or its name (any case), when no other molecule has\n"
    "that name. 'pchost list' gives the numbers and names.\n",
    show,
};
