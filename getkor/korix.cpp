// The KORIX molecule file reader: one ".KOR" file into a new molecule.
//
// Fixed columns, counted from 1; of each line only the first 80 characters are looked at.
// Atom lines carry KORIX atom type numbers, mapped through the kor_type of the atom type
// table; bond lines carry KORIX bond type numbers. A failure deletes the half-built
// molecule; the stage texts "READ_KORIXMOL ERR(stage) I(index)" name the line missing.
#include "getkor/korix.h"

#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/molbuild.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/dos/dos.h"

namespace {

// Turns a KORIX card file into a workspace molecule and returns its id, or 0 on failure. The path
// entry opens and closes the file, while the stream reader takes the cards strictly in order: an
// atom count, that many atom cards, a bond count, that many bond cards. One MolBuild carries the
// file, the line number and the growing molecule through every step, so any failure after
// molbuild_start has to discard it.
const char kWho[] = "PC_EFILE_READ_KORIXMOL";

// Each field is a first column and a width: x at {9, 9} covers columns 9 to 17, and y starts at
// 18. On bond cards columns 13 to 21 are not read.
constexpr CardField kAtomCount{1, 4};
constexpr CardField kAtomType{5, 4};
constexpr CardField kAtomX{9, 9};
constexpr CardField kAtomY{18, 9};
constexpr CardField kAtomZ{27, 9};
constexpr CardField kBondCount{1, 4};
constexpr CardField kBondAtom1{5, 4};
constexpr CardField kBondAtom2{9, 4};
constexpr CardField kBondType{22, 4};

enum Stage { kHeader = 1, kAtoms = 2, kBondHeader = 3, kBonds = 4 };

// Also used for a missing first card, when r.mol is still 0. A file that ends before its third
// atom card reports ERR(2) I(3).
int16_t fail_eof(MolBuild& r, int stage, int index)
{
    molbuild_discard(r);
    char text[48];
    snprintf(text, sizeof text, "READ_KORIXMOL ERR(%d) I(%d)", stage, index);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileEof, text);
    return 0;
}

// A failure that a routine called has recorded: add our name, drop the molecule.
int16_t fail_other(MolBuild& r) { return molbuild_fail(r, kWho); }

}  // namespace

// The result is the 1-based position in the atom type table. When several records share a kor_type
// the first one wins, and 0 means no match, with the error already recorded.
int16_t kor_to_quor_atype(int16_t n)
{
    const AtomTypeRecord* types = nullptr;
    if (pc_comm && pc_comm->n_atom_types > 0)
        types = far_array(pc_comm->atom_types, uint32_t(pc_comm->n_atom_types));
    for (int k = 1; types && k <= pc_comm->n_atom_types; ++k)
        if (types[k - 1].kor_type == n)
            return int16_t(k);
    char text[48];
    snprintf(text, sizeof text, "kor_to_quor_atype : ATYPE = (%d)", n);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNotKorAtype, text);
    return 0;
}

// Unlike an unknown atom type, an unknown bond type is no failure: 1 to 5 pass unchanged, while 0,
// 6 or a negative number becomes a single bond.
int16_t kor_to_quor_btype(int16_t n) { return (n > 0 && n < 6) ? n : int16_t(kBondSingle); }

int16_t pc_efile_read_korixmol_stream(FILE* file, const char* name)
{
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoAtypes, kWho);
        return 0;
    }
    MolBuild r{};
    r.file = file;
    if (!card_next(r))
        return fail_eof(r, kHeader, 0);
    int16_t n_atoms = card_int(r, kAtomCount);
    // No molecule exists yet, so a plain return is enough; the same check on the bond count has to
    // discard one.
    if (!pc_check_count(n_atoms, kWho, r.line_no))
        return 0;

    if (!molbuild_start(r, name, kWho))
        return 0;

    for (int k = 1; k <= n_atoms; ++k) {
        if (!card_next(r))
            return fail_eof(r, kAtoms, k);
        int16_t type = kor_to_quor_atype(card_int(r, kAtomType));
        if (type == 0)
            return fail_other(r);
        float xyz[3] = {card_float(r, kAtomX), card_float(r, kAtomY), card_float(r, kAtomZ)};
        // The check is handed kWho itself, so the molecule is dropped directly instead of through
        // fail_other, which would add the name.
        if (!pc_check_coords(xyz, kWho, r.line_no)) {
            molbuild_discard(r);
            return 0;
        }
        if (PC_APPEND_ATOM(r.mol, type, xyz) == 0)
            return fail_other(r);
    }

    if (!card_next(r))
        return fail_eof(r, kBondHeader, 0);
    int16_t n_bonds = card_int(r, kBondCount);
    if (!pc_check_count(n_bonds, kWho, r.line_no)) {
        molbuild_discard(r);
        return 0;
    }
    for (int k = 1; k <= n_bonds; ++k) {
        if (!card_next(r))
            return fail_eof(r, kBonds, k);
        int16_t a1 = card_int(r, kBondAtom1);
        int16_t a2 = card_int(r, kBondAtom2);
        // A refused atom pair ends the whole read, not just this bond, and the atoms already built
        // go with it.
        if (!molbuild_bond_new(r, a1, a2, "READ_KORIXMOL")) {
            molbuild_discard(r);
            return 0;
        }
        int16_t type = kor_to_quor_btype(card_int(r, kBondType));
        if (PC_APPEND_BOND(r.mol, type, a1, a2) == 0)
            return fail_other(r);
    }
    return r.mol;
}

int16_t PC_EFILE_READ_KORIXMOL(const char* name)
{
    // Tested before opening, so a missing atom type table is reported even when the file does not
    // exist.
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoAtypes, kWho);
        return 0;
    }
    FILE* file = dos::open_file(name, "r");
    if (!file) {
        char text[96];
        snprintf(text, sizeof text, "PC_EFILE_READ_KORIXMOL (%s)\n", name);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, text);
        return 0;
    }
    // The stream reader never closes the file, so it is closed here whether or not a molecule came
    // back.
    int16_t mol = pc_efile_read_korixmol_stream(file, name);
    fclose(file);
    return mol;
}
