// pchost pairs MAIN AUX: the atom pairs for a fit of two molecules of the workspace, found
// from their maximum common substructure, and the event script that makes fit use them.
//
// Heavy atoms only unless --with-h. Of every mapping of the substructure onto the two
// molecules (one per symmetry: a methyl's hydrogens, a phenyl's flip, a chain end to end)
// the one whose pairs have the lowest root mean square distance after the best rigid
// superposition is kept; that distance is what a fit by these pairs can reach. The script
// picks MAIN and AUX on the screen, then each pair, then READY TO FIT, so that
// `pchost run fit --events FILE` runs it as it stands. The workspace is only read.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/lsfit.h"
#include "pchost/chem/chem.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/molio/molio.h"
#include "pchost/outcome.h"
#include "pchost/output.h"
#include "pchost/superpose.h"
#include "pchost/toolkit/toolkit.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr unsigned kSearchSeconds = 60;    // the substructure search gives up after this
constexpr size_t kMaxMappings = 200000;   // symmetric mappings tried at most

// A molecule as the toolkit sees it, with the workspace's atom number of each record.
struct Side {
    int16_t number = 0;
    std::string name;
    chem::Molecule records;
    std::vector<int> atom;  // workspace atom number (from 1) of each record
};

// Molecule n as records; hydrogens left out unless with_h. False after a message.
bool take(int16_t n, bool with_h, Side* out)
{
    out->number = n;
    chem::Molecule all;
    int left_out = 0;
    std::vector<std::string> types;
    std::string error;
    if (!molio::take_molecule(n, &all, &left_out, &types, &error)) {
        pchost::fail("pairs: %s", error.c_str());
        return false;
    }
    out->name = all.name;
    // The records follow the workspace's atoms in order, skipping those without element.
    std::vector<int> number_of;
    MolHeader* h = PC_MOL_FIND_HDR(n);
    for (int k = 1; h && k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(n, int16_t(k));
        AtomTypeRecord* t = a ? find_atype(a->type) : nullptr;
        if (t && t->element > 0)
            number_of.push_back(k);
    }
    UTL_ERROR_CLEAR();
    if (number_of.size() != all.atoms.size()) {
        pchost::fail("pairs: molecule %d changed while it was read", n);
        return false;
    }
    std::vector<int> index(all.atoms.size(), -1);
    for (size_t k = 0; k < all.atoms.size(); ++k) {
        if (!with_h && all.atoms[k].element == 1)
            continue;
        index[k] = int(out->records.atoms.size());
        out->records.atoms.push_back(all.atoms[k]);
        out->atom.push_back(number_of[k]);
    }
    for (const chem::Bond& b : all.bonds)
        if (index[size_t(b.atom1)] >= 0 && index[size_t(b.atom2)] >= 0) {
            chem::Bond c = b;
            c.atom1 = index[size_t(b.atom1)];
            c.atom2 = index[size_t(b.atom2)];
            out->records.bonds.push_back(c);
        }
    return true;
}

// What fit gives for the pairs (atom numbers) in this order: its own superposition on a
// pair list in host memory, built by fit's own routines. Infinity when it fails.
double fit_result(int16_t main_mol, int16_t aux_mol, const std::vector<std::pair<int, int>>& pairs)
{
    PairBlock* list = far_ptr(host_new_cleared<PairBlock>(1));
    bool ok = list != nullptr;
    for (size_t k = 0; ok && k < pairs.size(); ++k) {
        AtomPair pair{int16_t(pairs[k].first), int16_t(pairs[k].second), 1.0f};
        ok = FIT_APPEND_PAIR(list, &pair) != 0;
    }
    Vec3 ca, cm;
    Mat3 r;
    float rms = 0.0f;
    ok = ok && LSFIT(main_mol, aux_mol, list, &ca, &r, &cm, &rms);
    UTL_ERROR_CLEAR();
    if (list)
        FIT_FREE_PAIRS(list);
    return ok ? double(rms) : HUGE_VAL;
}

