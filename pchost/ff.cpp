// pchost ff [--terms]: the force-field structure that minsetup left in a workspace.
//
// The molecule, its atoms with their force-field types, the counts of every term class
// and of van der Waals pairs, and which terms kept the set-up's default values (no
// parameter table record reached them; the tables never repeat the defaults). With
// --terms, every term with its atoms and parameters. The structure is checked whole by
// ff_check, the validator minim uses too, so a damaged structure is reported with the
// reason, never followed. The workspace is only read.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "pclib/ff/ff.h"
#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/gradient.h"
#include "pchost/listing.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

namespace {

// The structure and the views of its blocks, checked whole by ff_check before anything is
// listed: every count, block, atom position and type below is in range.
struct View : FfView {
    // The raw structure beside the views that ff_check fills: the views hold the blocks, but the
    // listing loops take their term counts (n_bonds, n_angles and so on) from here.
    const ForceFieldData* s = nullptr;
};

// The result is a position in the per-type blocks (type_atype, vdw_radius), counted from 0; it is
// not an ATYPE number.
int type_of(const View& v, int p) { return v.atom_type[p]; }

// Goes from the force-field type to its ATYPE number and looks that up. A number with no record is
// shown in parentheses, so 57 would give "(57)" and the listing goes on.
std::string type_name(const View& v, int t)
{
    AtomTypeRecord* r = find_atype(v.type_atype[t]);
    if (!r) {
        // The failed lookup is handled here, so its error must not stay pending for whatever reads
        // the trace next.
        UTL_ERROR_CLEAR();
        return "(" + std::to_string(v.type_atype[t]) + ")";
    }
    // The length is bounded by the array, since a name that fills it has no terminating null.
    return std::string(r->name, strnlen(r->name, sizeof r->name));
}

// "C3(4)": an atom's type name and its number (from 1).
std::string atom_label(const View& v, int p)
{
    return type_name(v, type_of(v, p)) + "(" + std::to_string(p + 1) + ")";
}

// Joins the labels in the order given, such as "C3(4)-H(5)", so each caller chooses the order that
// reads best for its term.
std::string chain(const View& v, std::initializer_list<int> atoms)
{
    std::string out;
    for (int p : atoms)
        out += (out.empty() ? "" : "-") + atom_label(v, p);
    return out;
}

const char* mark(bool is_default) { return is_default ? "  default" : ""; }

// Terms that kept the set-up's values: no table record reached them.
bool kept_default(const AngleTerm& a)
{
    // Exact comparison of the stored values; both must be the default, so a term with only one of
    // them counts as reached by a table record.
    return a.theta0 == kFfThetaDefault && a.k == kFfAngleKDefault;
}
bool kept_default(const TorsionTerm& t)
{
    return t.n == kFfTorsionNDefault && t.v == kFfTorsionVDefault;
}
bool kept_default(const OopTerm& o) { return o.k == kFfOopDefault; }

bool pair_member(const View& v, int i, int j)
{
    // The set holds one member per atom pair, numbered by ff_pair_index. Both callers pass i < j.
    return UTL_SET_MEMBER(v.vdw_pairs, int16_t(ff_pair_index(i, j, v.n)));
}

int type_pair(const View& v, int a, int b)
{
    // Parameters are stored once per unordered pair of types, so the smaller type goes first: (3,
    // 1) and (1, 3) read the same entry.
    return a <= b ? ff_pair_index(a, b, v.types) : ff_pair_index(b, a, v.types);
}

// The vdw count is in parameters, not atom pairs: types with a default radius plus type pairs with
// a default eps. The pairs field counts the atom pairs themselves.
struct Counts {
    int bonds = 0, angles = 0, torsions = 0, oops = 0, vdw = 0, pairs = 0;
};

// Terms and van der Waals parameters that kept the defaults, and the pair count.
Counts defaults(const View& v)
{
    Counts c;
    const ForceFieldData* s = v.s;
    // A bond refers to a shared parameter set, and set 0 is the default one, so the index is
    // tested rather than the values.
    for (int e = 0; e < s->n_bonds; ++e)
        c.bonds += v.bonds[e].param == 0;
    for (int e = 0; e < s->n_angles; ++e)
        c.angles += kept_default(v.angles[e]);
    for (int e = 0; e < s->n_torsions; ++e)
        c.torsions += kept_default(v.torsions[e]);
    for (int e = 0; e < s->n_oops; ++e)
        c.oops += kept_default(v.oops[e]);
    // The type pairs form a triangle with its diagonal: 4 types give 4 * 5 / 2 = 10 entries.
    std::vector<bool> type_used(size_t(v.types), false), pair_used(size_t(v.types * (v.types + 1) / 2), false);
    for (int i = 0; i < v.n; ++i)
        for (int j = i + 1; j < v.n; ++j)
            if (pair_member(v, i, j)) {
                ++c.pairs;
                int a = type_of(v, i), b = type_of(v, j);
                // Only types that occur in a pair of the set are marked, so a default held by an
                // unused type, such as the wildcard's, is not reported.
                type_used[size_t(a)] = type_used[size_t(b)] = true;
                pair_used[size_t(type_pair(v, a, b))] = true;
            }
    // Each used type counts once, however many atom pairs share it.
    for (int t = 0; t < v.types; ++t)
        c.vdw += type_used[size_t(t)] && v.vdw_radius[t] == kFfRadiusDefault;
    for (size_t p = 0; p < pair_used.size(); ++p)
        c.vdw += pair_used[p] && v.vdw_eps[p] == kFfEpsDefault;
    return c;
}

void print_types(const View& v)
{
    std::printf("Force-field types:\n%4s  %5s  %s\n", "FF", "ATYPE", "NAME");
    for (int t = 0; t < v.types; ++t)
        std::printf("%4d  %5d  %s\n", t, v.type_atype[t], type_name(v, t).c_str());
}

void print_atoms(const View& v)
{
    std::printf("Atoms:\n%6s  %-8s %4s %12s %12s %12s\n", "ATOM", "TYPE", "FF", "X", "Y", "Z");
    for (int p = 0; p < v.n; ++p) {
        int t = type_of(v, p);
        // Coordinates are packed x, y, z per atom: atom 3 has p = 2 and starts at float 6.
        const float* x = v.coords + 3 * p;
        std::printf("%6d  %-8s %4d %12.4f %12.4f %12.4f\n", p + 1, type_name(v, t).c_str(), t,
                    double(x[0]), double(x[1]), double(x[2]));
    }
}

void print_terms(const View& v)
{
    const ForceFieldData* s = v.s;
    std::printf("Bond terms (r0 in A, K in kcal/mol/A^2):\n");
    for (int e = 0; e < s->n_bonds; ++e) {
        const BondTerm& b = v.bonds[e];
        const BondParam& p = v.bond_params[b.param];
        std::printf("%6d  %-24s r0 %8.4f  K %8.2f%s\n", e + 1, chain(v, {b.a, b.b}).c_str(),
                    double(p.r0), double(p.k), mark(b.param == 0));
    }
    std::printf("Angle terms (theta0 in degrees, K in kcal/mol/deg^2):\n");
    for (int e = 0; e < s->n_angles; ++e) {
        const AngleTerm& a = v.angles[e];
        // The centre atom c is passed between a and b so that the chain reads along the angle.
        std::printf("%6d  %-24s theta0 %7.2f  K %8.5f%s\n", e + 1, chain(v, {a.a, a.c, a.b}).c_str(),
                    double(a.theta0), double(a.k), mark(kept_default(a)));
    }
    std::printf("Torsion terms (V in kcal/mol; n > 0: V/2 (1 + cos n phi), "
                "n < 0: V/2 (1 - cos |n| phi)):\n");
    for (int e = 0; e < s->n_torsions; ++e) {
        const TorsionTerm& t = v.torsions[e];
        std::printf("%6d  %-32s n %3d  V %8.4f%s\n", e + 1, chain(v, {t.a, t.b, t.c, t.d}).c_str(),
                    t.n, double(t.v), mark(kept_default(t)));
    }
    std::printf("Out-of-plane terms (neighbours, centre; K in kcal/mol/A^2):\n");
    for (int e = 0; e < s->n_oops; ++e) {
        const OopTerm& o = v.oops[e];
        std::printf("%6d  %-32s K %8.2f%s\n", e + 1, chain(v, {o.n1, o.n2, o.n3, o.centre}).c_str(),
                    double(o.k), mark(kept_default(o)));
    }
    std::printf("Van der Waals pairs (R = Ri + Rj in A, eps in kcal/mol):\n");
    // Numbers only the pairs in the set. The gradient check walks them in the same order, so its
    // van der Waals term numbers match these.
    int k = 0;
    for (int i = 0; i < v.n; ++i)
        for (int j = i + 1; j < v.n; ++j) {
            if (!pair_member(v, i, j))
                continue;
            int a = type_of(v, i), b = type_of(v, j);
            double ra = v.vdw_radius[a], rb = v.vdw_radius[b];
            double e = v.vdw_eps[type_pair(v, a, b)];
            // One default among the three parameters marks the line. Marked lines can therefore
            // outnumber the summary's count: one default radius used in three pairs marks three
            // lines but counts once.
            bool d = v.vdw_radius[a] == kFfRadiusDefault || v.vdw_radius[b] == kFfRadiusDefault ||
                     v.vdw_eps[type_pair(v, a, b)] == kFfEpsDefault;
            std::printf("%6d  %-24s R %7.4f  eps %7.4f%s\n", ++k, chain(v, {i, j}).c_str(), ra + rb,
                        e, mark(d));
        }
}

int ff(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    bool terms = args.has("--terms");
    bool check = args.has("--check-gradient");
    if (!pchost::open_listing("ff", ws))
        return 1;
    // Tested before far_ptr, so that a workspace without the data ends with a message instead of a
    // null structure.
    if (pc_comm->ff_data.null())
        return pchost::fail("ff: the workspace holds no force-field data (run minsetup)");
    const ForceFieldData* s = far_ptr(pc_comm->ff_data);
    View v;
    v.s = s;
    const char* why = "";
    // Nothing in v but s may be read until this succeeds.
    if (!ff_check(s, &v, &why))
        return pchost::fail("ff: the force-field data cannot be read: %s", why);

    // The data name their molecule by number and can outlive it. A missing molecule is no failure,
    // because types and coordinates come from the data themselves.
    MolHeader* h = PC_MOL_FIND_HDR(s->mol_id);
    char name[81] = "";
    if (!h) {
        UTL_ERROR_CLEAR();
        std::printf("Force-field data of molecule %d (no longer in the workspace)\n", s->mol_id);
    } else if (pc_copy_far_text(h->name, name, sizeof name) >= 0) {
        std::printf("Force-field data of molecule %d \"%s\"\n", s->mol_id, name);
    } else {
        std::printf("Force-field data of molecule %d\n", s->mol_id);
    }
    // Only a warning: everything below runs over the data's own atom count, v.n.
    if (h && h->n_atoms != v.n)
        std::printf("Warning: the molecule has %d atoms now, the data %d.\n", h->n_atoms, v.n);
    // The check replaces the listing, so --terms has no effect beside it.
    if (check)
        return pchost::check_gradient(s);
    Counts d = defaults(v);
    std::printf("%d atoms, %d force-field types (the wildcard's included)\n", v.n, v.types);
    // Parameter set 0, the default, is left out of the number of sets, hence n_params - 1.
    std::printf("Terms: %d bond (%d parameter sets), %d angle, %d torsion, %d out-of-plane; "
                "%d van der Waals pairs\n",
                s->n_bonds, v.n_params - 1, s->n_angles, s->n_torsions, s->n_oops, d.pairs);
    int total = d.bonds + d.angles + d.torsions + d.oops + d.vdw;
    if (total == 0)
        std::printf("Default values kept: none (every term reached by a table record)\n");
    else
        std::printf("Default values kept: %d (bond %d, angle %d, torsion %d, out-of-plane %d, "
                    "van der Waals %d)\n",
                    total, d.bonds, d.angles, d.torsions, d.oops, d.vdw);
    print_types(v);
    print_atoms(v);
    if (terms)
        print_terms(v);
    return 0;
}

constexpr pchost::Option kOptions[] = {
    {"--terms", pchost::Takes::kFlag, nullptr, "list every term with its atoms and parameters"},
    {"--check-gradient", pchost::Takes::kFlag, nullptr,
     "check minim's analytic gradient against central differences of the\n"
     "energy, class by class (status 1 when a deviation is not explained)"},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_ff = {
    "ff",
    "the force-field data minsetup left",
    kOptions,
    "Shows the force-field data that minsetup left in the workspace (./WORKSPACE.PCW, or\n"
    "FILE) for minim: the molecule, its atoms with their force-field types, and the\n"
    "number of bond, angle, torsion and out-of-plane terms and of van der Waals pairs.\n"
    "Terms that kept the default values, because no record of the parameter tables\n"
    "reached them, are counted and marked \"default\". --check-gradient checks the\n"
    "gradient minim would use at the structure's coordinates: per term class the largest\n"
    "deviation from central differences of the energy, the atom and term it comes from\n"
    "and a verdict; deviations that a known limit of single precision explains (an angle\n"
    "within half a degree of 180, a torsion near flat) are named.\n",
    ff,
};
