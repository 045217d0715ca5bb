// The gradient check of pchost ff (gradient.h).
//
// For each term class the structure is masked to that class alone (the other counts 0, an
// empty van der Waals pair set) and handed to minim's ff_energy, so the analytic gradient
// is what a minimisation sees, vector lanes included. Each coordinate is moved by +-h in
// turn and (E+ - E-) / (x+ - x-) is set against the analytic component, the step measured
// as the floats hold it and E summed in double over the class's terms at that atom (their
// term routines), so the float rounding of a class sum over thousands of pairs does not
// drown the difference. A deviation above kAbsTol + kRelTol |g| is traced to the term of that
// class, through the term routines, whose own gradient deviates most at that component.
// Two limits of single precision are known and named when they are the cause: an angle
// within a fraction of a degree of 180 degrees (the cosine stored as a float spoils the
// analytic gradient: about 3e-2 kcal/mol/A at 179.99 degrees) and a torsion near flat
// (|sin phi| <= 0.001 is replaced by 1 in its gradient; explained below 0.002), each only
// up to kLimitMax.
#include "pchost/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "minim/energy.h"
#include "pclib/error/error.h"
#include "pclib/ff/ff.h"
#include "pclib/host/far.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"

namespace pchost {

namespace {

constexpr float kStep = 1e-3f;   // Angstrom
constexpr double kAbsTol = 1e-2;  // kcal/mol/A
constexpr double kRelTol = 1e-3;
constexpr double kPlanted = 0.5;  // kcal/mol/A, the test hook's error
// The largest deviation a known limit is taken to explain: the float cosine of an angle at
// 179.99 degrees costs about 3e-2 kcal/mol/A; a gradient off by more is wrong, whatever the
// geometry.
constexpr double kLimitMax = 0.1;
constexpr double kDeg = 57.29577951308232;

enum Class { kBond, kAngle, kTorsion, kOop, kVdw };
constexpr const char* kClassNames[kTermClasses] = {"bond", "angle", "torsion", "out-of-plane",
                                                    "van der Waals"};
constexpr const char* kPlantNames[kTermClasses] = {"bond", "angle", "torsion", "oop", "vdw"};

// One term of a class: its atom positions (and, for a pair, its parameters).
struct Term {
    std::vector<int> atoms;
    int index;  // in its block; for a pair, its number among the pairs
    double ri = 0.0, rj = 0.0, eps = 0.0;
};

struct Checker {
    const ForceFieldData* s;
    FfView v;
    std::vector<float> x;
    UtlSet* no_pairs = nullptr;
    std::vector<Term> terms[kTermClasses];
    int plant_class = -1, plant_term = -1;  // the test hook: PCHOST_PLANT_GRADIENT="angle 2"

    std::string label(int p) const
    {
        std::string name = "?";
        if (AtomTypeRecord* r = find_atype(v.type_atype[v.atom_type[p]]))
            name = std::string(r->name, strnlen(r->name, sizeof r->name));
        UTL_ERROR_CLEAR();
        return name + "(" + std::to_string(p + 1) + ")";
    }
    std::string chain(const Term& t, int c) const
    {
        std::string out;
        for (int p : t.atoms)
            out += (out.empty() ? "" : c == kVdw ? "..." : "-") + label(p);
        return out;
    }

    // The structure with only class c's terms.
    ForceFieldData masked(int c) const
    {
        ForceFieldData m = *s;
        if (c != kBond)
            m.n_bonds = 0;
        if (c != kAngle)
            m.n_angles = 0;
        if (c != kTorsion)
            m.n_torsions = 0;
        if (c != kOop)
            m.n_oops = 0;
        if (c != kVdw)
            m.vdw_pairs = far_of(no_pairs);
        return m;
    }

    // Class c's analytic gradient at x, from minim's ff_energy.
    void class_gradient(ForceFieldData* m, std::vector<float>* g) const { ff_energy(x.data(), g->data(), m); }

    // One term's energy at y through its term routine, its gradient added into g.
    double term_energy(int c, const Term& t, const float* y, float* g) const
    {
        switch (c) {
        case kBond: return ff_bond_energy(y, g, &v.bonds[t.index], v.bond_params);
        case kAngle: return ff_angle_energy(y, g, &v.angles[t.index]);
        case kTorsion: return ff_torsion_energy(y, g, &v.torsions[t.index]);
        case kOop: return ff_oop_energy(y, g, &v.oops[t.index]);
        default:
            return ff_vdw_energy(y, g, int16_t(t.atoms[0]), int16_t(t.atoms[1]), t.ri, t.rj, t.eps);
        }
    }

    // The planted error of the test hook at component k of class c (term t, or any).
    double planted(int c, int t, int k) const
    {
        if (c != plant_class || plant_term < 0 || size_t(plant_term) >= terms[c].size())
            return 0.0;
        if (t >= 0 && t != plant_term)
            return 0.0;
        return k == 3 * terms[c][plant_term].atoms[0] ? kPlanted : 0.0;
    }

