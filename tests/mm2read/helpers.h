// Helpers of the mm2read tests: in-memory files, MM2 cards built column by column, the
// error trace as text, and the atoms and bonds of a molecule.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"

#include "pclib/mol/records.h"

namespace mm2test {

// A read-only stream over a text (fmemopen), closed when it goes.
struct MemFile {
    std::string text;
    FILE* file = nullptr;
    explicit MemFile(std::string t);
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
};

// Cards, each with its newline.
std::string title(const std::string& name, int n);        // title in 1-20, N in 64-65
std::string control(int nc, int np);                       // NC in 1-5, NP in 26-30
std::string fields(const std::vector<int>& values);        // 5-column integer fields
std::string atom85(float x, float y, float z, int type);   // one atom a line
// Two atoms a line (1977); type2 < 0 leaves the second atom out.
std::string atom77(float x1, float y1, float z1, int type1, float x2 = 0, float y2 = 0,
                   float z2 = 0, int type2 = -1);

using pctest::trace;
// "a-b:type" for every bond of molecule n, joined by blanks.
std::string bonds(int16_t n);
// The molecule's name text, or "(none)".
std::string mol_name(const MolHeader* h);
// Atom type number of a type name of the workspace (fails the test when unknown).
int16_t atype(const char* name);
// Loads data/<file> as the MM2 type table of the current workspace.
void load_table(const std::string& file);

}  // namespace mm2test
