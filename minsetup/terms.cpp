// The angle, torsion and out-of-plane stages: term lists from the neighbour table and the
// angle list, and their parameters from MINANG.TAB, MINTOR.TAB and MINOOP.TAB.
//
// Every term starts with the defaults; the first table record that matches it wins, and
// a table is read only until every term has its parameters. Torsions come from pairs of
// angle terms that share their centres' bond, so a three-membered ring gives none.
#include <cstdint>

#include "minsetup/setup.h"
#include "minsetup/tables.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

// Gives each angle the values of the first record that matches it. The `done_set` holds the
// positions of angles already served, so later records pass them over; it must be empty on entry,
// since `done` counts up from zero.
void apply_angle_table(FILE* file, ForceFieldData* s, UtlSet* done_set)
{
    AngleTerm* angles = far_array(s->angles, uint32_t(s->n_angles));
    const int16_t* type = far_array(s->atom_type, uint32_t(s->n_atoms));
    int16_t w = ff_wildcard(s);
    int done = 0;
    FfSymbol s1, s2, s3;
    float theta0 = 0, k = 0;
    while (done < s->n_angles && ff_read_symbol(file, &s1) && ff_read_symbol(file, &s2) &&
           ff_read_symbol(file, &s3) && ff_read_float(file, &theta0) && ff_read_float(file, &k)) {
        const char* undefined = "UNDEFINED ATOM TYPE IN ANGLE TABLE: %s\n";
        int16_t t1 = ff_symbol_type(s, s1, undefined);
        int16_t t2 = ff_symbol_type(s, s2, undefined);
        int16_t t3 = ff_symbol_type(s, s3, undefined);
        // All five fields have been read by now, so skipping lands on the next record. An absent
        // type is let through: -1 equals no atom's type and `ff_matches` accepts a wildcard only
        // when w >= 0, so such a record simply matches nothing.
        if (t1 == kFfUndefined || t2 == kFfUndefined || t3 == kFfUndefined)
            continue;
        for (int16_t e = 0; e < s->n_angles; ++e) {
            if (UTL_SET_MEMBER(done_set, e))
                continue;
            // Field `c` of an angle is its centre, so `tb` is the middle type and `tc` belongs to
            // the outer atom `b`.
            int16_t ta = type[angles[e].a], tb = type[angles[e].c], tc = type[angles[e].b];
            // An angle reads the same from either end, so the outer types may match swapped, but
            // only both together. A record 3 1 5 fits an angle whose outer atoms have types 5 and
            // 3 around a centre of type 1.
            if (!ff_matches(t2, tb, w) ||
                !((ff_matches(t1, ta, w) && ff_matches(t3, tc, w)) ||
                  (ff_matches(t1, tc, w) && ff_matches(t3, ta, w))))
                continue;
            angles[e].theta0 = theta0;
            angles[e].k = k;
            UTL_SET_INSERT(done_set, e);
            ++done;
        }
    }
    // A table that ends early, or at a field that does not convert, is no failure: the angles not
    // reached keep their defaults and are only counted here.
    ff_note_defaults(&FfDefaults::angles, s->n_angles - done);
}

// Whether angle terms x (before) and y form a torsion; its four atoms into t.
bool torsion_of(const AngleTerm& x, const AngleTerm& y, TorsionTerm* t)
{
    // Each centre must be an outer atom of the other angle, which makes the two centres bonded. In
    // a chain 0-1-2-3, angles 0-1-2 and 1-2-3 pass; two angles on the same centre do not.
    bool x_centre_outer_of_y = x.c == y.a || x.c == y.b;
    bool y_centre_outer_of_x = y.c == x.a || y.c == x.b;
    if (!x_centre_outer_of_y || !y_centre_outer_of_x)
        return false;
    // The end atom of each angle is the outer one that is not the other's centre. For the chain
    // above, a = 0 and d = 3. In a ring of atoms 0, 1 and 2 both ends come out as the same atom,
    // which the next test rejects.
    int16_t a = x.a == y.c ? x.b : x.a;
    int16_t d = y.a == x.c ? y.b : y.a;
    if (a == d)
        return false;  // a three-membered ring
    *t = TorsionTerm{a, x.c, y.c, d, kFfTorsionNDefault, kFfTorsionVDefault};
    return true;
}

