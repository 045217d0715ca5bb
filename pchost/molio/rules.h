// The import rules of IMPORT.TAB: which atom type of the workspace an atom read by the
// toolkit becomes.
//
// One rule a line: element, aromatic, hybridisation, neighbours, amide, charge, then the
// atom type name; "*" in a column matches anything. The first line that matches an atom
// wins. The table is plain text, so a chemist can add or reorder lines.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "pchost/chem/chem.h"

namespace molio {

constexpr int kAny = INT_MIN;  // a "*" column

struct ImportRule {
    int line = 0;               // line of the table, from 1
    int element = kAny;         // atomic number
    int aromatic = kAny;        // 1 yes, 0 no
    int hybrid = kAny;          // a chem::Hybrid value
    int neighbours = kAny;      // bonded atoms, hydrogens included
    int amide = kAny;           // 1 yes, 0 no
    int charge = kAny;          // formal charge
    std::string type;           // atom type name (ATOMTYPE.TAB)
};

struct ImportRules {
    std::string file;  // where they were read from, for messages
    std::vector<ImportRule> rules;
};

// Parses the table's text; false with "<file> line N: <reason>" in *error.
bool rules_parse(const std::string& text, const std::string& file, ImportRules* out,
                 std::string* error);
// Reads and parses the table file; false with a reason naming the file.
bool rules_read(const std::string& path, ImportRules* out, std::string* error);
// The first rule that matches the atom, or nullptr.
const ImportRule* rules_match(const ImportRules& rules, const chem::Atom& atom);
// An atom as the rules see it, for messages: "N, aromatic, SP2, 3 neighbours, charge +1".
std::string describe_atom(const chem::Atom& atom);

}  // namespace molio
