// Helpers of the set-up tests: parameter tables held in memory, small molecules built
// atom by atom, and the texts the set-up showed on the message lines.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "minsetup/setup.h"

namespace fftest {

// The six tables a set-up reads, as texts; a table set to kMissing cannot be opened.

struct Tables {
    static constexpr const char* kMissing = "\x01missing";
    std::string bnd, ang, tor, oop, vdwr, vdwe;

    static Tables from_data();  // the tables of data/
    static Tables empty();      // six empty tables: every term keeps its defaults
};

// Installs a copy of the tables as the set-up's tables while the object lives.
struct UseTables {
    explicit UseTables(const Tables& t);
    ~UseTables();
    UseTables(const UseTables&) = delete;
    UseTables& operator=(const UseTables&) = delete;
};

struct Atom {
    const char* type;
    float x, y, z;
};
// A molecule of the atoms (types by name) and bonds (atom numbers from 1), SINGLE bonds.
int16_t molecule(const std::vector<Atom>& atoms, const std::vector<std::array<int, 2>>& bonds);
// A chain of n atoms of one type along x, 1.5 A apart, each bonded to the next.
int16_t chain(int n, const char* type);

// A fresh workspace with the geometry table, ready for set-ups.
void workspace();

// The texts shown on row 16 since the last call (the set-up's own messages).
std::vector<std::string> row16();

// Force-field type of atom position p.
int16_t type_of(const ForceFieldData* s, int p);

}  // namespace fftest