void apply_torsion_table(FILE* file, ForceFieldData* s, UtlSet* done_set)
{
    TorsionTerm* torsions = far_array(s->torsions, uint32_t(s->n_torsions));
    const int16_t* type = far_array(s->atom_type, uint32_t(s->n_atoms));
    int16_t w = ff_wildcard(s);
    int done = 0;
    FfSymbol sym[4];
    float v = 0;
    int16_t n = 0;
    while (done < s->n_torsions && ff_read_symbol(file, &sym[0]) &&
           ff_read_symbol(file, &sym[1]) && ff_read_symbol(file, &sym[2]) &&
           ff_read_symbol(file, &sym[3]) && ff_read_float(file, &v) && ff_read_int(file, &n)) {
        int16_t t[4];
        bool skip = false;
        for (int k = 0; k < 4; ++k) {
            // The loop does not stop at an undefined symbol, so each of the four is looked up and
            // reported.
            t[k] = ff_symbol_type(s, sym[k], "UNDEFINED ATOM TYPE IN TORSION TABLE: %s\n");
            skip = skip || t[k] == kFfUndefined;
        }
        // Only zero is refused, and only after the whole record is read, so the reading stays in
        // step; a negative n is stored as it stands.
        if (n == 0) {
            ff_message("INVALID PERIODICITY IN TORSION TABLE: 0\n");
            skip = true;
        }
        if (skip)
            continue;
        for (int16_t e = 0; e < s->n_torsions; ++e) {
            if (UTL_SET_MEMBER(done_set, e))
                continue;
            const TorsionTerm& x = torsions[e];
            int16_t u[4] = {type[x.a], type[x.b], type[x.c], type[x.d]};
            // A torsion is the same read from either end, so the record is compared in both
            // directions at once. Types 3 2 2 1 in the table fit atoms of types 1 2 2 3 backward,
            // through u[3 - k].
            bool forward = true, backward = true;
            for (int k = 0; k < 4; ++k) {
                forward = forward && ff_matches(t[k], u[k], w);
                backward = backward && ff_matches(t[k], u[3 - k], w);
            }
            if (!forward && !backward)
                continue;
            torsions[e].n = n;
            torsions[e].v = v;
            UTL_SET_INSERT(done_set, e);
            ++done;
        }
    }
    ff_note_defaults(&FfDefaults::torsions, s->n_torsions - done);
}

// Here the set works the other way round from the angle and torsion stages: `centres` holds the
// atoms still waiting for a value, and a match removes them. Only the centre's type is compared;
// the three outer atoms play no part.
void apply_oop_table(FILE* file, ForceFieldData* s, UtlSet* centres)
{
    OopTerm* oops = far_array(s->oops, uint32_t(s->n_oops));
    const int16_t* type = far_array(s->atom_type, uint32_t(s->n_atoms));
    int16_t w = ff_wildcard(s);
    int done = 0;
    FfSymbol sym;
    float k = 0;
    while (done < s->n_oops && ff_read_symbol(file, &sym) && ff_read_float(file, &k)) {
        int16_t t = ff_symbol_type(s, sym, "UNDEFINED ATOM TYPE IN OOP TABLE: %s\n");
        if (t == kFfUndefined)
            continue;
        for (int16_t e = 0; e < s->n_oops; ++e) {
            int16_t c = oops[e].centre;
            if (!UTL_SET_MEMBER(centres, c) || !ff_matches(t, type[c], w))
                continue;
            oops[e].k = k;
            UTL_SET_DELETE(centres, c);
            ++done;
        }
    }
    ff_note_defaults(&FfDefaults::oops, s->n_oops - done);
}

}  // namespace

int16_t ff_setup_angles(ForceFieldData* s, const FfNeighbours* nb)
{
    // An atom with m partners is the centre of m(m - 1)/2 angles. The sum is kept doubled and
    // halved once at the end; each product is even, so nothing is lost. Four partners add 12,
    // which is 6 angles.
    int32_t count = 0;
    for (int i = 0; i < s->n_atoms; ++i)
        count += int32_t(nb[i].count) * (nb[i].count - 1);
    s->n_angles = int16_t(count >> 1);  // at most 255 * 45: fits
    if (s->n_angles > 0) {
        s->angles = host_new<AngleTerm>(s->n_angles);
        AngleTerm* angles = far_array(s->angles, uint32_t(s->n_angles));
        if (!angles)
            return 0;
        int e = 0;
        // Taking j < k gives each pair of partners once, so the loop fills exactly the number of
        // entries counted above. Atoms with fewer than two partners add none.
        for (int16_t i = 0; i < s->n_atoms; ++i)
            for (int j = 0; j < nb[i].count - 1; ++j)
                for (int k = j + 1; k < nb[i].count; ++k)
                    angles[e++] = AngleTerm{nb[i].atom[j], i, nb[i].atom[k], kFfThetaDefault, kFfAngleKDefault};
    }
    UtlSet* done = UTL_SET_CREATE(s->n_angles);
    if (!done)
        return 0;
    FILE* file = ff_table_open("MINANG.TAB");
    if (!file) {
        UTL_SET_FREE(done);
        return 0;
    }
    // `ff_symbol_type` takes any pending failure for a failed lookup, so one left from earlier
    // could make a valid symbol look undefined. It is shown and dropped here, and the stage goes
    // on.
    ff_clear_pending("*** ERROR IN BOND ANGLE SETUP ***\n");
    apply_angle_table(file, s, done);
    fclose(file);
    UTL_SET_FREE(done);
    return 1;
}

