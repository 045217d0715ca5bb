// pchost batch and pchost batch-merge: their options and their help. A batch reads and
// writes standard formats through the chemistry toolkit, so both run in pchost-toolkit
// (pchost/toolkit/batch.cpp): pchost reads the arguments by these tables and starts that
// program with them.
#include "pchost/commands.h"

namespace {

// Options left out keep the sentinels of batch::Options: jobs 0 for the cores, iterations -1 and a
// negative tolerance for the workspace's settings, so the defaults named here must agree with
// those. With --shard 2/4 a run takes records 2, 6, 10 and so on, counted over the whole input.
constexpr pchost::Option kBatchOptions[] = {
    {"INPUT", pchost::Takes::kWord, nullptr, "", "give INPUT and OUTPUT.sdf"},
    {"OUTPUT", pchost::Takes::kWord, nullptr, "", "give INPUT and OUTPUT.sdf"},
    {"--format", pchost::Takes::kValue, "sdf|mol2|smi",
     "the input's format, when its name does not tell it"},
    {"--jobs", pchost::Takes::kValue, "N", "workers (default: the cores)"},
    {"--iterations", pchost::Takes::kValue, "N",
     "iteration limit (default: the workspace's, 'pchost set')"},
    {"--tolerance", pchost::Takes::kValue, "X",
     "tolerance of the minimiser (default: the workspace's)"},
    {"--log", pchost::Takes::kValue, "FILE.tsv",
     "a line per record: index, name, status, energies, seconds, reason"},
    {"--resume", pchost::Takes::kFlag, nullptr,
     "go on from where a stopped run of the same command left OUTPUT\n"
     "(and the log)"},
    {"--shard", pchost::Takes::kValue, "K/N",
     "only the records whose index (from 1) is K modulo N, for one of N\n"
     "machines; 'pchost batch-merge' puts the parts together"},
    pchost::kWorkspaceOption,
};

// One entry takes the whole list, so only the order of the words tells the output from the parts:
// OUTPUT.sdf comes first. There is no workspace option because batch::merge needs nothing but the
// file names.
constexpr pchost::Option kMergeOptions[] = {
    {"FILES", pchost::Takes::kWords, nullptr, "",
     "give OUTPUT.sdf and at least one PART.sdf"},
};

}  // namespace

// The handler is the one batch-merge uses too, and it passes the arguments on to pchost-toolkit.
// Status 0 does not mean that every molecule was minimised, so a script has to look at the log as
// well. Ctrl-C is signal 2, which gives 130, the value batch::run documents.
const pchost::Command pchost::command_batch = {
    "batch",
    "a library of molecules minimised on every core",
    kBatchOptions,
    "Minimises every molecule of INPUT (an SDF, MOL2 or SMILES file, read as a stream)\n"
    "and writes them to OUTPUT.sdf in input order. Each record is imported, set up and\n"
    "minimised as 'pchost import', 'pchost run minsetup' and 'pchost run minim' would do it\n"
    "in this workspace folder (its IMPORT.TAB, parameter tables and settings), with the\n"
    "same result to the bit, by N worker processes. Each record keeps its own data items\n"
    "and gets PC_INDEX (its place in the input, from 1), PC_ENERGY, PC_BOND, PC_ANGLE,\n"
    "PC_TORSION, PC_OOP, PC_VDW (the last report's energies, kcal/mol), PC_GRADIENT,\n"
    "PC_ITERATIONS and PC_STATUS (converged or iteration limit). A record that cannot be\n"
    "read, typed, set up or minimised is named on standard error and in the log, and left\n"
    "out. Progress is shown on standard error. Ctrl-C or a kill leaves whole records in\n"
    "OUTPUT; --resume goes on from there.\n",
    pchost::toolkit_command,
    nullptr,
    "Exit status: 0 when every record was done (some may have failed: see the log), 1\n"
    "when the batch cannot start, 128 + the signal when it was stopped.\n",
};

// Shards 1/2 and 2/2 of five records hold PC_INDEX 1, 3, 5 and 2, 4, and merge to 1 through 5.
// This relies on each part being in input order already and on every record carrying its PC_INDEX.
const pchost::Command pchost::command_batch_merge = {
    "batch-merge",
    "shards of 'pchost batch --shard' merged",
    kMergeOptions,
    "Writes the records of the PART files (outputs of 'pchost batch --shard K/N') to\n"
    "OUTPUT.sdf in input order, by their PC_INDEX; parts that overlap are refused.\n",
    pchost::toolkit_command,
    "OUTPUT.sdf PART.sdf...",
};
