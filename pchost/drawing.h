// The drawing options that pchost view and pchost run --screen share: the same rows in
// both commands' tables, read into one view::Style.
#pragma once

#include "pchost/options.h"
#include "platform/view/view.h"

namespace pchost {

inline constexpr Option kLabelsOption = {
    "--labels", Takes::kValue, "type|element|number|none|host",
    "the atoms' labels: type names, elements, numbers (the numbers a\n"
    "pick names), none, or as the host holds them (the default)",
    nullptr, true};
inline constexpr Option kNoHydrogensOption = {"--no-h", Takes::kFlag, nullptr,
                                              "leave hydrogens out"};
inline constexpr Option kLayoutOption = {
    "--layout", Takes::kValue, "grid|host",
    "grid: the molecules of a view side by side, not on top of each\n"
    "other (only the drawing; the host's placement is unchanged)",
    nullptr, true};
inline constexpr Option kColourOption = {
    "--colour", Takes::kValue, "molecule|host",
    "molecule: each molecule in a colour of its own (so that two\n"
    "fitted conformers can be told apart)",
    nullptr, true};

// The style the drawing options given ask for.
view::Style drawing_style(const Args& args);

}  // namespace pchost