    // The central difference of class c's energy at component k: the terms at its atom.
    double class_difference(int c, int k, std::vector<float>* scratch) const
    {
        std::vector<float> y = x;
        float x0 = x[size_t(k)];
        y[size_t(k)] = x0 + kStep;
        float up = y[size_t(k)];
        y[size_t(k)] = x0 - kStep;
        float down = y[size_t(k)];
        double sum = 0.0;
        for (const Term& t : terms[c]) {
            if (std::find(t.atoms.begin(), t.atoms.end(), k / 3) == t.atoms.end())
                continue;
            y[size_t(k)] = up;
            double ep = term_energy(c, t, y.data(), scratch->data());
            y[size_t(k)] = down;
            sum += ep - term_energy(c, t, y.data(), scratch->data());
        }
        return sum / (double(up) - double(down));
    }

    // The deviation of one term's gradient at component k from its central difference.
    double term_deviation(int c, int ti, int k) const
    {
        const Term& t = terms[c][ti];
        std::vector<float> y = x, g(x.size(), 0.0f), scratch(x.size(), 0.0f);
        term_energy(c, t, y.data(), g.data());
        float x0 = x[size_t(k)];
        y[size_t(k)] = x0 + kStep;
        float up = y[size_t(k)];
        double ep = term_energy(c, t, y.data(), scratch.data());
        y[size_t(k)] = x0 - kStep;
        float down = y[size_t(k)];
        double em = term_energy(c, t, y.data(), scratch.data());
        double numeric = (ep - em) / (double(up) - double(down));
        return std::fabs(double(g[size_t(k)]) + planted(c, ti, k) - numeric);
    }

    // A known limit of single precision that explains term t's deviation; "" when none.
    std::string limit_of(int c, const Term& t) const
    {
        auto pos = [&](int p, int k) { return double(x[size_t(3 * p + k)]); };
        auto sub = [&](int p, int q, double* d) {
            for (int k = 0; k < 3; ++k)
                d[k] = pos(p, k) - pos(q, k);
        };
        auto cross = [](const double* a, const double* b, double* o) {
            o[0] = a[1] * b[2] - a[2] * b[1];
            o[1] = a[2] * b[0] - a[0] * b[2];
            o[2] = a[0] * b[1] - a[1] * b[0];
        };
        auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        char text[160] = "";
        if (c == kAngle) {
            double u[3], w[3];
            sub(t.atoms[0], t.atoms[1], u);
            sub(t.atoms[2], t.atoms[1], w);
            double theta = std::acos(std::clamp(dot(u, w) / std::sqrt(dot(u, u) * dot(w, w)), -1.0, 1.0)) * kDeg;
            if (theta > 179.5)
                std::snprintf(text, sizeof text,
                              "the angle is %.2f deg: within half a degree of 180 the cosine "
                              "stored as a float spoils the analytic gradient",
                              theta);
        } else if (c == kTorsion) {
            double f[3], gg[3], h[3], a[3], b[3], q[3];
            sub(t.atoms[1], t.atoms[0], f);
            sub(t.atoms[2], t.atoms[1], gg);
            sub(t.atoms[3], t.atoms[2], h);
            cross(f, gg, a);
            cross(gg, h, b);
            cross(a, b, q);
            double l = std::sqrt(dot(a, a) * dot(b, b));
            double sinphi = l > 0 ? dot(q, gg) / (l * std::sqrt(dot(gg, gg))) : 0.0;
            if (std::fabs(sinphi) < 0.002)
                std::snprintf(text, sizeof text,
                              "the torsion is near flat (sin phi %.4f): its gradient divides by "
                              "sin phi, which is replaced by 1 below 0.001",
                              sinphi);
        }
        return text;
    }
};

}  // namespace

int check_gradient(const ForceFieldData* s)
{
    Checker ch;
    ch.s = s;
    if (!ff_check(s, &ch.v))
        return 1;
    int n = ch.v.n;
    ch.x.assign(ch.v.coords, ch.v.coords + 3 * n);
    ch.no_pairs = UTL_SET_CREATE(int16_t(std::min<int32_t>(int32_t(n) * (n + 1) / 2, 32767)));
    if (!ch.no_pairs || ch.no_pairs->n != int32_t(n) * (n + 1) / 2) {
        UTL_ERROR_CLEAR();
        std::fprintf(stderr, "pchost: ff: no room in host memory for the check\n");
        return 1;
    }
    for (int i = 0; i < s->n_bonds; ++i)
        ch.terms[kBond].push_back({{ch.v.bonds[i].a, ch.v.bonds[i].b}, i});
    for (int i = 0; i < s->n_angles; ++i)
        ch.terms[kAngle].push_back({{ch.v.angles[i].a, ch.v.angles[i].c, ch.v.angles[i].b}, i});
    for (int i = 0; i < s->n_torsions; ++i) {
        const TorsionTerm& t = ch.v.torsions[i];
        ch.terms[kTorsion].push_back({{t.a, t.b, t.c, t.d}, i});
    }
    for (int i = 0; i < s->n_oops; ++i) {
        const OopTerm& t = ch.v.oops[i];
        ch.terms[kOop].push_back({{t.n1, t.n2, t.n3, t.centre}, i});
    }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            int32_t idx = ff_pair_index(i, j, n);
            if (!(ch.v.pair_words[idx >> 4] & (1u << (idx & 15))))
                continue;
            int ti = ch.v.atom_type[i], tj = ch.v.atom_type[j];
            Term t{{i, j}, int(ch.terms[kVdw].size())};
            t.ri = ch.v.vdw_radius[ti];
            t.rj = ch.v.vdw_radius[tj];
            t.eps = ch.v.vdw_eps[ff_pair_index(std::min(ti, tj), std::max(ti, tj), ch.v.types)];
            ch.terms[kVdw].push_back(t);
        }
    if (const char* plant = std::getenv("PCHOST_PLANT_GRADIENT")) {
        char name[16] = "";
        int term = 0;
        if (std::sscanf(plant, "%15s %d", name, &term) == 2)
            for (int c = 0; c < kTermClasses; ++c)
                if (std::strcmp(name, kPlantNames[c]) == 0) {
                    ch.plant_class = c;
                    ch.plant_term = term - 1;
                }
    }