// fit begins from the first two pairs it can take as reference directions and refines by
// at most ten sweeps, which may stop short of the best superposition. The order whose
// first two pairs let it come closest is kept (the others follow in MAIN's atom order);
// candidates are the pairs farthest from MAIN's centroid, both ways round. What fit will
// give in that order is returned.
double best_order(int16_t main_mol, int16_t aux_mol, std::vector<std::pair<int, int>>* pairs)
{
    constexpr size_t kCandidates = 16;
    std::vector<pchost::Point> at;
    for (const auto& [m, x] : *pairs) {
        AtomRecord* p = PC_FIND_ATOM(main_mol, int16_t(m));
        at.push_back(p ? pchost::Point{p->x, p->y, p->z} : pchost::Point{0, 0, 0});
    }
    UTL_ERROR_CLEAR();
    pchost::Point c{0, 0, 0};
    for (const pchost::Point& p : at)
        for (int k = 0; k < 3; ++k)
            c[size_t(k)] += p[size_t(k)] / double(at.size());
    std::vector<size_t> far(pairs->size());
    for (size_t k = 0; k < far.size(); ++k)
        far[k] = k;
    auto dist = [&](size_t k) {
        double d = 0;
        for (int e = 0; e < 3; ++e)
            d += (at[k][size_t(e)] - c[size_t(e)]) * (at[k][size_t(e)] - c[size_t(e)]);
        return d;
    };
    std::stable_sort(far.begin(), far.end(), [&](size_t p, size_t q) { return dist(p) > dist(q); });
    far.resize(std::min(far.size(), kCandidates));
    std::vector<std::pair<int, int>> best = *pairs;
    double best_rms = fit_result(main_mol, aux_mol, *pairs);
    for (size_t i : far)
        for (size_t j : far) {
            if (i == j)
                continue;
            std::vector<std::pair<int, int>> order = {(*pairs)[i], (*pairs)[j]};
            for (size_t k = 0; k < pairs->size(); ++k)
                if (k != i && k != j)
                    order.push_back((*pairs)[k]);
            double rms = fit_result(main_mol, aux_mol, order);
            if (rms < best_rms - 1e-7) {
                best_rms = rms;
                best = order;
            }
        }
    *pairs = best;
    return best_rms;
}

}  // namespace

