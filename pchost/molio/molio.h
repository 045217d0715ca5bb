// Molecules in and out of the workspace: plain records of the toolkit layer made into
// molecules of the workspace, as getmol makes them, and molecules of the workspace made
// into records for writing. Everything goes through the library's routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pchost/chem/chem.h"
#include "pchost/molio/rules.h"

namespace molio {

// Types every atom of every molecule by the rules, then builds each molecule in the
// workspace in file order: named (`name`, else the record's title, else `fallback`),
// atoms and bonds appended, unfilled valences completed, displayed; the last one is
// current. All or nothing: on failure every molecule this call made is removed again
// and *error says which molecule and atom, or what the library reported. The numbers
// of the new molecules go to *made.
bool import_molecules(const std::vector<chem::Molecule>& molecules, const ImportRules& rules,
                      const std::string& name, const std::string& fallback,
                      std::vector<int16_t>* made, std::string* error);

// Molecule n of the workspace as records: atoms whose type has no element ("~", "DU",
// "*") are left out, with their bonds, and counted in *left_out (by type name in
// *left_out_types, e.g. "~"). Bond types: SINGLE and AMIDE 1, DOUBLE 2, TRIPLE 3,
// AROMATIC aromatic. False with a reason.
bool take_molecule(int16_t n, chem::Molecule* out, int* left_out,
                   std::vector<std::string>* left_out_types, std::string* error);

// Removes molecule n from the workspace: its name, its picture, its records. A molecule
// that is not there is no error.
void remove_molecule(int16_t n);

// The numbers of all molecules of the workspace, in table order.
std::vector<int16_t> molecule_numbers();

}  // namespace molio
