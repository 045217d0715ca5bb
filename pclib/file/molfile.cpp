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
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/dos/dos.h"

namespace {

const char kWho[] = "PC_EFILE_READ_MOL";

// Columns of the three kinds of line: first column and width.
struct Field {
    int col;
    int width;
};
constexpr Field kAtomCount{1, 5};
constexpr Field kBondCount{14, 5};
constexpr Field kAtomLabel{7, 4};
constexpr Field kAtomX{12, 9};
constexpr Field kAtomY{21, 9};
constexpr Field kAtomZ{30, 9};
constexpr Field kBondAtom1{7, 5};
constexpr Field kBondAtom2{13, 5};
constexpr Field kBondLabel{20, 9};  // up to the first white space, at most 9 characters

enum Stage { kHeader = 1, kAtoms = 2, kBonds = 3 };

struct Reader {
    FILE* file;
    int line_no;          // lines read so far
    int16_t mol;          // molecule under construction, 0 = none yet
    MolHeader* header;
    char line[kCardChars + 1];
};

const char* at(const Reader& r, Field f) { return r.line + f.col - 1; }

int16_t get_int(const Reader& r, Field f)
{
    int16_t v = 0;
    UTL_GET_INT(at(r, f), f.width, &v);
    return v;
}

float get_float(const Reader& r, Field f)
{
    float v = 0.0f;
    UTL_GET_FLOAT(at(r, f), f.width, &v);
    return v;
}

bool next_line(Reader& r)
{
    if (pc_read_card(r.file, r.line) < 0)
        return false;
    ++r.line_no;
    return true;
}

// Removes the molecule under construction. Its name is released here, so whatever
// PC_MOL_DELETE does with names, the block is released exactly once.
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

int16_t fail_eof(Reader& r, int stage)
{
    discard(r);
    char text[48];
    snprintf(text, sizeof text, "%s (%d)", kWho, stage);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileEof, text);
    return 0;
}

int16_t fail_other(Reader& r)
{
    discard(r);
    UTL_ERROR_ADD_TRACE(kWho);
    return 0;
}

// The molecule's name: the file name up to its first ".", in host memory.
bool set_name(Reader& r, const char* name)
{
    size_t len = strcspn(name, ".");
    if (len > 255)
        len = 255;
    Far<char> block = Far<char>{host_alloc(int16_t(len + 1))};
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

bool read_atom(Reader& r)
{
    char label[8];
    UTL_PAD_COPY(at(r, kAtomLabel), kAtomLabel.width, label);
    UTL_UPCASE(label, label);
    int16_t type = PC_ATYPE_ID(label);
    if (type == 0)
        return false;
    float xyz[3] = {get_float(r, kAtomX), get_float(r, kAtomY), get_float(r, kAtomZ)};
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
int read_bond(Reader& r)
{
    int16_t a1 = get_int(r, kBondAtom1);
    int16_t a2 = get_int(r, kBondAtom2);
    if (a1 < 1 || a2 < 1 || a1 > r.header->n_atoms || a2 > r.header->n_atoms) {
        char text[48];
        snprintf(text, sizeof text, "%s (bond line %d)", kWho, r.line_no);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
        UTL_ERROR_SET_TEXT(": ATOM NUMBER NOT IN MOLECULE");
        return -1;
    }
    char label[kBondLabel.width + 1];
    const char* src = at(r, kBondLabel);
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
    Reader r{};
    r.file = file;
    if (!next_line(r))
        return fail_eof(r, kHeader);
    int16_t n_atoms = get_int(r, kAtomCount);
    int16_t n_bonds = get_int(r, kBondCount);

    r.mol = PC_MOL_CREATE();
    if (r.mol == 0)
        return fail_other(r);
    r.header = PC_MOL_FIND_HDR(r.mol);
    if (!r.header)
        return fail_other(r);
    pc_comm->cur_mol = r.mol;
    if (!set_name(r, name ? name : ""))
        return fail_other(r);

    for (int k = 1; k <= n_atoms; ++k) {
        if (!next_line(r))
            return fail_eof(r, kAtoms);
        if (!read_atom(r))
            return fail_other(r);
    }
    for (int k = 1; k <= n_bonds; ++k) {
        if (!next_line(r))
            return fail_eof(r, kBonds);
        int got = read_bond(r);
        if (got < 0) {
            discard(r);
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