int pchost::run_pairs(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    bool with_h = args.has("--with-h");
    if (args.has("-o") && !pchost::output_allowed("pairs", args.value("-o"), ws))
        return 2;
    if (!pchost::open_listing("pairs", ws))
        return 1;
    int status = 0;
    int16_t main_mol = pchost::named_molecule("pairs", args.value("MAIN"), &status);
    if (!main_mol)
        return status;
    int16_t aux_mol = pchost::named_molecule("pairs", args.value("AUX"), &status);
    if (!aux_mol)
        return status;
    if (main_mol == aux_mol)
        return args.usage_error("MAIN and AUX are the same molecule (%d): fit moves one "
                                "molecule onto another", main_mol);
    Side a, b;
    if (!take(main_mol, with_h, &a) || !take(aux_mol, with_h, &b))
        return 1;
    if (a.records.atoms.empty() || b.records.atoms.empty())
        return pchost::fail("pairs: molecule %d has no %satoms to pair",
                            a.records.atoms.empty() ? main_mol : aux_mol, with_h ? "" : "heavy ");

    std::string error;
    chem::Substructure mcs =
        chem::common_substructure(a.records, b.records, kSearchSeconds, kMaxMappings, &error);
    if (mcs.mappings.empty())
        return pchost::fail("pairs: no pairs for molecules %d and %d: %s", main_mol, aux_mol,
                            error.c_str());
    if (mcs.timed_out)
        std::fprintf(stderr, "pchost: pairs: the search for the common substructure stopped "
                             "after %u s; its largest so far is used\n", kSearchSeconds);
    if (mcs.truncated)
        std::fprintf(stderr, "pchost: pairs: only the first %zu symmetric mappings were tried\n",
                     kMaxMappings);

    // The mapping whose best superposition comes closest.
    size_t best = 0;
    double best_rms = std::numeric_limits<double>::infinity();
    for (size_t m = 0; m < mcs.mappings.size(); ++m) {
        std::vector<pchost::Point> pa, pb;
        for (const auto& [i, j] : mcs.mappings[m]) {
            const chem::Atom& p = a.records.atoms[size_t(i)];
            const chem::Atom& q = b.records.atoms[size_t(j)];
            pa.push_back({p.x, p.y, p.z});
            pb.push_back({q.x, q.y, q.z});
        }
        double rms = pchost::best_rms(pa, pb);
        if (rms < best_rms) {
            best_rms = rms;
            best = m;
        }
    }
    std::vector<std::pair<int, int>> chosen = mcs.mappings[best];
    std::sort(chosen.begin(), chosen.end());  // in MAIN's atom order
    if (chosen.size() < 3)
        return pchost::fail("pairs: molecules %d and %d have only %zu %satom%s in common; a "
                            "fit needs at least 3 pairs",
                            main_mol, aux_mol, chosen.size(), with_h ? "" : "heavy ",
                            chosen.size() == 1 ? "" : "s");
    std::vector<std::pair<int, int>> numbers;  // the pairs as workspace atom numbers
    for (const auto& [i, j] : chosen)
        numbers.push_back({a.atom[size_t(i)], b.atom[size_t(j)]});
    double expected = best_order(main_mol, aux_mol, &numbers);

    std::printf("%zu pairs of molecule %d \"%s\" (MAIN) and molecule %d \"%s\" (AUX), %s, from "
                "their maximum common substructure %s\n",
                chosen.size(), main_mol, a.name.c_str(), aux_mol, b.name.c_str(),
                with_h ? "hydrogens included" : "heavy atoms", mcs.smarts.c_str());
    std::printf("%zu symmetric mappings tried; the best superposition of these pairs gives a "
                "root mean square distance of %.4f A, fit by them in this order %.4f A\n",
                mcs.mappings.size(), best_rms, expected);
    std::printf("%6s  %-10s %-10s\n", "PAIR", "MAIN", "AUX");
    std::string script;
    char line[600];
    std::snprintf(line, sizeof line,
                  "# pchost pairs: fit molecule %d \"%s\" onto molecule %d \"%s\" by %zu pairs "
                  "of their\n# maximum common substructure; expected root mean square distance "
                  "%.4f A (best superposition %.4f A).\n# Run it with: pchost run fit --events "
                  "FILE\n",
                  aux_mol, b.name.c_str(), main_mol, a.name.c_str(), chosen.size(), expected,
                  best_rms);
    script += line;
    std::snprintf(line, sizeof line, "pick %d 1\npick %d 1\n", main_mol, aux_mol);
    script += "# MAIN and AUX, each picked on the screen by its first atom\n";
    script += line;
    for (size_t k = 0; k < numbers.size(); ++k) {
        int am = numbers[k].first, ax = numbers[k].second;
        std::printf("%6zu  %-10s %-10s\n", k + 1, pchost::atom_label(main_mol, am).c_str(),
                    pchost::atom_label(aux_mol, ax).c_str());
        std::snprintf(line, sizeof line, "pick %d %d\npick %d %d\n", main_mol, am, aux_mol, ax);
        script += line;
    }
    script += "item READY TO FIT\n";
    if (args.has("-o")) {
        if (!pchost::write_output("pairs", args.value("-o"), script))
            return 1;
        if (args.value("-o") != "-")
            std::printf("%s: the event script for 'pchost run fit --events %s'\n",
                        args.value("-o").c_str(), args.value("-o").c_str());
    }
    return 0;
}
