// A workspace filling up: N loads of methanol into a fresh workspace, each as getmol does
// it (read the file, complete unfilled valences, show the molecule). Linear work wants the
// time of 4000 loads to be about four times that of 1000.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace {

const std::string kData = PC_SOURCE_DIR "/data";

const char kMethanol[] =
    "    6            5  METHANOL\n"
    "    1 C3      0.0000   0.0000   0.0000\n"
    "    2 O3      0.0000   0.0000   1.4300\n"
    "    3 H       0.9104   0.0000   1.7346\n"
    "    4 H      -1.0277   0.0000  -0.3633\n"
    "    5 H       0.5138  -0.8900  -0.3633\n"
    "    6 H       0.5138   0.8900  -0.3633\n"
    "    1     1     2  SINGLE\n"
    "    2     2     3  SINGLE\n"
    "    3     1     4  SINGLE\n"
    "    4     1     5  SINGLE\n"
    "    5     1     6  SINGLE\n";

// A fresh workspace in host memory with the default tables and the geometry table.
bool fresh_workspace()
{
    host::reset();
    host::configure(host::Config{});
    utl_error_reset();
    std::vector<std::string> symbols;
    std::string error;
    if (!host::workspace_new(kData + "/ATOMTYPE.TAB", kData + "/BONDTYPE.TAB", &symbols, &error))
        return false;
    pc_comm = nullptr;
    if (!PC_GET_COMM_PTR(&pc_comm))
        return false;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(kData.c_str()) != 0)
        return false;
    int16_t ok = PC_GTAB_READ();
    if (chdir(cwd) != 0 || !ok)
        return false;
    std::vector<const char*> names;
    for (const std::string& s : symbols)
        names.push_back(s.c_str());
    return pc_gtab_assign_atom_types(names.data(), int16_t(names.size())) == 1;
}

bool load_methanol()
{
    FILE* f = fmemopen(const_cast<char*>(kMethanol), sizeof kMethanol - 1, "r");
    if (!f)
        return false;
    int16_t mol = pc_efile_read_mol_stream(f, "METHANOL.MOL");
    std::fclose(f);
    if (mol == 0)
        return false;
    add_unfilled_valences(mol);
    return PC_MOL_DSP(mol, 1) == 1;
}

void BM_FillWorkspace(benchmark::State& state)
{
    const int loads = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!fresh_workspace()) {
            state.SkipWithError("no fresh workspace");
            return;
        }
        state.ResumeTiming();
        for (int k = 0; k < loads; ++k)
            if (!load_methanol()) {
                state.SkipWithError("a load failed");
                return;
            }
    }
    state.counters["loads"] = loads;
    state.counters["us_per_load"] = benchmark::Counter(
        double(loads) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    host::reset();
}

BENCHMARK(BM_FillWorkspace)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
