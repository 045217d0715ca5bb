// pchost import: its options and its help. Importing reads standard formats through the
// chemistry toolkit, so the command runs in pchost-toolkit (pchost/toolkit/import.cpp):
// pchost reads the arguments by this table and starts that program with them.
#include "pchost/commands.h"

namespace {

// In the entries written out here, the third field is null unless the option takes a value; then
// it is the text that stands for the value or the choices for it. FILE is a plain word without a
// dash, with no help text of its own. The parsed names are what the importing program looks up, so
// renaming one here affects that program too.
constexpr pchost::Option kOptions[] = {
    {"FILE", pchost::Takes::kWord, nullptr, ""},
    {"--format", pchost::Takes::kValue, "sdf|mol2|pdb|smi",
     "the format, when the name does not tell it: sdf (.sdf, .sd),\n"
     "mol2 (.mol2), pdb (.pdb, .ent), smi (.smi, .smiles: one SMILES a line,\n"
     "then an optional name)"},
    {"--name", pchost::Takes::kValue, "NAME",
     "the name of the new molecules (default: the title in the file, else\n"
     "the file name up to its first '.')"},
    pchost::kWorkspaceOption,
    {"--rules", pchost::Takes::kValue, "FILE",
     "the typing rules (default: IMPORT.TAB beside the workspace)"},
    {"--smiles", pchost::Takes::kValue, "SMILES",
     "one molecule from a SMILES string, in place of FILE"},
    {"--keep-coordinates", pchost::Takes::kFlag, nullptr,
     "a 2D drawing (every z = 0) is imported flat, as it is, instead of\n"
     "being embedded in 3D"},
    {"--largest-fragment", pchost::Takes::kFlag, nullptr,
     "only the largest organic fragment of each record (a salt's\n"
     "counter-ions and solvent left out, with a note)"},
};

}  // namespace

// The handler is toolkit_command instead of a function of this file, since the work is done by
// another program; the help therefore describes behaviour that has to be kept in step with that
// program. The second usage form is spelled out because --smiles takes the place of FILE, which a
// list of options alone does not show. The closing note states the all-or-nothing rule: one bad
// molecule stops the whole import.
const pchost::Command pchost::command_import = {
    "import",
    "molecules of an SDF, MOL2, PDB or SMILES file",
    kOptions,
    "Reads every molecule of FILE (or one SMILES string, given 3D coordinates with a\n"
    "fixed seed) into the workspace (./WORKSPACE.PCW, or --ws FILE) as new molecules with\n"
    "their pictures; the last one becomes the current molecule. Hydrogens the file leaves\n"
    "implicit are added, with a note. A 2D drawing is embedded in 3D from a fixed seed,\n"
    "keeping the stereo it states (wedges, double bonds). A file named .mol is read by its\n"
    "content: an MDL molfile is imported, one of this suite's is left to getmol. Atom\n"
    "types come from the rules of IMPORT.TAB beside the workspace (or --rules FILE), the\n"
    "first matching line winning; bond types from the bond orders (aromatic bonds\n"
    "AROMATIC, the C-N bond of an amide AMIDE).\n",
    pchost::toolkit_command,
    "--smiles SMILES [--name NAME] [--ws FILE] [--rules FILE]",
    "Nothing is changed when any molecule cannot be read or typed.\n",
};
