// pchost ff [--terms]: the force-field structure that minsetup left in a workspace.
//
// The molecule, its atoms with their force-field types, the counts of every term class
// and of van der Waals pairs, and which terms kept the set-up's default values (no
// parameter table record reached them; the tables never repeat the defaults). With
// --terms, every term with its atoms and parameters. The structure is read through
// bounds-checked far pointers and every atom position is checked against the atom count,
// so a damaged structure is reported, never followed. The workspace is only read.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "minsetup/ff.h"
#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

namespace {


// The structure's arrays, each resolved once; null where a block does not resolve.
struct View {
    const ForceFieldData* s;
    int n, t;
    const int16_t* type_atype;
    const int16_t* atom_type;
    const float* coords;
    const BondTerm* bonds;
    const BondParam* params;
    int n_params;
    const AngleTerm* angles;
    const TorsionTerm* torsions;
    const OopTerm* oops;
    const UtlSet* pairs;
    const float* radius;
    const float* eps;
};

template <class T>
const T* array(Far<T> f, int count)
{
    return count > 0 ? far_array(f, uint32_t(count)) : nullptr;
}

// The largest bond parameter index in use, plus one (the entries the block must hold).
int params_needed(const View& v)
{
    int need = 1;
    for (int e = 0; v.bonds && e < v.s->n_bonds; ++e)
        need = std::max(need, v.bonds[e].param + 1);
    return need;
}

bool atom_ok(const View& v, int p) { return p >= 0 && p < v.n; }

int type_of(const View& v, int p)
{
    if (!v.atom_type || !atom_ok(v, p))
        return -1;
    int t = v.atom_type[p];
    return t >= 0 && t < v.t ? t : -1;
}

std::string type_name(const View& v, int t)
{
    if (t < 0 || !v.type_atype)
        return "?";
    AtomTypeRecord* r = find_atype(v.type_atype[t]);
    if (!r) {
        UTL_ERROR_CLEAR();
        return "(" + std::to_string(v.type_atype[t]) + ")";
    }
    return std::string(r->name, strnlen(r->name, sizeof r->name));
}

// "C3(4)": an atom's type name and its number (from 1).
std::string atom_label(const View& v, int p)
{
    return type_name(v, type_of(v, p)) + "(" + std::to_string(p + 1) + ")";
}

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
    return a.theta0 == kFfThetaDefault && a.k == kFfAngleKDefault;
}
bool kept_default(const TorsionTerm& t)
{
    return t.n == kFfTorsionNDefault && t.v == kFfTorsionVDefault;
}
bool kept_default(const OopTerm& o) { return o.k == kFfOopDefault; }

bool pair_member(const View& v, int i, int j)
{
    return v.pairs && UTL_SET_MEMBER(v.pairs, int16_t(ff_pair_index(i, j, v.n)));
}

int type_pair(const View& v, int a, int b)
{
    return a <= b ? ff_pair_index(a, b, v.t) : ff_pair_index(b, a, v.t);
}

struct Counts {
    int bonds = 0, angles = 0, torsions = 0, oops = 0, vdw = 0, pairs = 0;
};

// Terms and van der Waals parameters that kept the defaults, and the pair count.
Counts defaults(const View& v)
{
    Counts c;
    const ForceFieldData* s = v.s;
    for (int e = 0; v.bonds && e < s->n_bonds; ++e)
        c.bonds += v.bonds[e].param == 0;
    for (int e = 0; v.angles && e < s->n_angles; ++e)
        c.angles += kept_default(v.angles[e]);
    for (int e = 0; v.torsions && e < s->n_torsions; ++e)
        c.torsions += kept_default(v.torsions[e]);
    for (int e = 0; v.oops && e < s->n_oops; ++e)
        c.oops += kept_default(v.oops[e]);
    std::vector<bool> type_used(size_t(v.t), false), pair_used(size_t(v.t * (v.t + 1) / 2), false);
    for (int i = 0; i < v.n; ++i)
        for (int j = i + 1; j < v.n; ++j)
            if (pair_member(v, i, j)) {
                ++c.pairs;
                int a = type_of(v, i), b = type_of(v, j);
                if (a < 0 || b < 0)
                    continue;
                type_used[size_t(a)] = type_used[size_t(b)] = true;
                pair_used[size_t(type_pair(v, a, b))] = true;
            }
    for (int t = 0; v.radius && t < v.t; ++t)
        c.vdw += type_used[size_t(t)] && v.radius[t] == kFfRadiusDefault;
    for (size_t p = 0; v.eps && p < pair_used.size(); ++p)
        c.vdw += pair_used[p] && v.eps[p] == kFfEpsDefault;
    return c;
}

