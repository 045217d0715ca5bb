// Readers of the MM2 card files: atoms of the 1985 and the 1977 layout, the connectivity
// section (1985 output file, 1977 input file) and the bond types of the pair table.
//
// Every reader works on the molecule of mm2_mol and leaves through one failure path per
// routine that records FILE_EOF with its stage. Atom numbers of the connectivity that name
// no atom of the molecule end their line: bonds only ever join atoms that exist.
#include <cstring>
#include <unordered_set>

#include "mm2read/mm2read.h"
#include "pclib/file/molbuild.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"

namespace {

// Columns, counted from 1 as the files count them.
constexpr int kTitleCol = 1, kTitleWidth = kMolNameChars;
constexpr int kAtomCountCol = 64, kAtomCountWidth = 2;
constexpr int kNcCol = 1, kNpCol = 26, kControlWidth = 5;
constexpr int kFieldWidth = 5;        // connectivity fields
constexpr int kChainFields = 16;      // a chain line: 16 fields, at most 15 bonds
constexpr int kPairsPerLine = 8;      // an attached-pair line: 8 pairs
constexpr int kXCol = 1, kYCol = 11, kZCol = 21, kCoordWidth = 10;
constexpr int kTypeCol = 33, kTypeWidth = 3;
constexpr int kSecondAtomShift = 40;  // 1977 layout: the second atom of a line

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

// N from the title card; a negative count reads as no atoms.
int16_t title_atoms(const char* card)
{
    int16_t n = 0;
    UTL_GET_INT(card + kAtomCountCol - 1, kAtomCountWidth, &n);
    return n < 0 ? int16_t(0) : n;
}

// The title columns 1-20, blanks kept, into the molecule's name block.
void take_title(const char* card)
{
    MolHeader* h = mm2_mol.header;
    char* name = h ? far_array(h->name, kMolNameChars + 1) : nullptr;
    if (name)
        UTL_PAD_COPY(card + kTitleCol - 1, kTitleWidth, name);
}

// Skips the "T" and "F" cards and reads NC and NP from the control card; 0 at end of file.
int16_t read_control(FILE* file, char* card, int16_t* nc, int16_t* np)
{
    do {
        if (!mm2_read_card(file, card, nullptr))
            return 0;
    } while (card[0] == 'T' || card[0] == 'F');
    UTL_GET_INT(card + kNcCol - 1, kControlWidth, nc);
    UTL_GET_INT(card + kNpCol - 1, kControlWidth, np);
    if (*nc < 0)
        *nc = 0;
    if (*np < 0)
        *np = 0;
    return 1;
}

int pair_lines(int16_t np) { return (int(np) + kPairsPerLine - 1) / kPairsPerLine; }

int16_t field(const char* card, int index)
{
    int16_t v = 0;
    UTL_GET_INT(card + index * kFieldWidth, kFieldWidth, &v);
    return v;
}

enum AtomResult { kAtomRead, kNoRecord, kAtomRefused };

// One atom from the card at the given column shift: coordinates and MM2 type record.
// kNoRecord when the type has no record, kAtomRefused (recorded) for coordinates that are
// not finite; *appended is 0 when the append failed.
AtomResult append_atom(FILE* file, const char* who, const char* card, int shift,
                       int16_t* appended)
{
    float xyz[3];
    int16_t t = 0;
    UTL_GET_FLOAT(card + shift + kXCol - 1, kCoordWidth, &xyz[0]);
    UTL_GET_FLOAT(card + shift + kYCol - 1, kCoordWidth, &xyz[1]);
    UTL_GET_FLOAT(card + shift + kZCol - 1, kCoordWidth, &xyz[2]);
    UTL_GET_INT(card + shift + kTypeCol - 1, kTypeWidth, &t);
    if (!pc_check_coords(xyz, who, mm2_card_line(file)))
        return kAtomRefused;
    Mm2TypeRecord* rec = find_mm2type(t);
    if (!rec)
        return kNoRecord;
    *appended = PC_APPEND_ATOM(mm2_mol.number, rec->atom_type, xyz);
    return kAtomRead;
}

enum BondResult { kBondAdded, kEndOfLine, kBondFailed, kBondRefused };

// The atom pairs bonded so far and where the cards come from, for the bond checks.
struct BondReading {
    FILE* file;
    std::unordered_set<uint32_t> bonded;
};

// The bond a-b: ends the line at a 0, or at a number that names no atom; a self-bond or
// a pair bonded twice is refused (recorded).
BondResult add_bond(BondReading& r, int16_t a, int16_t b)
{
    if (a == 0 || b == 0)
        return kEndOfLine;
    int16_t n = mm2_mol.header ? mm2_mol.header->n_atoms : 0;
    if (a < 1 || a > n || b < 1 || b > n)
        return kEndOfLine;
    AtomRecord* atom_a = PC_FIND_ATOM(mm2_mol.number, a);
    AtomRecord* atom_b = atom_a ? PC_FIND_ATOM(mm2_mol.number, b) : nullptr;
    if (!atom_a || !atom_b)
        return kEndOfLine;
    if (!pc_check_bond_pair(r.bonded, a, b, "MM2_GET_BONDS", mm2_card_line(r.file)))
        return kBondRefused;
    uint32_t value = 0;
    int16_t type = 0;
    if (!get_pair_entry(atom_a->type, atom_b->type, &value, &type))
        return kBondFailed;
    if (!PC_APPEND_BOND(mm2_mol.number, type, a, b))
        return kBondFailed;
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
    char card[kMm2CardBytes];
    if (!mm2_read_card(file, card, nullptr))
        return fail_stage(kFormat, 1);
    int16_t n = title_atoms(card);
    int16_t nc = 0, np = 0;
    if (!read_control(file, card, &nc, &np))
        return fail_stage(kFormat, 2);
    for (int i = 0; i < nc; i++)
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, 4);
    for (int i = 0; i < pair_lines(np); i++)
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, 5);
    for (int k = 1; k <= n; k++) {
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, kStageAtomLine);
        int16_t appended = 0;
        AtomResult got = append_atom(file, "MM2_GET_ATOMS_V85", card, 0, &appended);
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
    char card[kMm2CardBytes];
    if (!mm2_read_card(file, card, nullptr))
        return fail_stage(kFormat, 1);
    int16_t n = title_atoms(card);
    take_title(card);
    int lines = (n + 1) / 2;
    for (int i = 0; i < lines; i++) {
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, 2);
        bool second = !(n % 2 == 1 && i == lines - 1);
        int16_t appended = 0;
        AtomResult got = append_atom(file, "MM2_GET_ATOMS_V77", card, 0, &appended);
        if (got == kAtomRefused)
            return 0;
        if (got == kNoRecord)
            return fail_stage(kFormat, 3);
        if (appended && second) {
            got = append_atom(file, "MM2_GET_ATOMS_V77", card, kSecondAtomShift, &appended);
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
    char card[kMm2CardBytes];
    if (!mm2_read_card(file, card, nullptr))
        return fail_stage(kFormat, 1);
    take_title(card);
    int16_t nc = 0, np = 0;
    if (!read_control(file, card, &nc, &np))
        return fail_stage(kFormat, 2);
    BondReading reading{file, {}};
    for (int i = 0; i < nc; i++) {
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, 4);
        for (int f = 0; f + 1 < kChainFields; f++) {
            BondResult r = add_bond(reading, field(card, f), field(card, f + 1));
            if (r == kEndOfLine)
                break;
            if (r == kBondRefused)
                return 0;
            if (r == kBondFailed) {
                UTL_ERROR_ADD_TRACE("MM2_GET_BONDS");
                return 0;
            }
        }
    }
    for (int i = 0; i < pair_lines(np); i++) {
        if (!mm2_read_card(file, card, nullptr))
            return fail_stage(kFormat, 5);
        for (int p = 0; p < kPairsPerLine; p++) {
            BondResult r = add_bond(reading, field(card, 2 * p), field(card, 2 * p + 1));
            if (r == kEndOfLine)
                break;
            if (r == kBondRefused)
                return 0;
            if (r == kBondFailed) {
                UTL_ERROR_ADD_TRACE("MM2_GET_BONDS");
                return 0;
            }
        }
    }
    return 1;
}