// Needs the angle list, so `ff_setup_angles` must have run first. Every pair of angles is tested
// twice, once to count and once to fill, with the same test in the same order, so the list has
// exactly the size it needs.
int16_t ff_setup_torsions(ForceFieldData* s)
{
    const AngleTerm* angles = far_array(s->angles, uint32_t(s->n_angles));
    TorsionTerm t;
    int32_t count = 0;
    for (int i = 0; angles && i < s->n_angles; ++i)
        for (int j = i + 1; j < s->n_angles; ++j)
            count += torsion_of(angles[i], angles[j], &t);
    // The count is kept in 32 bits and checked before it is narrowed, because the terms and the
    // set are indexed with int16.
    if (count > INT16_MAX) {
        ff_message("TOO MANY TORSIONS: %ld, AT MOST %d\n", long(count), INT16_MAX);
        return 0;
    }
    s->n_torsions = int16_t(count);
    if (s->n_torsions > 0) {
        s->torsions = host_new<TorsionTerm>(s->n_torsions);
        TorsionTerm* torsions = far_array(s->torsions, uint32_t(s->n_torsions));
        if (!torsions)
            return 0;
        int e = 0;
        for (int i = 0; i < s->n_angles; ++i)
            for (int j = i + 1; j < s->n_angles; ++j)
                if (torsion_of(angles[i], angles[j], &t))
                    torsions[e++] = t;
    }
    UtlSet* done = UTL_SET_CREATE(s->n_torsions);
    if (!done)
        return 0;
    FILE* file = ff_table_open("MINTOR.TAB");
    if (!file) {
        UTL_SET_FREE(done);
        return 0;
    }
    ff_clear_pending("*** ERROR IN TORSION ANGLE SETUP ***\n");
    apply_torsion_table(file, s, done);
    fclose(file);
    UTL_SET_FREE(done);
    return 1;
}

// Needs the neighbour table and the type maps of the earlier stages. Centres are first marked in a
// set and counted, then listed in atom order, and the same set then tracks which still lack a
// value.
int16_t ff_setup_oop(ForceFieldData* s, const FfNeighbours* nb)
{
    int16_t n_geom = pc_comm->n_geom_types;
    const GeomDescriptor* geom = far_array(pc_comm->geom_table, uint32_t(n_geom));
    int16_t g1 = PC_GTAB_SYMBOL_TO_TYPE(n_geom, geom, "TG");
    int16_t g2 = PC_GTAB_SYMBOL_TO_TYPE(n_geom, geom, "TG2");
    const int16_t* type = far_array(s->atom_type, uint32_t(s->n_atoms));
    const int16_t* type_atype = far_array(s->type_atype, uint32_t(s->n_types));
    UtlSet* centres = UTL_SET_CREATE(s->n_atoms);
    if (!centres || !type || !type_atype) {
        UTL_SET_FREE(centres);
        return 0;
    }
    s->n_oops = 0;
    for (int16_t i = 0; i < s->n_atoms; ++i) {
        // The atom's force-field type leads back to its workspace atom type, whose record holds
        // the geometry.
        AtomTypeRecord* t = find_atype(type_atype[type[i]]);
        int16_t g = t ? t->geom_type : int16_t(0);
        // The test g > 0 keeps out atoms without a type record, whose g is 0, even if a geometry
        // lookup also gave 0. Exactly three partners are required because a term has three outer
        // places.
        if (g > 0 && (g == g1 || g == g2) && nb[i].count == 3) {
            UTL_SET_INSERT(centres, i);
            ++s->n_oops;
        }
    }
    // With no centres the table is not opened, so a missing MINOOP.TAB does not fail the stage.
    // The zero is still recorded, as for the other classes.
    if (s->n_oops == 0) {
        UTL_SET_FREE(centres);
        ff_note_defaults(&FfDefaults::oops, 0);
        return 1;
    }
    s->oops = host_new<OopTerm>(s->n_oops);
    OopTerm* oops = far_array(s->oops, uint32_t(s->n_oops));
    if (!oops) {
        UTL_SET_FREE(centres);
        return 0;
    }
    int e = 0;
    for (int16_t i = 0; i < s->n_atoms; ++i)
        if (UTL_SET_MEMBER(centres, i))
            oops[e++] = OopTerm{nb[i].atom[0], nb[i].atom[1], nb[i].atom[2], i, kFfOopDefault};
    FILE* file = ff_table_open("MINOOP.TAB");
    if (!file) {
        UTL_SET_FREE(centres);
        return 0;
    }
    ff_clear_pending("*** ERROR 1 IN OOP SETUP ***\n");
    apply_oop_table(file, s, centres);
    fclose(file);
    UTL_SET_FREE(centres);
    ff_clear_pending("*** ERROR 2 IN OOP SETUP ***\n");
    return 1;
}