void print_types(const View& v)
{
    std::printf("Force-field types:\n%4s  %5s  %s\n", "FF", "ATYPE", "NAME");
    for (int t = 0; t < v.t; ++t)
        std::printf("%4d  %5d  %s\n", t, v.type_atype ? v.type_atype[t] : 0,
                    type_name(v, t).c_str());
}

void print_atoms(const View& v)
{
    std::printf("Atoms:\n%6s  %-8s %4s %12s %12s %12s\n", "ATOM", "TYPE", "FF", "X", "Y", "Z");
    for (int p = 0; p < v.n; ++p) {
        int t = type_of(v, p);
        const float* x = v.coords ? v.coords + 3 * p : nullptr;
        std::printf("%6d  %-8s %4d %12.4f %12.4f %12.4f\n", p + 1, type_name(v, t).c_str(), t,
                    x ? double(x[0]) : 0.0, x ? double(x[1]) : 0.0, x ? double(x[2]) : 0.0);
    }
}

void print_terms(const View& v)
{
    const ForceFieldData* s = v.s;
    std::printf("Bond terms (r0 in A, K in kcal/mol/A^2):\n");
    for (int e = 0; v.bonds && e < s->n_bonds; ++e) {
        const BondTerm& b = v.bonds[e];
        const BondParam* p = b.param >= 0 && b.param < v.n_params ? &v.params[b.param] : nullptr;
        std::printf("%6d  %-24s r0 %8.4f  K %8.2f%s\n", e + 1, chain(v, {b.a, b.b}).c_str(),
                    p ? double(p->r0) : 0.0, p ? double(p->k) : 0.0, mark(b.param == 0));
    }
    std::printf("Angle terms (theta0 in degrees, K in kcal/mol/deg^2):\n");
    for (int e = 0; v.angles && e < s->n_angles; ++e) {
        const AngleTerm& a = v.angles[e];
        std::printf("%6d  %-24s theta0 %7.2f  K %8.5f%s\n", e + 1, chain(v, {a.a, a.c, a.b}).c_str(),
                    double(a.theta0), double(a.k), mark(kept_default(a)));
    }
    std::printf("Torsion terms (V in kcal/mol; n > 0: V/2 (1 + cos n phi), "
                "n < 0: V/2 (1 - cos |n| phi)):\n");
    for (int e = 0; v.torsions && e < s->n_torsions; ++e) {
        const TorsionTerm& t = v.torsions[e];
        std::printf("%6d  %-32s n %3d  V %8.4f%s\n", e + 1, chain(v, {t.a, t.b, t.c, t.d}).c_str(),
                    t.n, double(t.v), mark(kept_default(t)));
    }
    std::printf("Out-of-plane terms (neighbours, centre; K in kcal/mol/A^2):\n");
    for (int e = 0; v.oops && e < s->n_oops; ++e) {
        const OopTerm& o = v.oops[e];
        std::printf("%6d  %-32s K %8.2f%s\n", e + 1, chain(v, {o.n1, o.n2, o.n3, o.centre}).c_str(),
                    double(o.k), mark(kept_default(o)));
    }
    std::printf("Van der Waals pairs (R = Ri + Rj in A, eps in kcal/mol):\n");
    int k = 0;
    for (int i = 0; i < v.n; ++i)
        for (int j = i + 1; j < v.n; ++j) {
            if (!pair_member(v, i, j))
                continue;
            int a = type_of(v, i), b = type_of(v, j);
            bool ok = a >= 0 && b >= 0 && v.radius && v.eps;
            double ra = ok ? v.radius[a] : 0.0, rb = ok ? v.radius[b] : 0.0;
            double e = ok ? v.eps[type_pair(v, a, b)] : 0.0;
            bool d = ok && (v.radius[a] == kFfRadiusDefault || v.radius[b] == kFfRadiusDefault ||
                            v.eps[type_pair(v, a, b)] == kFfEpsDefault);
            std::printf("%6d  %-24s R %7.4f  eps %7.4f%s\n", ++k, chain(v, {i, j}).c_str(), ra + rb,
                        e, mark(d));
        }
}

