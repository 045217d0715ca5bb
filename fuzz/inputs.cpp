// One fuzz input per reader (see inputs.h). Every routine checks what its reader must
// guarantee and that host memory is as before once the input's own data are deleted.
#include "fuzz/inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "getkor/korix.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "platform/host/workspace.h"

int fuzz_molfile_input(const uint8_t* data, size_t size)
{
    return fuzz_molecule_reader(pc_efile_read_mol_stream, "FUZZ.MOL", data, size);
}

int fuzz_korix_input(const uint8_t* data, size_t size)
{
    return fuzz_molecule_reader(pc_efile_read_korixmol_stream, "FUZZ.KOR", data, size);
}

namespace {

void delete_geometry()
{
    PC_GTAB_DELETE(far_array(pc_comm->geom_table, uint32_t(pc_comm->n_geom_types)),
                   pc_comm->n_geom_types);
    pc_comm->geom_table = Far<GeomDescriptor>{};
    pc_comm->n_geom_types = 0;
}

}  // namespace

int fuzz_gtab_input(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    fuzz_clean_up();
    if (pc_comm->n_geom_types != 0)
        delete_geometry();
    FuzzMemory before = fuzz_memory();
    FILE* f = fuzz_stream(data, size);
    if (!f)
        return 0;
    int16_t ok = pc_gtab_read_stream(f);
    fclose(f);
    int bad = 0;
    if (ok) {
        // Every descriptor of a table read must be reachable and consistent.
        for (int16_t g = 1; !bad && g <= pc_comm->n_geom_types; ++g) {
            GeomDescriptor* d = PC_GTAB_FIND_DESCRIPTOR(g);
            if (!d || d->id != g || d->symbol[3] != '\0')
                bad = 1;
            else if (d->n_positions > 0 && !far_array(d->positions, uint32_t(d->n_positions)))
                bad = 2;
        }
        delete_geometry();
    } else if (pc_comm->n_geom_types != 0 || !pc_comm->geom_table.null()) {
        bad = 3;  // a failed read must leave no table behind
    }
    fuzz_clean_up();
    if (!bad && !(fuzz_memory() == before))
        bad = 4;
    return bad;
}

int fuzz_events_input(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    fuzz_clean_up();
    std::string script(reinterpret_cast<const char*>(data), size);
    int lines = int(std::count(script.begin(), script.end(), '\n')) + 1;
    host::Config many_scripts;  // a wrong event is taken as quit, not the end of the process
    many_scripts.wrong_event_ends_run = false;
    host::configure(many_scripts);
    host::events_from_text(script);
    FuzzMemory before = fuzz_memory();
    int16_t menu = host_menu_new(1, 11);
    if (menu == 0 || host_menu_add(menu, 11, "ONE", 0, "") != 0 ||
        host_menu_add(menu, 11, "TWO", 0, "") != 0)
        return 1;
    host_menu_show(menu);
    int bad = 0;
    // Every question takes at most one line, so the script has ended before the last.
    for (int step = 0; !bad && step < 3 * (lines + 2); ++step) {
        switch (step % 3) {
        case 0: {
            HostPick pick{};
            host_next_pick(&pick, 12);
            if (pick.item < -1 || pick.item > 2)
                bad = 2;
            break;
        }
        case 1: {
            char buffer[41];
            std::memset(buffer, 'Z', sizeof buffer);
            int16_t n = host_read_line(buffer, 40);
            // The answer fits the buffer and is terminated within its length.
            if (n < -1 || n > 40 || (n >= 0 && !std::memchr(buffer, '\0', size_t(n) + 1)))
                bad = 3;
            break;
        }
        default: {
            int c = host::console_poll();
            if (c < -1 || c > 255)
                bad = 4;
        }
        }
    }
    HostPick last{};
    host_next_pick(&last, 8);
    if (!bad && last.item != -1)
        bad = 5;  // once the script has ended every pick is a quit
    host_menu_remove(menu, 0);
    host::events_from_text("");
    fuzz_clean_up();
    if (!bad && !(fuzz_memory() == before))
        bad = 6;
    return bad;
}

int fuzz_tables_input(const uint8_t* data, size_t size)
{
    const uint8_t* split = size ? static_cast<const uint8_t*>(
                                      std::memchr(data, kFuzzTableSplit, size))
                                : nullptr;
    size_t atoms = split ? size_t(split - data) : size;
    size_t bonds_at = split ? atoms + 1 : size;
    std::string atom_file = fuzz_file("ATOMTYPE.TAB", data, atoms);
    std::string bond_file = fuzz_file("BONDTYPE.TAB", data + bonds_at, size - bonds_at);
    host::reset();
    pc_comm = nullptr;
    std::vector<std::string> symbols;
    std::string error;
    int bad = 0;
    if (host::workspace_new(atom_file, bond_file, &symbols, &error)) {
        CommArea* comm = nullptr;
        if (!PC_GET_COMM_PTR(&comm))
            bad = 1;
        int16_t n = comm ? comm->n_atom_types : 0;
        const AtomTypeRecord* types = n > 0 ? far_array(comm->atom_types, uint32_t(n)) : nullptr;
        const PairEntry* pairs = n > 0 ? far_array(comm->pair_table, pc_pair_entries(n)) : nullptr;
        if (!bad && (!types || !pairs || symbols.size() != size_t(n)))
            bad = 2;
        for (int16_t k = 0; !bad && k < n; ++k)
            if (strnlen(types[k].name, sizeof types[k].name) == sizeof types[k].name)
                bad = 3;
        for (uint32_t k = 0; !bad && k < pc_pair_entries(n); ++k)
            if (pairs[k].bond_type < kBondSingle || pairs[k].bond_type > kBondAromatic)
                bad = 4;
    } else if (error.rfind(atom_file, 0) != 0 && error.rfind(bond_file, 0) != 0) {
        bad = 5;  // every refusal names the file it is about
    }
    host::reset();
    pc_comm = nullptr;
    return bad;
}

