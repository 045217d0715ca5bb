// The minimiser's cost: ff_energy with its gradient, and a whole minimisation at the
// default settings (tolerance 0.001, 500 iterations, no reports), on the sample molecules
// of about 20, 70 and 220 atoms. Each molecule is read from examples/ and set up with the
// parameter tables of data/, in host memory of this process.
//   bench_minim [--benchmark_filter=...]
// ff_energy reports its cost per van der Waals pair, vdw the cost of the pair sum alone;
// both keep their work (the pair list) from one evaluation to the next, as minim does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "minim/energy.h"
#include "minim/fumicog.h"
#include "minsetup/setup.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/far.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/host/host.h"

namespace {

const char* const kMolecules[] = {"HEXANE", "TRIHEXAN", "TRICOSAN"};

struct Prepared {
    ForceFieldData* s = nullptr;
    std::vector<float> start;  // the set-up's coordinates
    int pairs = 0;
};

// A fresh workspace holding the molecule and its force field; aborts on any failure.
Prepared prepare(const std::string& name)
{
    host::reset();
    utl_error_reset();
    std::string data = PC_SOURCE_DIR "/data", error;
    std::vector<std::string> symbols;
    if (!host::workspace_new(data + "/ATOMTYPE.TAB", data + "/BONDTYPE.TAB", &symbols, &error) ||
        !PC_GET_COMM_PTR(&pc_comm)) {
        fprintf(stderr, "bench_minim: no workspace: %s\n", error.c_str());
        std::exit(1);
    }
    // The geometry table as pchost init places it, then the molecule, then the set-up in
    // the tables' folder.
    std::vector<const char*> sym;
    for (const std::string& x : symbols)
        sym.push_back(x.c_str());
    std::string path = PC_SOURCE_DIR "/examples/" + name + ".MOL";
    FILE* f = fopen(path.c_str(), "r");
    int16_t m = f ? pc_efile_read_mol_stream(f, name.c_str()) : 0;
    if (f)
        fclose(f);
    if (m <= 0 || chdir(data.c_str()) != 0 || PC_GTAB_READ() != 1 ||
        pc_gtab_assign_atom_types(sym.data(), int16_t(sym.size())) != 1) {
        fprintf(stderr, "bench_minim: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    Prepared p;
    p.s = ff_setup(m);
    if (!p.s || UTL_ERROR_PENDING()) {
        fprintf(stderr, "bench_minim: set-up of %s failed\n", name.c_str());
        std::exit(1);
    }
    const float* x = far_array(p.s->coords, uint32_t(3 * p.s->n_atoms));
    p.start.assign(x, x + 3 * p.s->n_atoms);
    p.pairs = UTL_SET_COUNT(far_ptr(p.s->vdw_pairs));
    return p;
}

int16_t go_on(int16_t, const float*, void*, double, const float*, double, int16_t, int16_t)
{
    return 1;
}

void energy(benchmark::State& state, const char* name)
{
    Prepared p = prepare(name);
    std::vector<float> x = p.start, g(x.size());
    FfWork work;
    for (auto _ : state) {
        double e = ff_energy_with(&work, x.data(), g.data(), p.s);
        benchmark::DoNotOptimize(e);
        benchmark::ClobberMemory();
    }
    state.counters["atoms"] = p.s->n_atoms;
    state.counters["vdw_pairs"] = p.pairs;
    state.counters["per_pair"] = benchmark::Counter(double(p.pairs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The van der Waals class alone: the cost per pair of the pair walk.
void vdw(benchmark::State& state, const char* name)
{
    Prepared p = prepare(name);
    std::vector<float> x = p.start, g(x.size());
    FfWork work;
    for (auto _ : state) {
        float e = ff_vdw_class(&work, x.data(), g.data(), p.s);
        benchmark::DoNotOptimize(e);
        benchmark::ClobberMemory();
    }
    state.counters["vdw_pairs"] = p.pairs;
    state.counters["per_pair"] = benchmark::Counter(double(p.pairs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void minimise(benchmark::State& state, const char* name)
{
    Prepared p = prepare(name);
    std::vector<float> x, g(p.start.size());
    int16_t iterations = 0;
    float f = 0.0f;
    for (auto _ : state) {
        x = p.start;
        FfRun run{p.s, {}};
        iterations = KOR_MATH_FUMICOG(int16_t(x.size()), x.data(), g.data(), 0.0, ff_run_energy,
                                      &run, go_on, 0.001, 500, &f);
        benchmark::DoNotOptimize(f);
    }
    state.counters["atoms"] = p.s->n_atoms;
    state.counters["iterations"] = iterations;
    state.counters["energy"] = f;
}

int register_all()
{
    for (const char* name : kMolecules) {
        benchmark::RegisterBenchmark((std::string("ff_energy/") + name).c_str(), energy, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("vdw/") + name).c_str(), vdw, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("minimise/") + name).c_str(), minimise, name)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
