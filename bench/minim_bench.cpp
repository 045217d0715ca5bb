// The minimiser's cost: ff_energy with its gradient, and a whole minimisation at the
// default settings (tolerance 0.001, 500 iterations, no reports), on the sample molecules
// of about 20, 70 and 220 atoms. Each molecule is read from examples/ and set up with the
// parameter tables of data/, in host memory of this process.
//   bench_minim [--benchmark_filter=...] [--workspace=NAME=FILE ...]
//   bench_minim --accuracy [--workspace=NAME=FILE ...]
// Each --workspace adds ff_energy/NAME and vdw/NAME on the force field that minsetup left
// in that workspace file (attached without saving). --accuracy prints, for each molecule,
// ff_energy at its start point beside the same terms evaluated in double precision from
// the same float coordinates and parameters, class by class, instead of timing anything.
// ff_energy reports its cost per van der Waals pair, vdw the cost of the pair sum alone;
// both keep their work (the pair list) from one evaluation to the next, as minim does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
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
// The samples of --accuracy: every sample molecule minsetup takes.
const char* const kSamples[] = {"ETHANE", "METHANOL", "ACETIC", "NMA", "ACETONIT", "BENZENE",
                                "CYCLOPRO", "HEXANE", "TRIHEXAN", "TRICOSAN"};

struct Prepared {
    ForceFieldData* s = nullptr;
    std::vector<float> start;  // the set-up's coordinates
    int pairs = 0;
};

// A structure with its start point and its number of van der Waals pairs.
Prepared prepared(ForceFieldData* s)
{
    Prepared p;
    p.s = s;
    const float* x = far_array(s->coords, uint32_t(3 * s->n_atoms));
    p.start.assign(x, x + 3 * s->n_atoms);
    p.pairs = UTL_SET_COUNT(far_ptr(s->vdw_pairs));
    return p;
}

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
    ForceFieldData* s = ff_setup(m);
    if (!s || UTL_ERROR_PENDING()) {
        fprintf(stderr, "bench_minim: set-up of %s failed\n", name.c_str());
        std::exit(1);
    }
    return prepared(s);
}

