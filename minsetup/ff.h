// The force-field set-up and set-down, shared by minsetup and minim.
//
// ff_setup builds a ForceFieldData for one molecule from the six parameter tables of the
// current folder; ff_setdown writes its coordinates back into the molecule and releases
// it. ff_store_coords is the one routine that copies coordinates into a molecule's atom
// records and picture vertices (set-down and the minimiser's reports both use it); it never
// writes past the molecule's atoms or its picture's vertices. ff_math_report_register
// hands the platform's math library the report that shows math errors on the message line.
#pragma once

#include <cstdint>

#include "minsetup/ffdata.h"

ForceFieldData* ff_setup(int16_t mol);
int16_t ff_setdown(ForceFieldData* s);
int16_t ff_store_coords(const ForceFieldData* s, const float* x);
void ff_math_report_register();
