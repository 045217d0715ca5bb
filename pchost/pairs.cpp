// pchost pairs: its options and its help. The maximum common substructure comes from
// the chemistry toolkit, so the command runs in pchost-toolkit (pchost/toolkit/pairs.cpp):
// pchost reads the arguments by this table and starts that program with them.
#include "pchost/commands.h"

namespace {

constexpr pchost::Option kOptions[] = {
    {"MAIN", pchost::Takes::kWord, nullptr, "the molecule that stays (number or name)", "which molecules?"},
    {"AUX", pchost::Takes::kWord, nullptr, "the molecule that fit moves onto it", "which auxiliary molecule?"},
    {"-o", pchost::Takes::kValue, "FILE", "write the event script for 'pchost run fit --events FILE'"},
    {"--with-h", pchost::Takes::kFlag, nullptr, "pair the hydrogens too"},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_pairs = {
    "pairs",
    "fit pairs from the maximum common substructure",
    kOptions,
    "Finds the atom pairs for a fit of AUX onto MAIN (molecule numbers, or names that\n"
    "name one molecule) from their maximum common substructure: elements equal, rings\n"
    "only whole. Of the mappings that the substructure's symmetry allows (a methyl's\n"
    "hydrogens, a phenyl's flip) it keeps the one whose best superposition has the lowest\n"
    "root mean square distance, and prints the pairs and that distance. Heavy atoms only\n"
    "unless --with-h. With -o it writes an event script that 'pchost run fit --events\n"
    "FILE' runs as it is.\n",
    pchost::toolkit_command,
};
