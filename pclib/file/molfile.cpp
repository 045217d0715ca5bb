// The molecule file reader: one ".MOL" or ".FRG" file into a new molecule.
//
// Fixed columns, counted from 1 as the format counts them; of each line only the first
// 80 characters are looked at. The reader keeps its state in one record and leaves through
// one failure path, which deletes the half-built molecule: a failed read never leaves a
// molecule behind. The file is opened and closed by PC_EFILE_READ_MOL; the stream reader
// never closes what it was given.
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

const char kWho[] = "PC_EFILE_READ_MOL";

// Columns of the three kinds of line.
constexpr CardField kAtomCount{1, 5};
constexpr CardField kBondCount{14, 5};
constexpr CardField kAtomLabel{7, 4};
constexpr CardField kAtomX{12, 9};
constexpr CardField kAtomY{21, 9};
constexpr CardField kAtomZ{30, 9};
constexpr CardField kBondAtom1{7, 5};
constexpr CardField kBondAtom2{13, 5};
constexpr CardField kBondLabel{20, 9};  // up to the first white space, at most 9 characters

enum Stage { kHeader = 1, kAtoms = 2, kBonds = 3 };

int16_t fail_eof(MolBuild& r, int stage)
{
    molbuild_discard(r);
    char text[48];
    snprintf(text, sizeof text, "%s (%d)", kWho, stage);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileEof, text);
    return 0;
}

// A failure that a routine called has recorded: add our name, drop the molecule.
int16_t fail_other(MolBuild& r) { return molbuild_fail(r, kWho); }

bool read_atom(MolBuild& r, const float xyz[3])
{
    char label[8];
    UTL_PAD_COPY(card_at(r, kAtomLabel), kAtomLabel.width, label);
    UTL_UPCASE(label, label);
    int16_t type = PC_ATYPE_ID(label);
    if (type == 0)
        return false;
    int16_t k = PC_APPEND_ATOM(r.mol, type, xyz);
    if (k == 0)
        return false;
    AtomRecord* atom = PC_FIND_ATOM(r.mol, k);
    AtomTypeRecord* rec = atom ? find_atype(type) : nullptr;
    if (!rec)
        return false;
    atom->color = rec->color;
    return true;
}

// A bond line; 0 = failure recorded by a routine called, -1 = atom numbers outside the
// molecule (recorded here).
int read_bond(MolBuild& r)
{
    int16_t a1 = card_int(r, kBondAtom1);
    int16_t a2 = card_int(r, kBondAtom2);
    if (!molbuild_bond_new(r, a1, a2, kWho))
        return -1;
    char label[kBondLabel.width + 1];
    const char* src = card_at(r, kBondLabel);
    int n = 0;
    while (n < kBondLabel.width && src[n] != '\0' && src[n] != ' ' && src[n] != '\t' &&
           src[n] != '\n' && src[n] != '\r' && src[n] != '\v' && src[n] != '\f') {
        label[n] = src[n];
        ++n;
    }
    label[n] = '\0';
    int16_t type = PC_BTYPE_ID(label);
    if (type == 0)
        return 0;
    return PC_APPEND_BOND(r.mol, type, a1, a2) != 0 ? 1 : 0;
}

}  // namespace

int16_t pc_efile_read_mol_stream(FILE* file, const char* name)
{
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoAtypes, kWho);
        return 0;
    }
    MolBuild r{};
    r.file = file;
    if (!card_next(r))
        return fail_eof(r, kHeader);
    int16_t n_atoms = card_int(r, kAtomCount);
    int16_t n_bonds = card_int(r, kBondCount);
    if (!pc_check_count(n_atoms, kWho, r.line_no) || !pc_check_count(n_bonds, kWho, r.line_no))
        return 0;

    if (!molbuild_start(r, name, kWho))
        return 0;

    for (int k = 1; k <= n_atoms; ++k) {
        if (!card_next(r))
            return fail_eof(r, kAtoms);
        float xyz[3] = {card_float(r, kAtomX), card_float(r, kAtomY), card_float(r, kAtomZ)};
        if (!pc_check_coords(xyz, kWho, r.line_no)) {
            molbuild_discard(r);
            return 0;
        }
        if (!read_atom(r, xyz))
            return fail_other(r);
    }
    for (int k = 1; k <= n_bonds; ++k) {
        if (!card_next(r))
            return fail_eof(r, kBonds);
        int got = read_bond(r);
        if (got < 0) {
            molbuild_discard(r);
            return 0;
        }
        if (got == 0)
            return fail_other(r);
    }
    return r.mol;
}

int16_t PC_EFILE_READ_MOL(const char* name)
{
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoAtypes, kWho);
        return 0;
    }
    FILE* file = dos::open_file(name, "r");
    if (!file) {
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, kWho);
        return 0;
    }
    int16_t mol = pc_efile_read_mol_stream(file, name);
    fclose(file);
    return mol;
}
