// What pchost says after a program's run, beyond the program's own lines: a minimisation
// that the iteration limit ended short of the tolerance, and a fit measured against the
// best superposition of its pairs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/view/view.h"

namespace pchost {

// The line that says a protocol's run was ended by the iteration limit with its gradient
// still above the tolerance: the limit, the gradient, the tolerance and how to go on.
// Empty when the run converged, was stopped, failed, or did not reach the limit.
std::string iteration_limit_note(const view::Status& st, int limit, double tolerance);
// The iteration limit and tolerance of a workspace's settings; false when it cannot be read.
bool minim_settings(const std::string& ws, int* limit, double* tolerance);

// After `pchost run minim` ended with 0: the line above for ./MINIM.STA, on standard error.
void tell_minim_outcome(const std::string& ws);
// After `pchost run fit`: the pairs the fit used (from its request log), each pair's
// distance and the root mean square distance of the best superposition of the same pairs;
// one more line when the fit's result lies more than 1e-3 Angstrom above that. Standard
// error, so the program's own output stays as it is. Nothing when the fit did not end
// with a result.
void tell_fit_measure(const std::string& ws, const std::string& log);

// An atom as the fit's pair listings name it (here and in pchost pairs): its type's name
// without trailing blanks, "?" when it has none, and its number, as "C3(1)". Needs the
// workspace attached; clears what the lookups record.
std::string atom_label(int16_t mol, int atom);

// How far above the best superposition a fit may end before it is said.
constexpr double kFitSlack = 1e-3;

}  // namespace pchost