// Checks what the listing relies on; false with the reason.
bool resolve(const ForceFieldData* s, View* v, std::string* why)
{
    *v = View{};
    v->s = s;
    v->n = s->n_atoms;
    v->t = s->n_types;
    if (v->n < 1 || v->n > kFfMaxAtoms || v->t < 1 || s->n_bonds < 0 || s->n_angles < 0 ||
        s->n_torsions < 0 || s->n_oops < 0) {
        *why = "its counts are out of range";
        return false;
    }
    v->type_atype = array(s->type_atype, v->t);
    v->atom_type = array(s->atom_type, v->n);
    v->coords = array(s->coords, 3 * v->n);
    v->bonds = array(s->bonds, s->n_bonds);
    v->angles = array(s->angles, s->n_angles);
    v->torsions = array(s->torsions, s->n_torsions);
    v->oops = array(s->oops, s->n_oops);
    v->radius = array(s->vdw_radius, v->t);
    v->eps = array(s->vdw_eps, v->t * (v->t + 1) / 2);
    const UtlSet* pairs = far_ptr(s->vdw_pairs);
    int n_pairs = v->n * (v->n + 1) / 2;
    if (pairs && pairs->n == n_pairs &&
        far_array(far_cast<uint16_t>(s->vdw_pairs), uint32_t((n_pairs - 1) / 16 + 2)))
        v->pairs = pairs;
    struct Need {
        bool missing;
        const char* what;
    };
    const Need needs[] = {
        {!v->type_atype || !v->atom_type || !v->coords, "its type map or coordinates"},
        {s->n_bonds > 0 && !v->bonds, "its bond terms"},
        {s->n_angles > 0 && !v->angles, "its angle terms"},
        {s->n_torsions > 0 && !v->torsions, "its torsion terms"},
        {s->n_oops > 0 && !v->oops, "its out-of-plane terms"},
        {!v->pairs || !v->radius || !v->eps, "its van der Waals data"},
    };
    for (const Need& n : needs)
        if (n.missing) {
            *why = std::string("it has lost ") + n.what;
            return false;
        }
    v->n_params = params_needed(*v);
    v->params = array(s->bond_params, v->n_params);
    if (!v->params) {
        *why = "it has lost its bond parameters";
        return false;
    }
    for (int p = 0; p < v->n; ++p)
        if (type_of(*v, p) < 0) {
            *why = "an atom has a force-field type out of range";
            return false;
        }
    auto bad = [&](std::initializer_list<int> atoms) {
        for (int a : atoms)
            if (!atom_ok(*v, a))
                return true;
        return false;
    };
    for (int e = 0; e < s->n_bonds; ++e)
        if (bad({v->bonds[e].a, v->bonds[e].b}) || v->bonds[e].param < 0) {
            *why = "a bond term names an atom out of range";
            return false;
        }
    for (int e = 0; e < s->n_angles; ++e)
        if (bad({v->angles[e].a, v->angles[e].c, v->angles[e].b})) {
            *why = "an angle term names an atom out of range";
            return false;
        }
    for (int e = 0; e < s->n_torsions; ++e)
        if (bad({v->torsions[e].a, v->torsions[e].b, v->torsions[e].c, v->torsions[e].d})) {
            *why = "a torsion term names an atom out of range";
            return false;
        }
    for (int e = 0; e < s->n_oops; ++e)
        if (bad({v->oops[e].n1, v->oops[e].n2, v->oops[e].n3, v->oops[e].centre})) {
            *why = "an out-of-plane term names an atom out of range";
            return false;
        }
    for (int t = 0; t < v->t; ++t)
        if (v->type_atype[t] < 1 || v->type_atype[t] > pc_comm->n_atom_types) {
            *why = "a force-field type names no atom type";
            return false;
        }
    return true;
}

int ff(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    bool terms = args.has("--terms");
    if (!pchost::open_listing("ff", ws))
        return 1;
    if (pc_comm->ff_data.null())
        return pchost::fail("ff: the workspace holds no force-field data (run minsetup)");
    const ForceFieldData* s = far_ptr(pc_comm->ff_data);
    View v;
    std::string why;
    if (!s)
        return pchost::fail("ff: the force-field data cannot be read: it lies outside host memory");
    if (!resolve(s, &v, &why))
        return pchost::fail("ff: the force-field data cannot be read: %s", why.c_str());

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
    if (h && h->n_atoms != v.n)
        std::printf("Warning: the molecule has %d atoms now, the data %d.\n", h->n_atoms, v.n);
    Counts d = defaults(v);
    std::printf("%d atoms, %d force-field types (the wildcard's included)\n", v.n, v.t);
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
    {"--terms", pchost::Takes::flag, nullptr, "list every term with its atoms and parameters"},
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
    "reached them, are counted and marked \"default\".\n",
    ff,
};
