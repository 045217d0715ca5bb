// Shared set-up of the fuzz targets: one in-memory workspace, input through fmemopen.
#include "fuzz/support.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

void fuzz_workspace()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<std::string> symbols;
    std::string error;
    host::reset();
    if (!host::workspace_new(std::string(PC_DATA_DIR) + "/ATOMTYPE.TAB",
                             std::string(PC_DATA_DIR) + "/BONDTYPE.TAB", &symbols, &error)) {
        fprintf(stderr, "fuzz: no workspace: %s\n", error.c_str());
        abort();
    }
    host::events_from_text("");
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        fprintf(stderr, "fuzz: no CommArea\n");
        abort();
    }
}

FILE* fuzz_stream(const uint8_t* data, size_t size)
{
    if (size == 0)  // fmemopen refuses an empty buffer
        return fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

void fuzz_clean_up()
{
    while (pc_comm->n_mols > 0 && !pc_comm->mol_table.null()) {
        FarChain chain;
        MolTableBlock* block = chain.follow(pc_comm->mol_table);
        int16_t id = 0;
        for (; block && id == 0; block = chain.follow(block->next))
            for (int s = 0; s < kMolSlots && id == 0; ++s)
                if (MolHeader* h = far_block(block->slot[s]))
                    id = h->id;
        if (id == 0 || !PC_MOL_DELETE(id))
            break;
    }
    utl_error_reset();
}

int fuzz_molecule_reader(int16_t (*reader)(FILE*, const char*), const char* name,
                         const uint8_t* data, size_t size)
{
    fuzz_workspace();
    FILE* f = fuzz_stream(data, size);
    if (!f)
        return 0;
    int16_t mol = reader(f, name);
    fclose(f);
    if (mol == 0 && pc_comm->n_mols != 0)
        __builtin_trap();  // a failed read must leave no molecule behind
    fuzz_clean_up();
    return 0;
}
