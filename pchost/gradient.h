// pchost ff --check-gradient: the analytic gradient of minim's energy against central
// differences of the energy, one term class at a time.
#pragma once

#include "pclib/ff/ffdata.h"

namespace pchost {

// Checks the structure (valid by ff_check) at its coordinates and prints, per term class,
// the largest deviation, the atom and the term it comes from and a verdict. 0 when every
// deviation is within the tolerance or explained by a known limit of single precision,
// 1 otherwise.
int check_gradient(const ForceFieldData* s);

}  // namespace pchost
