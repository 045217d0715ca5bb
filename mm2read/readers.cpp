// Readers of the MM2 card files: atoms of the 1985 and the 1977 layout, the connectivity
// section (1985 output file, 1977 input file) and the bond types of the pair table.
//
// The readers share the reader state of the library's molecule readers: mm2_mol holds
// the molecule being imported, and each reader sets it to its own file and reads cards
// with card_next; fields come from the column tables below. Every reader leaves through
// one failure path per routine that records FILE_EOF with its stage. Atom numbers of the
// connectivity that name no atom of the molecule end their line: bonds only ever join
// atoms that exist.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"

namespace {

// Columns, counted from 1 as the files count them.
constexpr CardField kTitle{1, kMolNameChars};
constexpr CardField kAtomCount{64, 2};
constexpr CardField kNc{1, 5};                 // control card: chain lines
constexpr CardField kNp{26, 5};                // control card: attached pairs
constexpr CardField kAtomX{1, 10};
constexpr CardField kAtomY{11, 10};
constexpr CardField kAtomZ{21, 10};
constexpr CardField kAtomType{33, 3};
constexpr int kSecondAtomShift = 40;  // 1977 layout: the second atom of a line
constexpr int kFieldWidth = 5;        // connectivity fields, from column 1
constexpr int kChainFields = 16;      // a chain line: 16 fields, at most 15 bonds
constexpr int kPairsPerLine = 8;      // an attached-pair line: 8 pairs

// Connectivity field k (from 0) of a line.
constexpr CardField connect_field(int k) { return {1 + k * kFieldWidth, kFieldWidth}; }

// Stages of MM2_GET_ATOMS_V85 past the connectivity (1, 2, 4 and 5 are the others).
constexpr int kStageAtomLine = 6;
constexpr int kStageNoRecord = 7;

int16_t fail_stage(const char* format, int stage)
{
    char text[kTraceNameChars + 1];
    snprintf(text, sizeof text, format, stage);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileEof, text);
    return 0;
}

// The reader state for a new file: the molecule stays, the file and its lines are new.
MolBuild& start_file(FILE* file)
{
    mm2_mol.file = file;
    mm2_mol.line_no = 0;
    return mm2_mol;
}

// N from the title card; a negative count reads as no atoms.
int16_t title_atoms(const MolBuild& r)
{
    int16_t n = card_int(r, kAtomCount);
    return n < 0 ? int16_t(0) : n;
}

// The title columns 1-20, blanks kept, into the molecule's name block.
void take_title(const MolBuild& r)
{
    char* name = r.header ? far_array(r.header->name, kMolNameChars + 1) : nullptr;
    if (name)
        UTL_PAD_COPY(card_at(r, kTitle), kTitle.width, name);
}

// Skips the "T" and "F" cards and reads NC and NP from the control card; 0 at end of file.
int16_t read_control(MolBuild& r, int16_t* nc, int16_t* np)
{
    do {
        if (!card_next(r))
            return 0;
    } while (r.line[0] == 'T' || r.line[0] == 'F');
    *nc = card_int(r, kNc);
    *np = card_int(r, kNp);
    if (*nc < 0)
        *nc = 0;
    if (*np < 0)
        *np = 0;
    return 1;
}

int pair_lines(int16_t np) { return (int(np) + kPairsPerLine - 1) / kPairsPerLine; }

enum AtomResult { kAtomRead, kNoRecord, kAtomRefused };

// One atom from the card at the given column shift: coordinates and MM2 type record.
// kNoRecord when the type has no record, kAtomRefused (recorded under `who`) for
// coordinates that are not finite; *appended is 0 when the append failed.
AtomResult append_atom(const MolBuild& r, const char* who, int shift, int16_t* appended)
{
    float xyz[3] = {card_float(r, card_shift(kAtomX, shift)),
                    card_float(r, card_shift(kAtomY, shift)),
                    card_float(r, card_shift(kAtomZ, shift))};
    if (!pc_check_coords(xyz, who, r.line_no))
        return kAtomRefused;
    Mm2TypeRecord* rec = find_mm2type(card_int(r, card_shift(kAtomType, shift)));
    if (!rec)
        return kNoRecord;
    *appended = PC_APPEND_ATOM(r.mol, rec->atom_type, xyz);
    return kAtomRead;
}

enum BondResult { kBondAdded, kEndOfLine, kBondFailed, kBondRefused };

// The bond a-b: ends the line at a 0, or at a number that names no atom; a self-bond or a
// pair bonded before is refused (recorded).
BondResult add_bond(MolBuild& r, int16_t a, int16_t b)
{
    if (a == 0 || b == 0)
        return kEndOfLine;
    int16_t n = r.header ? r.header->n_atoms : 0;
    if (a < 1 || a > n || b < 1 || b > n)
        return kEndOfLine;
    AtomRecord* atom_a = PC_FIND_ATOM(r.mol, a);
    AtomRecord* atom_b = atom_a ? PC_FIND_ATOM(r.mol, b) : nullptr;
    if (!atom_a || !atom_b)
        return kEndOfLine;
    if (!pc_check_bond_pair(r.bonded, a, b, "MM2_GET_BONDS", r.line_no))
        return kBondRefused;
    uint32_t value = 0;
    int16_t type = 0;
    if (!get_pair_entry(atom_a->type, atom_b->type, &value, &type))
        return kBondFailed;
    if (!PC_APPEND_BOND(r.mol, type, a, b))
        return kBondFailed;
    return kBondAdded;
}