namespace {

// The workspace file of these host memory bytes: its header with the right sums.
std::string workspace_file(const uint8_t* data, size_t size)
{
    uint8_t header[40] = {'P', 'C', 'H', 'W', 'K', 'S', 'P', '\x1a'};
    uint32_t fields[4] = {1, 40, uint32_t(size), 0};
    std::memcpy(header + 8, fields, sizeof fields);
    uint64_t arena_sum = host::checksum(data, size);
    std::memcpy(header + 24, &arena_sum, 8);
    uint64_t header_sum = host::checksum(header, 32);
    std::memcpy(header + 32, &header_sum, 8);
    std::vector<uint8_t> bytes(header, header + sizeof header);
    bytes.insert(bytes.end(), data, data + size);
    return fuzz_file("FUZZ.PCW", bytes.data(), bytes.size());
}

// What a program does with an attached workspace: every molecule and picture walked,
// one molecule added, grown and deleted again, and the image saved and read back.
int use_workspace(const std::string& path)
{
    CommArea* comm = nullptr;
    if (!PC_GET_COMM_PTR(&comm))
        return 0;  // attached, but no workspace area: nothing to walk
    pc_comm = comm;
    for (int16_t id = 1; id <= 40; ++id) {
        MolHeader* h = PC_MOL_FIND_HDR(id);
        if (!h)
            continue;
        for (int16_t k = 1; k <= 64 && k <= h->n_atoms; ++k)
            PC_FIND_ATOM(id, k);
        for (int16_t k = 1; k <= 64 && k <= h->n_bonds; ++k)
            PC_FIND_BOND(id, k);
        char name[32];
        pc_copy_far_text(h->name, name, sizeof name);
    }
    for (int16_t p = 1; p <= 20; ++p) {
        get_mol_from_seg(p);
        uint32_t rec = host_picture_find(p);
        if (rec) {
            host_add_vertex(rec, 1, 2, 3);
            host_add_line_end(rec, 1, 0);
            host_add_label(rec, 1, 0, "X");
            host_picture_unmark(p);
        }
    }
    const float xyz[3] = {0.0f, 0.0f, 0.0f};
    int16_t m = PC_MOL_CREATE();
    if (m) {
        for (int k = 0; k < 40; ++k)
            PC_APPEND_ATOM(m, 1, xyz);
        PC_APPEND_BOND(m, 1, 1, 2);
        PC_MOL_DELETE(m);
    }
    utl_error_reset();
    std::string again = path + ".again";
    std::string error;
    if (!host::save(again, &error))
        return 1;
    host::reset();
    if (!host::attach(again, &error)) {
        fprintf(stderr, "fuzz: the host refuses what it wrote: %s\n", error.c_str());
        return 2;  // what the host wrote it must read
    }
    return 0;
}

}  // namespace

int fuzz_attach_input(const uint8_t* data, size_t size)
{
    std::string path = workspace_file(data, size);
    host::reset();
    pc_comm = nullptr;
    std::string error;
    int bad = 0;
    if (host::attach(path, &error))
        bad = use_workspace(path);
    else if (error.rfind(path + ": ", 0) != 0)
        bad = 10;  // a refusal names the file
    host::reset();
    pc_comm = nullptr;
    return bad;
}

namespace {

void no_bad_path() {}

// The workspace with the geometry table, as pchost init makes it (once).
void getmol_workspace()
{
    static bool done = false;
    fuzz_workspace();
    if (done && pc_comm->n_geom_types > 0)
        return;
    done = true;
    FILE* f = fopen(PC_DATA_DIR "/GEOMDEF.TAB", "r");
    if (!f || !pc_gtab_read_stream(f))
        abort();
    fclose(f);
    std::vector<const char*> symbols;
    for (const std::string& s : fuzz_geom_symbols())
        symbols.push_back(s.c_str());
    if (!pc_gtab_assign_atom_types(symbols.data(), int16_t(symbols.size())))
        abort();
}

}  // namespace

int fuzz_getmol_input(const uint8_t* data, size_t size)
{
    getmol_workspace();
    fuzz_clean_up();
    fuzz_file("FUZZ.MOL", data, size);
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(fuzz_folder().c_str()) != 0)
        abort();
    host::events_from_text("item FUZZ\nquit\n");
    FuzzMemory before = fuzz_memory();
    int16_t mols = pc_comm->n_mols;
    int status = pc_loader_main(kKindMol, PC_EFILE_READ_MOL, no_bad_path);
    int bad = 0;
    if (status == 0 && pc_comm->n_mols != mols + 1 && pc_comm->n_mols != mols)
        bad = 1;  // a successful run leaves its molecule (none when it had no atoms)
    if (status != 0 && pc_comm->n_mols != mols)
        bad = 2;  // a failed one leaves none
    fuzz_clean_up();
    host::events_from_text("");
    if (!bad && !(fuzz_memory() == before))
        bad = 3;
    if (chdir(here) != 0)
        abort();
    return bad;
}
