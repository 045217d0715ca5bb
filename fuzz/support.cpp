// Shared set-up of the fuzz targets: one in-memory workspace, input through fmemopen.
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace {

// Gives each fuzz input the same starting point and measures what it leaves behind. fuzz_workspace
// must run first, since it sets pc_comm, which the clean-up and the molecule check read. An input
// then cleans up, takes a fuzz_memory reading, does its work, cleans up again and compares the
// readings. The workspace and the temporary folder outlive single inputs, so leftovers would
// otherwise carry over.
std::vector<std::string> g_symbols;

}  // namespace

void fuzz_workspace()
{
    static bool done = false;
    // Callers that reset the host also set pc_comm to null, so the workspace is built again for
    // the next input even though done is already true.
    if (done && pc_comm)
        return;
    done = true;
    std::string error;
    host::reset();
    g_symbols.clear();
    if (!host::workspace_new(std::string(PC_DATA_DIR) + "/ATOMTYPE.TAB",
                             std::string(PC_DATA_DIR) + "/BONDTYPE.TAB", &g_symbols, &error)) {
        fprintf(stderr, "fuzz: no workspace: %s\n", error.c_str());
        abort();
    }
    host::events_from_text("");
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        fprintf(stderr, "fuzz: no CommArea\n");
        abort();
    }
}

const std::vector<std::string>& fuzz_geom_symbols() { return g_symbols; }

FILE* fuzz_stream(const uint8_t* data, size_t size)
{
    if (size == 0)  // fmemopen refuses an empty buffer
        return fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

void fuzz_clean_up()
{
    // Each pass searches again from the head of the table, so no block pointer is used across a
    // deletion. The two breaks stop an endless loop when n_mols counts a molecule that no slot
    // holds, or when a deletion fails.
    while (pc_comm && pc_comm->n_mols > 0 && !pc_comm->mol_table.null()) {
        FarChain chain = far_chain();
        MolTableBlock* block = far_follow(&chain, pc_comm->mol_table);
        MolHeader* found = nullptr;
        for (; block && !found; block = far_follow(&chain, block->next))
            for (int s = 0; s < kMolSlots && !found; ++s)
                found = far_block(block->slot[s]);
        if (!found)
            break;
        if (found->picture != 0)
            host_picture_delete(found->picture);
        if (!PC_MOL_DELETE(found->id))
            break;
    }
    utl_error_reset();
    host::keep_lines(0);
}

const std::string& fuzz_folder()
{
    static std::string path;
    if (path.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pcfuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            abort();
        path = tmpl;
        // The handler is registered after path is constructed, so at exit it runs before path is
        // destroyed and can still read it.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        });
    }
    return path;
}

std::string fuzz_file(const char* name, const uint8_t* data, size_t size)
{
    std::string path = fuzz_folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    return path;
}

FuzzMemory fuzz_memory()
{
    host::MemoryUse u = host::memory_in_use();
    return FuzzMemory{u.blocks, u.bytes};
}

int fuzz_molecule_reader(int16_t (*reader)(FILE*, const char*), const char* name,
                         const uint8_t* data, size_t size)
{
    fuzz_workspace();
    fuzz_clean_up();
    FuzzMemory before = fuzz_memory();
    FILE* f = fuzz_stream(data, size);
    if (!f)
        return 0;
    int16_t mol = reader(f, name);
    fclose(f);
    int bad = 0;
    if (mol == 0 && pc_comm->n_mols != 0)
        bad = 1;  // a failed read must leave no molecule behind
    // A molecule that was read successfully is deleted here, so the comparison below sees only
    // memory the reader failed to release.
    fuzz_clean_up();
    if (!bad && !(fuzz_memory() == before))
        bad = 2;  // host memory taken and not given back
    return bad;
}