// The bonds of one connectivity line: pairs of fields (first, first + step), `pairs` of
// them, until a field ends the line. kBondFailed when a bond could not be added (the
// caller adds its name), kBondRefused when the line is wrong (recorded), else kBondAdded.
BondResult add_line_bonds(MolBuild& r, int pairs, int step)
{
    for (int p = 0; p < pairs; p++) {
        int first = p * step;
        BondResult got = add_bond(r, card_int(r, connect_field(first)),
                                  card_int(r, connect_field(first + 1)));
        if (got == kEndOfLine)
            return kBondAdded;
        if (got != kBondAdded)
            return got;
    }
    return kBondAdded;
}

}  // namespace

int16_t get_pair_entry(int16_t a, int16_t b, uint32_t* value, int16_t* bond_type)
{
    *value = 0;
    *bond_type = 0;
    if (!pc_comm || pc_comm->pair_table.null()) {
        UTL_MSG_SHOW("Bond table pointer is bad");
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "get_pair_entry");
        return 0;
    }
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    int32_t n = pc_comm->n_atom_types;
    // The table is triangular over the atom types 1 .. n.
    PairEntry* table = (n > 0) ? far_array(pc_comm->pair_table, pc_pair_entries(n)) : nullptr;
    if (!table || lo < 1 || hi > n) {
        char text[kTraceNameChars + 1];
        snprintf(text, sizeof text, "get_pair_entry (%d,%d)", int(a), int(b));
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, text);
        return 0;
    }
    const PairEntry& e = table[pc_pair_index(lo, hi)];
    *value = e.host_value;
    *bond_type = e.bond_type;
    return 1;
}

int16_t MM2_GET_ATOMS_V85(FILE* file)
{
    const char* kFormat = "MM2_GET_ATOMS_V85  (%d)";
    MolBuild& r = start_file(file);
    if (!card_next(r))
        return fail_stage(kFormat, 1);
    int16_t n = title_atoms(r);
    int16_t nc = 0, np = 0;
    if (!read_control(r, &nc, &np))
        return fail_stage(kFormat, 2);
    for (int i = 0; i < nc; i++)
        if (!card_next(r))
            return fail_stage(kFormat, 4);
    for (int i = 0; i < pair_lines(np); i++)
        if (!card_next(r))
            return fail_stage(kFormat, 5);
    for (int k = 1; k <= n; k++) {
        if (!card_next(r))
            return fail_stage(kFormat, kStageAtomLine);
        int16_t appended = 0;
        AtomResult got = append_atom(r, "MM2_GET_ATOMS_V85", 0, &appended);
        if (got == kAtomRefused)
            return 0;
        if (got == kNoRecord)
            return fail_stage(kFormat, kStageNoRecord);
        if (!appended) {
            UTL_ERROR_ADD_TRACE("MM2_GET_ATOMS_V85");
            return 0;
        }
    }
    rewind(file);
    return 1;
}

int16_t MM2_GET_ATOMS_V77(FILE* file)
{
    const char* kFormat = "MM2_GET_ATOMS_V77  (%d)";
    MolBuild& r = start_file(file);
    if (!card_next(r))
        return fail_stage(kFormat, 1);
    int16_t n = title_atoms(r);
    take_title(r);
    int lines = (n + 1) / 2;
    for (int i = 0; i < lines; i++) {
        if (!card_next(r))
            return fail_stage(kFormat, 2);
        bool second = !(n % 2 == 1 && i == lines - 1);
        int16_t appended = 0;
        AtomResult got = append_atom(r, "MM2_GET_ATOMS_V77", 0, &appended);
        if (got == kAtomRefused)
            return 0;
        if (got == kNoRecord)
            return fail_stage(kFormat, 3);
        if (appended && second) {
            got = append_atom(r, "MM2_GET_ATOMS_V77", kSecondAtomShift, &appended);
            if (got == kAtomRefused)
                return 0;
            if (got == kNoRecord)
                return fail_stage(kFormat, 4);
        }
        if (!appended) {
            UTL_ERROR_ADD_TRACE("MM2_GET_ATOMS_V77");
            return 0;
        }
    }
    return 1;
}

int16_t MM2_GET_BONDS(FILE* file)
{
    const char* kFormat = "MM2_GET_BONDS (%d)";
    MolBuild& r = start_file(file);
    if (!card_next(r))
        return fail_stage(kFormat, 1);
    take_title(r);
    int16_t nc = 0, np = 0;
    if (!read_control(r, &nc, &np))
        return fail_stage(kFormat, 2);
    // A chain line: atoms in fields 0 .. 15 bonded in turn; a pair line: 8 pairs.
    r.bonded.clear();
    for (int i = 0; i < nc + pair_lines(np); i++) {
        if (!card_next(r))
            return fail_stage(kFormat, i < nc ? 4 : 5);
        BondResult got = i < nc ? add_line_bonds(r, kChainFields - 1, 1)
                                : add_line_bonds(r, kPairsPerLine, 2);
        if (got == kBondRefused)
            return 0;
        if (got == kBondFailed) {
            UTL_ERROR_ADD_TRACE("MM2_GET_BONDS");
            return 0;
        }
    }
    return 1;
}
