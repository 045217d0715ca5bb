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
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/dos/dos.h"

namespace {

const char kWho[] = "PC_EFILE_READ_KORIXMOL";

struct Field {
    int col;
    int width;
};
constexpr Field kAtomCount{1, 4};
constexpr Field kAtomType{5, 4};
constexpr Field kAtomX{9, 9};
constexpr Field kAtomY{18, 9};
constexpr Field kAtomZ{27, 9};
constexpr Field kBondCount{1, 4};
constexpr Field kBondAtom1{5, 4};
constexpr Field kBondAtom2{9, 4};
constexpr Field kBondType{22, 4};

enum Stage { kHeader = 1, kAtoms = 2, kBondHeader = 3, kBonds = 4 };

struct Reader {
    FILE* file;
    int line_no;
    int16_t mol;
    MolHeader* header;
    char line[kCardChars + 1];
};

int16_t get_int(const Reader& r, Field f)
{
    int16_t v = 0;
    UTL_GET_INT(r.line + f.col - 1, f.width, &v);
    return v;
}

float get_float(const Reader& r, Field f)
{
    float v = 0.0f;
    UTL_GET_FLOAT(r.line + f.col - 1, f.width, &v);
    return v;
}

bool next_line(Reader& r)
{
    if (pc_read_card(r.file, r.line) < 0)
        return false;
    ++r.line_no;
    return true;
}

// Removes the molecule under construction, releasing its name exactly once.
void discard(Reader& r)
{
    if (r.mol == 0)
        return;
    if (r.header && !r.header->name.null()) {
        host_release(r.header->name.off);
        r.header->name = Far<char>{};
    }
    PC_MOL_DELETE(r.mol);
    r.mol = 0;
}

int16_t fail_eof(Reader& r, int stage, int index)
{
    discard(r);
    char text[48];
    snprintf(text, sizeof text, "READ_KORIXMOL ERR(%d) I(%d)", stage, index);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileEof, text);
    return 0;
}

int16_t fail_other(Reader& r)
{
    discard(r);
    UTL_ERROR_ADD_TRACE(kWho);
    return 0;
}

bool set_name(Reader& r, const char* name)
{
    size_t len = strcspn(name, ".");
    if (len > 255)
        len = 255;
    Far<char> block{host_alloc(int16_t(len + 1))};
    char* text = far_array(block, uint32_t(len + 1));
    if (!text) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, kWho);
        return false;
    }
    memcpy(text, name, len);
    text[len] = '\0';
    r.header->name = block;
    return true;
}

}  // namespace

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

int16_t kor_to_quor_btype(int16_t n) { return (n > 0 && n < 6) ? n : int16_t(kBondSingle); }

int16_t pc_efile_read_korixmol_stream(FILE* file, const char* name)
{
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoAtypes, kWho);
        return 0;
    }
    Reader r{};
    r.file = file;
    if (!next_line(r))
        return fail_eof(r, kHeader, 0);
    int16_t n_atoms = get_int(r, kAtomCount);

    r.mol = PC_MOL_CREATE();
    if (r.mol == 0)
        return fail_other(r);
    r.header = PC_MOL_FIND_HDR(r.mol);
    if (!r.header || !set_name(r, name ? name : ""))
        return fail_other(r);
    pc_comm->cur_mol = r.mol;

    for (int k = 1; k <= n_atoms; ++k) {
        if (!next_line(r))
            return fail_eof(r, kAtoms, k);
        int16_t type = kor_to_quor_atype(get_int(r, kAtomType));
        if (type == 0)
            return fail_other(r);
        float xyz[3] = {get_float(r, kAtomX), get_float(r, kAtomY), get_float(r, kAtomZ)};
        if (PC_APPEND_ATOM(r.mol, type, xyz) == 0)
            return fail_other(r);
    }

    if (!next_line(r))
        return fail_eof(r, kBondHeader, 0);
    int16_t n_bonds = get_int(r, kBondCount);
    for (int k = 1; k <= n_bonds; ++k) {
        if (!next_line(r))
            return fail_eof(r, kBonds, k);
        int16_t a1 = get_int(r, kBondAtom1);
        int16_t a2 = get_int(r, kBondAtom2);
        if (a1 < 1 || a2 < 1 || a1 > r.header->n_atoms || a2 > r.header->n_atoms) {
            discard(r);
            char text[48];
            snprintf(text, sizeof text, "READ_KORIXMOL (bond line %d)", r.line_no);
            UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
            UTL_ERROR_SET_TEXT(": ATOM NUMBER NOT IN MOLECULE");
            return 0;
        }
        int16_t type = kor_to_quor_btype(get_int(r, kBondType));
        if (PC_APPEND_BOND(r.mol, type, a1, a2) == 0)
            return fail_other(r);
    }
    return r.mol;
}

int16_t PC_EFILE_READ_KORIXMOL(const char* name)
{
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
    int16_t mol = pc_efile_read_korixmol_stream(file, name);
    fclose(file);
    return mol;
}
