// Fuzz target of pchost import through its file entry: the bytes as an SDF, checked for
// what they state about their size, read by the toolkit layer, typed by the shipped
// IMPORT.TAB and built into the workspace. A failed import must leave no molecule behind; a good one is removed again, pictures included,
// and host memory in use is then as before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    fuzz_clean_up();
    FuzzMemory before = fuzz_memory();
    std::string text(reinterpret_cast<const char*>(data), size);
    // As pchost import does: what the file states about its size is checked first.
    if (!pchost::import_precheck(text, chem::Format::Sdf, 0).empty())
        return 0;
    chem::ReadResult read = chem::read_text(text, chem::Format::Sdf);
    if (!read.ok) {
        if (read.reason.empty())
            __builtin_trap();  // a refusal always says why
        return 0;
    }
    std::vector<int16_t> made;
    std::string error;
    if (!molio::import_molecules(read.molecules, rules(), "", "FUZZ", &made, &error)) {
        if (pc_comm->n_mols != 0 || error.empty())
            __builtin_trap();  // a failed import leaves nothing, and says why
    }
    fuzz_clean_up();
    if (!(fuzz_memory() == before))
        __builtin_trap();  // host memory taken and not given back
    return 0;
}