// The force field minsetup left in a workspace file; aborts when there is none.
Prepared prepare_workspace(const std::string& path)
{
    host::reset();
    utl_error_reset();
    host::Config config;
    config.workspace = path;
    config.save_at_exit = false;
    host::configure(config);
    std::string error;
    if (!host::attach(path, &error) || !PC_GET_COMM_PTR(&pc_comm)) {
        fprintf(stderr, "bench_minim: cannot attach %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    ForceFieldData* s = far_ptr(pc_comm->ff_data);
    if (!s) {
        fprintf(stderr, "bench_minim: %s holds no force-field data\n", path.c_str());
        std::exit(1);
    }
    return prepared(s);
}

// The molecule of a benchmark: a sample's name, or "ws:" and a workspace file.
Prepared prepare_any(const std::string& what)
{
    return what.rfind("ws:", 0) == 0 ? prepare_workspace(what.substr(3)) : prepare(what);
}

// The five classes in double precision: every term's formula as ff_energy's, every
// operation in double from the float coordinates and parameters, the library's arc cosine
// and atan2, plain sums in list and pair order.
void double_classes(const ForceFieldData* s, const float* xf, double out[kTermClasses])
{
    FfView v;
    ff_view(s, &v);
    const int n = v.n;
    std::vector<double> x(xf, xf + 3 * n);
    auto vec = [&](int i, int j, double d[3]) {
        for (int k = 0; k < 3; k++)
            d[k] = x[3 * j + k] - x[3 * i + k];
    };
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto cross = [](const double* a, const double* b, double* c) {
        c[0] = a[1] * b[2] - a[2] * b[1];
        c[1] = a[2] * b[0] - a[0] * b[2];
        c[2] = a[0] * b[1] - a[1] * b[0];
    };
    for (int c = 0; c < kTermClasses; c++)
        out[c] = 0.0;
    for (int t = 0; t < s->n_bonds; t++) {
        const BondTerm& b = v.bonds[t];
        double d[3];
        vec(b.b, b.a, d);
        double dr = std::sqrt(dot(d, d)) - v.bond_params[b.param].r0;
        out[0] += 0.5 * v.bond_params[b.param].k * dr * dr;
    }
    for (int t = 0; t < s->n_angles; t++) {
        const AngleTerm& a = v.angles[t];
        double u[3], w[3];
        vec(a.a, a.c, u);
        vec(a.c, a.b, w);
        double uu = dot(u, u), ww = dot(w, w);
        if (uu <= 0.0001 || ww <= 0.0001)
            continue;
        double c = std::fmax(-1.0, std::fmin(1.0, -dot(u, w) / std::sqrt(uu * ww)));
        double d = std::acos(c) * 57.29577951 - a.theta0;
        out[1] += 0.5 * a.k * d * d;
    }
    for (int t = 0; t < s->n_torsions; t++) {
        const TorsionTerm& q = v.torsions[t];
        double F[3], G[3], H[3], A[3], B[3], Q[3];
        vec(q.a, q.b, F);
        vec(q.b, q.c, G);
        vec(q.c, q.d, H);
        cross(F, G, A);
        cross(G, H, B);
        double l = std::sqrt(dot(A, A)) * std::sqrt(dot(B, B));
        if (l <= 0.0001)
            continue;
        cross(A, B, Q);
        double phi = std::atan2(dot(Q, G) / (l * std::sqrt(dot(G, G))), dot(A, B) / l);
        int m = q.n < 0 ? -q.n : q.n;
        out[2] += q.n >= 0 ? 0.5 * q.v * (1.0 + std::cos(m * phi)) : 0.5 * q.v * (1.0 - std::cos(m * phi));
    }
    for (int t = 0; t < s->n_oops; t++) {
        const OopTerm& o = v.oops[t];
        double u[3], w[3], h[3], N[3];
        vec(o.n1, o.n2, u);
        vec(o.n1, o.n3, w);
        vec(o.n1, o.centre, h);
        if (dot(u, u) <= 0.0001 || dot(w, w) <= 0.0001)
            continue;
        cross(u, w, N);
        double ln = std::sqrt(dot(N, N));
        if (ln <= 0.0001)
            continue;
        double z = dot(N, h) / ln;
        out[3] += 0.5 * o.k * z * z;
    }
    const UtlSet* set = v.vdw_pairs;
    for (int i = 0; set && i + 1 < n; i++)
        for (int j = i + 1; j < n; j++) {
            if (!UTL_SET_MEMBER(set, int16_t(ff_pair_index(i, j, n))))
                continue;
            int ti = v.atom_type[i], tj = v.atom_type[j];
            double r = double(v.vdw_radius[ti]) + double(v.vdw_radius[tj]);
            double eps = v.vdw_eps[ti < tj ? ff_pair_index(ti, tj, v.types) : ff_pair_index(tj, ti, v.types)];
            double d[3];
            vec(i, j, d);
            double q = dot(d, d) / (r * r);
            if (q < 0.16) {
                out[4] += eps * (771440.0 - 1780800.0 * std::sqrt(q));
            } else {
                double p6 = 1.0 / (q * q * q);
                out[4] += (p6 * p6 - 2.0 * p6) * eps;
            }
        }
}

// One line per molecule: the total and each class of ff_energy at its start point, and
// their distance from the double-precision evaluation; then the root mean square of that
// distance over 200 points about the start (every coordinate moved by up to 0.05), where
// a single point's rounding is as likely to be lucky as not.
void accuracy(const std::string& name, const std::string& what)
{
    Prepared p = prepare_any(what);
    std::vector<float> g(p.start.size());
    FfWork work;
    double e = ff_energy_with(&work, p.start.data(), g.data(), p.s);
    const float* te = far_array(p.s->term_energy, kTermClasses);
    double exact[kTermClasses], total = 0.0;
    double_classes(p.s, p.start.data(), exact);
    for (double c : exact)
        total += c;
    printf("%-12s %4d atoms  E %.9g  double %.9g  |error| %.3g  classes:", name.c_str(),
           p.s->n_atoms, e, total, std::fabs(e - total));
    for (int c = 0; c < kTermClasses; c++)
        printf(" %.3g", std::fabs(te[c] - exact[c]));
    double sq = 0.0, sq_class[kTermClasses] = {};
    uint32_t seed = 12345;
    const int points = 200;
    std::vector<float> x(p.start.size());
    for (int k = 0; k < points; k++) {
        for (size_t c = 0; c < x.size(); c++) {
            seed = seed * 1664525u + 1013904223u;
            x[c] = p.start[c] + 0.05f * (float(seed >> 8) / 8388608.0f - 1.0f);
        }
        double ek = ff_energy_with(&work, x.data(), g.data(), p.s), dk[kTermClasses], tk = 0.0;
        double_classes(p.s, x.data(), dk);
        for (int c = 0; c < kTermClasses; c++) {
            tk += dk[c];
            sq_class[c] += (te[c] - dk[c]) * (te[c] - dk[c]);
        }
        sq += (ek - tk) * (ek - tk);
    }
    printf("  | rms error %.3g  classes:", std::sqrt(sq / points));
    for (double c : sq_class)
        printf(" %.3g", std::sqrt(c / points));
    printf("\n");
}

int16_t go_on(int16_t, const float*, void*, double, const float*, double, int16_t, int16_t)
{
    return 1;
}

void energy(benchmark::State& state, const std::string& name)
{
    Prepared p = prepare_any(name);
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
void vdw(benchmark::State& state, const std::string& name)
{
    Prepared p = prepare_any(name);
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

void register_all(int* argc, char** argv)
{
    for (const char* name : kMolecules) {
        benchmark::RegisterBenchmark((std::string("ff_energy/") + name).c_str(), energy, std::string(name))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("vdw/") + name).c_str(), vdw, std::string(name))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("minimise/") + name).c_str(), minimise, name)
            ->Unit(benchmark::kMillisecond);
    }
    // --workspace=NAME=FILE, taken out of the arguments before the library reads them.
    int kept = 1;
    bool only_accuracy = false;
    std::vector<std::pair<std::string, std::string>> all;
    for (const char* name : kSamples)
        all.push_back({name, name});
    for (int a = 1; a < *argc; a++) {
        std::string arg = argv[a];
        size_t eq = arg.find('=', 12);
        if (arg == "--accuracy") {
            only_accuracy = true;
            continue;
        }
        if (arg.rfind("--workspace=", 0) != 0 || eq == std::string::npos) {
            argv[kept++] = argv[a];
            continue;
        }
        std::string name = arg.substr(12, eq - 12), file = "ws:" + arg.substr(eq + 1);
        all.push_back({name, file});
        benchmark::RegisterBenchmark(("ff_energy/" + name).c_str(), energy, file)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("vdw/" + name).c_str(), vdw, file)
            ->Unit(benchmark::kMicrosecond);
    }
    *argc = kept;
    if (only_accuracy) {
        for (const auto& [name, what] : all)
            accuracy(name, what);
        std::exit(0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    register_all(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
