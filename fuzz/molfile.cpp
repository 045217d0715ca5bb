// Fuzz target of the molecule file reader (pc_efile_read_mol_stream).
#include <cstdint>
#include <cstdio>

#include "fuzz/support.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/mol/mol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    FILE* f = fuzz_stream(data, size);
    if (!f)
        return 0;
    int16_t mol = pc_efile_read_mol_stream(f, "FUZZ.MOL");
    fclose(f);
    if (mol == 0 && pc_comm->n_mols != 0)
        __builtin_trap();  // a failed read must leave no molecule behind
    fuzz_clean_up();
    return 0;
}
