// One fuzz input for the force-field set-up's six parameter tables, shared by the fuzz
// target and by the test that replays its corpus. The input holds the six tables
// (MINBND, MINANG, MINTOR, MINOOP, MINVDWR, MINVDWE) separated by NUL bytes; a table the
// input does not reach is empty. A small molecule with trigonal, aromatic and
// pseudo-atoms is set up from them, the structure checked and released, the molecule
// deleted; host memory in use is then as before.
#include "fuzz/fftables_inputs.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "fuzz/support.h"
#include "minsetup/setup.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"

namespace {

constexpr const char* kNames[] = {"MINBND.TAB", "MINANG.TAB",  "MINTOR.TAB",
                                  "MINOOP.TAB", "MINVDWR.TAB", "MINVDWE.TAB"};
std::vector<std::string> g_tables(6);

FILE* open_part(const char* name)
{
    for (int k = 0; k < 6; ++k)
        if (std::strcmp(name, kNames[k]) == 0)
            return fuzz_stream(reinterpret_cast<const uint8_t*>(g_tables[size_t(k)].data()),
                               g_tables[size_t(k)].size());
    return nullptr;
}

}  // namespace

int ff_fuzz_place_geometry(const char* data_dir)
{
    std::string dir = data_dir;
    FILE* g = fopen((dir + "/GEOMDEF.TAB").c_str(), "r");
    if (!g)
        return 0;
    int16_t ok = pc_gtab_read_stream(g);
    fclose(g);
    if (!ok)
        return 0;
    std::ifstream types(dir + "/ATOMTYPE.TAB");
    std::vector<std::string> symbols;
    for (std::string line; std::getline(types, line);) {
        std::istringstream words(line);
        std::string name, colour, symbol;
        if (line.empty() || line[0] == '#' || !(words >> name >> colour >> symbol))
            continue;
        symbols.push_back(symbol);
    }
    std::vector<const char*> p;
    for (const std::string& s : symbols)
        p.push_back(s.c_str());
    return pc_gtab_assign_atom_types(p.data(), int16_t(p.size()));
}

namespace {

int16_t molecule()
{
    struct A {
        const char* type;
        float x, y, z;
    };
    const A atoms[] = {{"C3", 0, 0, 0},     {"C2", 1.5f, 0, 0}, {"O2", 2.2f, 1, 0},
                       {"NAM", 2.2f, -1, 0}, {"H", 3.2f, -1, 0}, {"CAR", 1.5f, -2.4f, 0},
                       {"CAR", 0.3f, -3, 0}, {"NAR", 2.7f, -3, 0}, {"H", -0.5f, 0.9f, 0},
                       {"DU", -0.5f, -0.9f, 0}, {"~", 0, 0, 1.1f}};
    const int bonds[][2] = {{1, 2}, {2, 3}, {2, 4}, {4, 5}, {4, 6}, {6, 7}, {6, 8}, {7, 8},
                            {1, 9}, {1, 10}, {1, 11}};
    int16_t m = PC_MOL_CREATE();
    for (const A& a : atoms) {
        float xyz[3] = {a.x, a.y, a.z};
        PC_APPEND_ATOM(m, PC_ATYPE_ID(a.type), xyz);
    }
    for (const auto& b : bonds)
        PC_APPEND_BOND(m, kBondSingle, int16_t(b[0]), int16_t(b[1]));
    return m;
}

// 0 when the structure keeps its invariants, else the number of the one broken.
int check(const ForceFieldData* s)
{
    int n = s->n_atoms, t = s->n_types;
    auto in = [n](int p) { return p >= 0 && p < n; };
    const BondTerm* b = far_array(s->bonds, uint32_t(s->n_bonds));
    for (int e = 0; e < s->n_bonds; ++e)
        if (!in(b[e].a) || !in(b[e].b) || b[e].param < 0 ||
            !far_array(s->bond_params, uint32_t(b[e].param + 1)))
            return __LINE__;
    const AngleTerm* a = far_array(s->angles, uint32_t(s->n_angles));
    for (int e = 0; e < s->n_angles; ++e)
        if (!in(a[e].a) || !in(a[e].b) || !in(a[e].c))
            return __LINE__;
    const TorsionTerm* q = far_array(s->torsions, uint32_t(s->n_torsions));
    for (int e = 0; e < s->n_torsions; ++e)
        if (!in(q[e].a) || !in(q[e].b) || !in(q[e].c) || !in(q[e].d) || q[e].n == 0)
            return __LINE__;
    const UtlSet* pairs = far_ptr(s->vdw_pairs);
    if (!pairs || pairs->n != n * (n + 1) / 2 || !far_array(s->vdw_eps, uint32_t(t * (t + 1) / 2)))
        return __LINE__;
    for (int p = 0; p < n; ++p)
        if (UTL_SET_MEMBER(pairs, int16_t(ff_pair_index(p, p, n))))
            return __LINE__;
    return 0;
}

}  // namespace

int ff_fuzz_tables(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int k = 0; k < 6; ++k) {
        size_t end = k < 5 ? input.find('\0', at) : std::string::npos;
        if (at > input.size()) {
            g_tables[size_t(k)].clear();
            continue;
        }
        size_t len = end == std::string::npos ? std::string::npos : end - at;
        g_tables[size_t(k)] = input.substr(at, len);
        at = end == std::string::npos ? input.size() + 1 : end + 1;
    }
    FuzzMemory before = fuzz_memory();
    FfTableOpener previous = ff_set_table_opener(open_part);
    int16_t m = molecule();
    ForceFieldData* s = m ? ff_setup(m) : nullptr;
    int broken = 0;
    if (s) {
        broken = check(s);
        ff_release(s);
    }
    ff_set_table_opener(previous);
    PC_MOL_DELETE(m);
    utl_error_reset();
    if (!broken && !(fuzz_memory() == before))
        broken = __LINE__;  // host memory taken and not given back
    return broken;
}

int fuzz_fftables_input(const uint8_t* data, size_t size)
{
    fuzz_workspace();
    if (pc_comm->n_geom_types == 0 && !ff_fuzz_place_geometry(PC_DATA_DIR))
        return 100;  // the shipped geometry table does not place: nothing can be fuzzed
    int broken = ff_fuzz_tables(data, size);
    if (!broken && pc_comm->n_mols != 0)
        broken = __LINE__;  // the set-up's molecule is left behind
    return broken;
}
