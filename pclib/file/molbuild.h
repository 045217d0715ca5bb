// A molecule being built from a fixed-column file, shared by the molecule file readers.
//
// The reader keeps its state in one MolBuild record: the open file, the line number, the
// current line blank-padded to column 80, and the molecule under construction. Fields are
// taken by column (counted from 1, as the formats count them). molbuild_discard() is the
// one way out of a failed read: it removes the half-built molecule, its name included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "pclib/file/file.h"
#include "pclib/mol/records.h"

struct CardField {
    int col;    // first column, from 1
    int width;  // characters
};
// The same field `columns` further right (a second record on the same line).
constexpr CardField card_shift(CardField f, int columns) { return {f.col + columns, f.width}; }

struct MolBuild {
    FILE* file;
    int line_no;        // lines read so far
    int16_t mol;        // molecule under construction, 0 = none yet
    MolHeader* header;  // its header
    char line[kCardChars + 1];
    int text_length;    // characters of the line's text, without its line end
    std::unordered_set<uint32_t> bonded;  // atom pairs bonded so far (pc_check_bond_pair)
};

inline const char* card_at(const MolBuild& b, CardField f) { return b.line + f.col - 1; }
// True when the line's own text reaches the last column of the field.
inline bool card_reaches(const MolBuild& b, CardField f)
{
    return b.text_length >= f.col - 1 + f.width;
}
// Integer and real fields: a field that holds no number reads as 0.
int16_t card_int(const MolBuild& b, CardField f);
float card_float(const MolBuild& b, CardField f);
// The next line into b.line; false at the end of the file or on a read error.
bool card_next(MolBuild& b);

// Creates the molecule, finds its header, makes it current and names it after the file
// name up to its first "."; false when any of it fails: the molecule is gone, the failure
// recorded and `who` on the trace once (a name the host has no room for is recorded as
// NO_MEMORY under `who`).
bool molbuild_start(MolBuild& b, const char* file_name, const char* who);
// Removes the molecule under construction, releasing its name exactly once.
void molbuild_discard(MolBuild& b);
// Gives up after a failure that a routine called has recorded: discards the molecule,
// adds `who` to the trace and returns 0.
int16_t molbuild_fail(MolBuild& b, const char* who);
// True when both atom numbers name atoms of the molecule; otherwise records
// FILE_READ_ERROR with the text "<prefix> (bond line N)".
bool molbuild_bond_atoms(MolBuild& b, int16_t a1, int16_t a2, const char* prefix);
// The checks of molbuild_bond_atoms, then pc_check_bond_pair on the reader's own set.
bool molbuild_bond_new(MolBuild& b, int16_t a1, int16_t a2, const char* prefix);

// ---- checks of what a line holds, shared by every molecule reader ----------------
// Each records FILE_READ_ERROR with the text "<who> (line N)" and a frame text that says
// what is wrong, and returns false; the caller discards its molecule.

// Coordinates must be finite: a "nan", an "inf" or a number too large for a float would
// reach every distance the display and the force field compute.
bool pc_check_coords(const float xyz[3], const char* who, int line);
// A count of atoms or bonds read from a file must not be negative.
bool pc_check_count(int16_t count, const char* who, int line);
// A bond must join two different atoms, and each pair only once: a self-bond or a bond
// given twice would become zero-length or doubled force-field terms. `bonded` holds the
// pairs of the molecule so far; the new pair joins it.
bool pc_check_bond_pair(std::unordered_set<uint32_t>& bonded, int16_t a1, int16_t a2,
                        const char* who, int line);
// A molecule that was read must have atoms; otherwise it is deleted and FILE_READ_ERROR
// "<who> (no atoms)" is recorded with the text ": FILE HOLDS NO MOLECULE".
bool pc_check_has_atoms(int16_t mol, const char* who);
