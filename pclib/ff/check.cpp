// The one validator of a ForceFieldData: minim checks with it before it minimises, and
// pchost ff before it lists, so both refuse the same structures for the same reasons.
//
// Every block is resolved with the number of records the structure says it holds, so a
// block that is missing or shorter than its count is caught here and never read past its
// end; ff_check then checks every index the energy and the listing follow.
#include <initializer_list>

#include "pclib/ff/ff.h"
#include "pclib/host/far.h"
#include "pclib/mol/mol.h"

namespace {

template <class T>
bool resolve(Far<T> f, int count, const T** out)
{
    *out = nullptr;
    if (count == 0)
        return true;
    *out = far_array(f, uint32_t(count));
    return *out != nullptr;
}

int max_param(const BondTerm* bonds, int count)
{
    int top = 0;
    for (int i = 0; i < count; i++)
        if (bonds[i].param > top)
            top = bonds[i].param;
    return top;
}

bool below(int value, int limit) { return value >= 0 && value < limit; }

bool all_below(std::initializer_list<int> atoms, int n)
{
    for (int a : atoms)
        if (!below(a, n))
            return false;
    return true;
}

int16_t refuse(const char** why, const char* reason)
{
    if (why)
        *why = reason;
    return 0;
}

// The van der Waals pair set and its words; false when either does not resolve whole.
bool resolve_pairs(const ForceFieldData* s, FfView* v)
{
    int32_t pairs = int32_t(v->n) * (v->n + 1) / 2;
    const UtlSet* set = far_ptr(s->vdw_pairs);
    if (!set || set->n != pairs)
        return false;
    int words = (pairs - 1) / 16 + 1;
    const uint16_t* all = far_array(far_cast<uint16_t>(s->vdw_pairs), uint32_t(words + 1));
    if (!all)
        return false;
    v->vdw_pairs = set;
    v->pair_words = all + 1;
    return true;
}

}  // namespace

int16_t ff_view(const ForceFieldData* s, FfView* v, const char** why)
{
    *v = FfView{};
    if (!s)
        return refuse(why, "it lies outside host memory");
    if (s->n_atoms < 1 || s->n_atoms > kFfMaxAtoms || s->n_types < 1 || s->n_bonds < 0 ||
        s->n_angles < 0 || s->n_torsions < 0 || s->n_oops < 0)
        return refuse(why, "its counts are out of range");
    v->n = s->n_atoms;
    v->types = s->n_types;
    int t = s->n_types;
    if (!resolve(s->type_atype, t, &v->type_atype) ||
        !resolve(s->atom_type, v->n, &v->atom_type) || !resolve(s->coords, 3 * v->n, &v->coords))
        return refuse(why, "it has lost its type map or coordinates");
    if (!resolve(s->bonds, s->n_bonds, &v->bonds))
        return refuse(why, "it has lost its bond terms");
    if (!resolve(s->angles, s->n_angles, &v->angles))
        return refuse(why, "it has lost its angle terms");
    if (!resolve(s->torsions, s->n_torsions, &v->torsions))
        return refuse(why, "it has lost its torsion terms");
    if (!resolve(s->oops, s->n_oops, &v->oops))
        return refuse(why, "it has lost its out-of-plane terms");
    if (!resolve_pairs(s, v) || !resolve(s->vdw_radius, t, &v->vdw_radius) ||
        !resolve(s->vdw_eps, t * (t + 1) / 2, &v->vdw_eps))
        return refuse(why, "it has lost its van der Waals data");
    v->n_params = 1 + (v->bonds ? max_param(v->bonds, s->n_bonds) : 0);
    if (!resolve(s->bond_params, v->n_params, &v->bond_params))
        return refuse(why, "it has lost its bond parameters");
    v->term_energy = far_array(s->term_energy, kTermClasses);
    if (!v->term_energy)
        return refuse(why, "it has lost its class energies");
    return 1;
}

int16_t ff_check(const ForceFieldData* s, FfView* view, const char** why)
{
    FfView own;
    FfView& v = view ? *view : own;
    if (!ff_view(s, &v, why))
        return 0;
    int n = v.n;
    for (int i = 0; i < n; i++)
        if (!below(v.atom_type[i], v.types))
            return refuse(why, "an atom has a force-field type out of range");
    for (int i = 0; i < s->n_bonds; i++) {
        const BondTerm& b = v.bonds[i];
        if (!all_below({b.a, b.b}, n))
            return refuse(why, "a bond term names an atom out of range");
        if (b.param < 0)
            return refuse(why, "a bond term names a negative bond parameter");
    }
    for (int i = 0; i < s->n_angles; i++) {
        const AngleTerm& a = v.angles[i];
        if (!all_below({a.a, a.c, a.b}, n))
            return refuse(why, "an angle term names an atom out of range");
    }
    for (int i = 0; i < s->n_torsions; i++) {
        const TorsionTerm& t = v.torsions[i];
        if (!all_below({t.a, t.b, t.c, t.d}, n))
            return refuse(why, "a torsion term names an atom out of range");
    }
    for (int i = 0; i < s->n_oops; i++) {
        const OopTerm& o = v.oops[i];
        if (!all_below({o.n1, o.n2, o.n3, o.centre}, n))
            return refuse(why, "an out-of-plane term names an atom out of range");
    }
    int atom_types = pc_comm ? pc_comm->n_atom_types : 0;
    for (int t = 0; t < v.types; ++t)
        if (v.type_atype[t] < 1 || v.type_atype[t] > atom_types)
            return refuse(why, "a force-field type names no atom type");
    return 1;
}