    std::printf("Gradient check: the analytic gradient against central differences of the "
                "energy (step %.0e A),\nin kcal/mol/A; a deviation up to %.0e + %.0e |g| is "
                "within the tolerance.\n",
                double(kStep), kAbsTol, kRelTol);
    bool passed = true;
    static const char* const axes = "xyz";
    for (int c = 0; c < kTermClasses; ++c) {
        if (ch.terms[c].empty()) {
            std::printf("  %-14s no terms\n", kClassNames[c]);
            continue;
        }
        ForceFieldData m = ch.masked(c);
        std::vector<float> g(ch.x.size(), 0.0f);
        ch.class_gradient(&m, &g);
        // Each component against its central difference; the worst by its share of the
        // tolerance, and every one beyond it traced to its term.
        double worst_ratio = -1.0, worst_dev = 0.0;
        int worst_k = 0;
        std::vector<int> beyond;
        std::vector<float> scratch(ch.x.size(), 0.0f);
        std::vector<double> numerics(ch.x.size());
        for (int k = 0; k < 3 * n; ++k) {
            double numeric = numerics[size_t(k)] = ch.class_difference(c, k, &scratch);
            double analytic = double(g[size_t(k)]) + ch.planted(c, -1, k);
            double dev = std::fabs(analytic - numeric);
            double tol = kAbsTol + kRelTol * std::fabs(numeric);
            if (!(dev <= tol))
                beyond.push_back(k);
            if (dev / tol > worst_ratio || std::isnan(dev)) {
                worst_ratio = std::isnan(dev) ? 1e300 : dev / tol;
                worst_dev = dev;
                worst_k = k;
            }
        }
        // The term behind a component: the one of the class whose own gradient deviates most.
        auto term_at = [&](int k, double* dev) {
            int best = -1;
            *dev = -1.0;
            for (size_t t = 0; t < ch.terms[c].size(); ++t) {
                const std::vector<int>& at = ch.terms[c][t].atoms;
                if (std::find(at.begin(), at.end(), k / 3) == at.end())
                    continue;
                double d = ch.term_deviation(c, int(t), k);
                if (d > *dev || std::isnan(d)) {
                    *dev = std::isnan(d) ? 1e300 : d;
                    best = int(t);
                }
            }
            return best;
        };
        std::string verdict = "ok";
        int shown_term = -1;
        if (!beyond.empty()) {
            std::string unexplained, explained;
            for (int k : beyond) {
                double d;
                int t = term_at(k, &d);
                std::string why = t >= 0 && d <= kLimitMax ? ch.limit_of(c, ch.terms[c][size_t(t)]) : "";
                if (why.empty() && unexplained.empty()) {
                    unexplained = "WRONG";
                    worst_k = k;
                    shown_term = t;
                } else if (!why.empty() && explained.empty()) {
                    explained = "explained: " + why;
                    if (unexplained.empty()) {
                        worst_k = k;
                        shown_term = t;
                    }
                }
            }
            verdict = unexplained.empty() ? explained : unexplained;
            if (!unexplained.empty())
                passed = false;
            // The deviation shown is that of the component named.
            worst_dev = std::fabs(double(g[size_t(worst_k)]) + ch.planted(c, -1, worst_k) -
                                  numerics[size_t(worst_k)]);
        } else {
            double d;
            shown_term = term_at(worst_k, &d);
        }
        std::string atom = ch.label(worst_k / 3) + " " + axes[worst_k % 3];
        std::string term = shown_term >= 0 ? ch.chain(ch.terms[c][size_t(shown_term)], c) : "-";
        std::printf("  %-14s %9.2e  at %-10s term %-4d %-28s %s\n", kClassNames[c], worst_dev,
                    atom.c_str(), shown_term + 1, term.c_str(), verdict.c_str());
    }
    UTL_SET_FREE(ch.no_pairs);
    UTL_ERROR_CLEAR();
    std::printf(passed ? "Gradient check passed: every deviation is within the tolerance or "
                         "explained.\n"
                       : "Gradient check FAILED: a deviation is beyond the tolerance and not "
                         "explained by a known limit.\n");
    return passed ? 0 : 1;
}

}  // namespace pchost
