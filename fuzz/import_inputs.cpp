// The fuzz input of pchost import through its file entry: the bytes as an SDF, checked for
// what they state about their size as pchost import checks them, read by the toolkit layer, typed by the shipped IMPORT.TAB and built into the workspace. A refusal
// says why; a failed import leaves no molecule behind and says why; a good one builds
// every atom it read, and is removed again, pictures included, after which host memory in
// use is as before.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "fuzz/support.h"
#include "pchost/chem/chem.h"
#include "pchost/limits/limits.h"
#include "pchost/molio/molio.h"
#include "pclib/mol/mol.h"

namespace {

const molio::ImportRules& rules()
{
    static molio::ImportRules r;
    static bool done = false;
    if (!done) {
        std::string error;
        if (!molio::rules_read(std::string(PC_DATA_DIR) + "/IMPORT.TAB", &r, &error)) {
            fprintf(stderr, "fuzz: %s\n", error.c_str());
            abort();
        }
        done = true;
    }
    return r;
}

}  // namespace

int fuzz_import_sdf_input(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    fuzz_clean_up();
    FuzzMemory before = fuzz_memory();
    std::string text(reinterpret_cast<const char*>(data), size);
    // As pchost import does: what the file states about its size is checked first.
    if (!pchost::import_precheck(text, chem::Format::kSdf, 0).empty())
        return 0;
    chem::ReadResult read = chem::read_text(text, chem::Format::kSdf);
    if (!read.ok)
        return read.reason.empty() ? 1 : 0;  // a refusal always says why
    std::vector<int16_t> made;
    std::string error;
    int broken = 0;
    if (!molio::import_molecules(read.molecules, rules(), "", "FUZZ", &made, &error)) {
        if (pc_comm->n_mols != 0 || error.empty())
            broken = 2;  // a failed import leaves nothing, and says why
    } else {
        for (size_t i = 0; i < made.size() && !broken; ++i) {
            MolHeader* h = PC_MOL_FIND_HDR(made[i]);
            if (!h || h->n_atoms != int16_t(read.molecules[i].atoms.size()))
                broken = 3;  // an imported molecule lacks atoms it read
        }
    }
    fuzz_clean_up();
    if (!broken && !(fuzz_memory() == before))
        broken = 4;  // host memory taken and not given back
    return broken;
}
