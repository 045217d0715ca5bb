// pchost export: its options and its help. Exporting writes standard formats through
// the chemistry toolkit, so the command runs in pchost-toolkit (pchost/toolkit/export.cpp):
// pchost reads the arguments by this table and starts that program with them.
#include "pchost/commands.h"

namespace {

constexpr pchost::Option kOptions[] = {
    {"MOLECULE", pchost::Takes::kWord, nullptr, ""},
    {"FILE", pchost::Takes::kWord, nullptr, ""},
    {"--all", pchost::Takes::kFlag, nullptr, "every molecule, into one FILE.sdf or FILE.mol2"},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_export = {
    "export",
    "a molecule as an SDF, MOL2, PDB or XYZ file",
    kOptions,
    "Writes a molecule of the workspace (./WORKSPACE.PCW, or --ws FILE) as an SDF, MOL2,\n"
    "PDB or XYZ file (by the extension of FILE), or with --all every molecule into one SDF\n"
    "or MOL2. MOLECULE is its number or its name (any case), when no other molecule has\n"
    "that name. Atoms of the types ~ and DU are left out, with a note. Coordinates are\n"
    "written to four decimals (SDF, MOL2), three (PDB) or six (XYZ); bond orders: SINGLE\n"
    "and AMIDE 1 (MOL2: am), DOUBLE 2, TRIPLE 3, AROMATIC as aromatic (4; MOL2 and PDB\n"
    "write a Kekule form). Stereo centres and double bonds are written as the coordinates\n"
    "have them. 'pchost list' gives the numbers.\n",
    pchost::toolkit_command,
    "--all FILE.sdf|FILE.mol2 [--ws FILE]",
};
