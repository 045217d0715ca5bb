// Resolution of a ForceFieldData's blocks. Every block is resolved with the number of
// records the structure says it holds, so a block that is missing or shorter than its
// count is caught here and never read past its end.
#include "minim/ffview.h"

#include "pclib/host/far.h"
#include "pclib/util/util.h"

namespace {

// A count of zero succeeds with *out left null, so callers may index the result only under the
// count. A negative count is refused before the cast to uint32_t could turn it into a huge length.
template <class T>
bool resolve(Far<T> f, int count, const T** out)
{
    *out = nullptr;
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    *out = far_array(f, uint32_t(count));
    return *out != nullptr;
}

// Starting from 0 means negative indices pass unnoticed here; ff_check is what rejects them.
int max_param(const BondTerm* bonds, int count)
{
    int top = 0;
    for (int i = 0; i < count; i++)
        if (bonds[i].param > top)
            top = bonds[i].param;
    return top;
}

bool below(int value, int limit) { return value >= 0 && value < limit; }

}  // namespace

// Returns 1 only when every block resolves; after a 0 the view may be partly filled. Atom indices
// inside the terms are not examined, which is left to ff_check.
int16_t ff_view(const ForceFieldData* s, FfView* v)
{
    *v = FfView{};
    if (!s || s->n_atoms < 1 || s->n_types < 1)
        return 0;
    v->n = s->n_atoms;
    v->types = s->n_types;
    int t = s->n_types;
    // Triangular counts that include the diagonal: 6 atoms give 21 pairs.
    int32_t pairs = int32_t(v->n) * (v->n + 1) / 2;
    int32_t type_pairs = int32_t(t) * (t + 1) / 2;
    bool ok = resolve(s->atom_type, v->n, &v->atom_type) &&
              resolve(s->bonds, s->n_bonds, &v->bonds) &&
              resolve(s->angles, s->n_angles, &v->angles) &&
              resolve(s->torsions, s->n_torsions, &v->torsions) &&
              resolve(s->oops, s->n_oops, &v->oops) &&
              resolve(s->vdw_radius, t, &v->vdw_radius) &&
              resolve(s->vdw_eps, type_pairs, &v->vdw_eps);
    if (!ok)
        return 0;
    // The table's length is taken from the largest index the bonds use: indices 0, 2 and 5 need 6
    // records. Without bonds one record must still resolve.
    int params = 1 + (v->bonds ? max_param(v->bonds, s->n_bonds) : 0);
    v->bond_params = far_array(s->bond_params, uint32_t(params));
    v->term_energy = far_array(s->term_energy, kTermClasses);
    if (!v->bond_params || !v->term_energy)
        return 0;
    // A null set is accepted and leaves pair_words null.
    if (!s->vdw_pairs.null()) {
        const UtlSet* set = far_ptr(s->vdw_pairs);
        if (!set || set->n != pairs)
            return 0;
        // Sixteen pairs to a word, rounded up: 21 pairs take 2 words, and the leading word skipped
        // below makes 3.
        int words = (pairs - 1) / 16 + 1;
        const uint16_t* all = far_array(far_cast<uint16_t>(s->vdw_pairs), uint32_t(words + 1));
        if (!all)
            return 0;
        v->pair_words = all + 1;
    }
    return 1;
}

int16_t ff_check(const ForceFieldData* s)
{
    FfView v;
    if (!ff_view(s, &v))
        return 0;
    int n = v.n;
    for (int i = 0; i < n; i++)
        if (!below(v.atom_type[i], v.types))
            return 0;
    for (int i = 0; i < s->n_bonds; i++) {
        const BondTerm& b = v.bonds[i];
        // No upper test on param is needed, since ff_view sized bond_params by the largest one.
        if (!below(b.a, n) || !below(b.b, n) || b.param < 0)
            return 0;
    }
    for (int i = 0; i < s->n_angles; i++) {
        const AngleTerm& a = v.angles[i];
        if (!below(a.a, n) || !below(a.b, n) || !below(a.c, n))
            return 0;
    }
    for (int i = 0; i < s->n_torsions; i++) {
        const TorsionTerm& t = v.torsions[i];
        if (!below(t.a, n) || !below(t.b, n) || !below(t.c, n) || !below(t.d, n))
            return 0;
    }
    for (int i = 0; i < s->n_oops; i++) {
        const OopTerm& o = v.oops[i];
        if (!below(o.n1, n) || !below(o.n2, n) || !below(o.n3, n) || !below(o.centre, n))
            return 0;
    }
    return far_array(s->coords, uint32_t(3 * n)) != nullptr;
}
