// The van der Waals stage: the set of atom pairs that carry a term, and the radius of each
// force-field type and the well depth of each type pair from MINVDWR.TAB and MINVDWE.TAB.
//
// Every pair of active atoms carries a term except bonded pairs and the outer atoms of an
// angle; pairs three bonds apart stay. Pair indices are formed in 32 bits (ff_pair_index)
// and fit the int16 set for up to 255 atoms. The two tables take no wildcard: each record
// gives its value to the type (or type pair) it names, the first record winning.
#include <vector>

#include "minsetup/setup.h"
#include "minsetup/tables.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

int16_t pair(int16_t p, int16_t q, int16_t m)
{
    return p <= q ? int16_t(ff_pair_index(p, q, m)) : int16_t(ff_pair_index(q, p, m));
}

// Builds vdw_pairs; false when the set cannot be made.
bool build_pairs(ForceFieldData* s)
{
    int16_t n = s->n_atoms;
    UtlSet* set = UTL_SET_CREATE(int16_t((int32_t(n) * (n + 1)) >> 1));
    if (!set)
        return false;
    s->vdw_pairs = far_of(set);
    UTL_SET_FILL(set);
    // An atom takes part when it has a neighbour or is active: the atom records are not
    // at hand here, so activity is read back from the type map.
    const int16_t* type = far_array(s->atom_type, uint32_t(n));
    const int16_t* type_atype = far_array(s->type_atype, uint32_t(s->n_types));
    FfTypeIds ids = ff_type_ids();
    for (int16_t i = 0; i < n; ++i) {
        int16_t id = type_atype[type[i]];
        bool active = id != ids.dummy && id != ids.unfilled && id != ids.star;
        if (active) {
            UTL_SET_DELETE(set, pair(i, i, n));
            continue;
        }
        for (int16_t j = 0; j < n; ++j)
            UTL_SET_DELETE(set, pair(i, j, n));
    }
    const BondTerm* bonds = far_array(s->bonds, uint32_t(s->n_bonds));
    for (int e = 0; bonds && e < s->n_bonds; ++e)
        UTL_SET_DELETE(set, pair(bonds[e].a, bonds[e].b, n));
    const AngleTerm* angles = far_array(s->angles, uint32_t(s->n_angles));
    for (int e = 0; angles && e < s->n_angles; ++e)
        UTL_SET_DELETE(set, pair(angles[e].a, angles[e].b, n));
    return true;
}

void read_radii(FILE* file, ForceFieldData* s, float* radius, UtlSet* given)
{
    FfSymbol sym;
    float r = 0;
    while (ff_read_symbol(file, &sym) && ff_read_float(file, &r)) {
        int16_t t = ff_symbol_type(s, sym, "UNDEFINED ATOM TYPE IN VDW RADIUS TABLE: %s\n");
        if (t >= 0 && !UTL_SET_MEMBER(given, t)) {
            radius[t] = r;
            UTL_SET_INSERT(given, t);
        }
    }
}

void read_depths(FILE* file, ForceFieldData* s, float* eps, UtlSet* open)
{
    FfSymbol s1, s2;
    float e = 0;
    while (ff_read_symbol(file, &s1) && ff_read_symbol(file, &s2) && ff_read_float(file, &e)) {
        const char* undefined = "UNDEFINED ATOM TYPE IN VDW EPS TABLE: %s\n";
        int16_t t1 = ff_symbol_type(s, s1, undefined);
        int16_t t2 = ff_symbol_type(s, s2, undefined);
        if (t1 < 0 || t2 < 0)
            continue;
        int16_t p = pair(t1, t2, s->n_types);
        if (UTL_SET_MEMBER(open, p)) {
            eps[p] = e;
            UTL_SET_DELETE(open, p);
        }
    }
}

// The force-field types and type pairs that some van der Waals pair uses.
struct VdwUse {
    std::vector<bool> type, pair;
};

VdwUse vdw_use(const ForceFieldData* s)
{
    int16_t n = s->n_atoms, t = s->n_types;
    const int16_t* type = far_array(s->atom_type, uint32_t(n));
    const UtlSet* set = far_ptr(s->vdw_pairs);
    VdwUse use{std::vector<bool>(size_t(t), false), std::vector<bool>(size_t((t * (t + 1)) / 2), false)};
    for (int16_t i = 0; i < n; ++i)
        for (int16_t j = int16_t(i + 1); j < n; ++j)
            if (UTL_SET_MEMBER(set, pair(i, j, n))) {
                use.type[size_t(type[i])] = use.type[size_t(type[j])] = true;
                use.pair[size_t(pair(type[i], type[j], t))] = true;
            }
    return use;
}

// The used entries of `used` whose default stays: not in `given`, or still in `open`.
int defaults_left(const std::vector<bool>& used, const UtlSet* set, bool member_means_default)
{
    int left = 0;
    for (size_t k = 0; k < used.size(); ++k)
        left += used[k] && UTL_SET_MEMBER(set, int16_t(k)) == member_means_default;
    return left;
}

}  // namespace

int16_t ff_setup_vdw(ForceFieldData* s)
{
    if (!build_pairs(s))
        return 0;
    int16_t t = s->n_types, n_eps = int16_t((t * (t + 1)) >> 1);
    s->vdw_radius = host_new<float>(t);
    s->vdw_eps = host_new<float>(n_eps);
    float* radius = far_array(s->vdw_radius, uint32_t(t));
    float* eps = far_array(s->vdw_eps, uint32_t(n_eps));
    if (!radius || !eps)
        return 0;
    for (int k = 0; k < t; ++k)
        radius[k] = kFfRadiusDefault;
    for (int k = 0; k < n_eps; ++k)
        eps[k] = kFfEpsDefault;
    VdwUse use = vdw_use(s);

    // The radius set lives from the radius table's opening to its closing.
    FILE* file = ff_table_open("MINVDWR.TAB");
    if (!file)
        return 0;
    UtlSet* given = UTL_SET_CREATE(t);
    if (!given) {
        fclose(file);
        return 0;
    }
    ff_clear_pending("*** ERROR IN VDW SETUP ***\n");
    read_radii(file, s, radius, given);
    fclose(file);
    int left = defaults_left(use.type, given, false);
    UTL_SET_FREE(given);

    file = ff_table_open("MINVDWE.TAB");
    if (!file)
        return 0;
    UtlSet* open = UTL_SET_CREATE(n_eps);
    if (!open) {
        fclose(file);
        return 0;
    }
    UTL_SET_FILL(open);
    read_depths(file, s, eps, open);
    fclose(file);
    left += defaults_left(use.pair, open, true);
    UTL_SET_FREE(open);
    ff_note_defaults(&FfDefaults::vdw, left);
    return 1;
}
