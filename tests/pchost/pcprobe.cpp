// pcprobe: a tiny program run by the pchost tests through "pchost run pcprobe".
//
// It obtains the CommArea with request 62 and prints what a program finds there: the
// atom types, whether the pair table resolves and the C2-C2 bond type, the geometry of
// the first type, and the host settings. With PCPROBE_CHANGE set it changes host memory
// (the current molecule number); with PCPROBE_KILL set as well, it then dies by SIGKILL,
// so the tests can show that a killed program leaves the workspace file as it was.
// PCPROBE_EXIT gives its exit status. For the tests of kills and signals: PCPROBE_GROW=KB
// fills that much more host memory, PCPROBE_COUNT adds 1 to the current molecule number,
// and PCPROBE_WAIT=FILE writes the program's process number to FILE and waits (at most
// 30 s) before it ends normally.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/mol/records.h"

namespace {

int16_t type_number(const AtomTypeRecord* types, int16_t n, const char* name)
{
    for (int16_t k = 0; k < n; ++k)
        if (std::strncmp(types[k].name, name, sizeof types[k].name) == 0)
            return int16_t(k + 1);
    return 0;
}

}  // namespace

int main()
{
    CommArea* comm = far_ptr(host_comm_area());
    if (!comm) {
        std::printf("no CommArea\n");
        return 3;
    }
    int16_t n = comm->n_atom_types;
    std::printf("n_atom_types=%d\n", int(n));
    const AtomTypeRecord* types = far_array(comm->atom_types, uint32_t(n > 0 ? n : 0));
    if (!types || n < 3) {
        std::printf("atom types do not resolve\n");
        return 4;
    }
    std::printf("types=%.8s,%.8s,%.8s\n", types[0].name, types[1].name, types[2].name);

    const PairEntry* table = far_array(comm->pair_table, pc_pair_entries(n));
    std::printf("pair_table=%s\n", table ? "resolves" : "missing");
    int16_t c2 = type_number(types, n, "C2");
    if (table && c2 > 0) {
        std::printf("C2-C2=%d\n", int(table[pc_pair_index(c2, c2)].bond_type));
    }

    int16_t g = types[0].geom_type;
    const GeomDescriptor* geom = far_array(comm->geom_table, uint32_t(comm->n_geom_types));
    std::printf("n_geom_types=%d\n", int(comm->n_geom_types));
    if (geom && g >= 1 && g <= comm->n_geom_types)
        std::printf("geometry of %.8s=%.4s with %d positions\n", types[0].name,
                    geom[g - 1].symbol, int(geom[g - 1].n_positions));

    int16_t limit = 0;
    float tolerance = 0.0f;
    char mol_dir[kHostPathBytes] = {};
    host_get_iteration_limit(&limit);
    host_get_tolerance(&tolerance);
    host_get_mol_dir(mol_dir);
    std::printf("iterations=%d\ntolerance=%g\nmoldir=%s\n", int(limit), double(tolerance), mol_dir);
    std::printf("cur_mol=%d\n", int(comm->cur_mol));
    std::fflush(stdout);

    if (const char* kb = std::getenv("PCPROBE_GROW")) {
        for (long left = std::atol(kb) * 1024; left > 0; left -= 16000) {
            uint32_t b = host_alloc(16000);
            if (void* p = far_resolve(b, 16000))
                std::memset(p, int(left & 0xFF), 16000);
        }
    }
    if (std::getenv("PCPROBE_COUNT"))
        comm->cur_mol = int16_t(comm->cur_mol + 1);
    if (const char* file = std::getenv("PCPROBE_WAIT")) {
        if (FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "%d\n", int(getpid()));
            std::fclose(f);
        }
        for (int k = 0; k < 300; ++k)
            usleep(100000);
    }
    if (std::getenv("PCPROBE_CHANGE")) {
        comm->cur_mol = 77;
        if (std::getenv("PCPROBE_KILL"))
            std::raise(SIGKILL);
    }
    const char* status = std::getenv("PCPROBE_EXIT");
    return status ? std::atoi(status) : 0;
}
