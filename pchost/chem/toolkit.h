// Inside the toolkit folder only: the records of chem.h as the toolkit's molecule.
#pragma once

#include <memory>
#include <string>

#include <GraphMol/RWMol.h>

#include "pchost/chem/chem.h"

namespace chem {

// The toolkit's molecule of the records, exactly as given (no implicit hydrogens, the
// bond orders, the coordinates as its conformer); throws what the toolkit throws.
std::unique_ptr<RDKit::RWMol> build(const Molecule& in);
// False with a reason when a bond names an atom the records lack or an atom has no element.
bool check(const Molecule& in, std::string* error);

}  // namespace chem
