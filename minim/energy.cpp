// The bonded terms of the force field (bond, angle, torsion, out-of-plane) and ff_energy,
// which sums the five classes in list order.
//
// Each term reads its atoms' coordinates into local vectors (never casting the coordinate
// array to vector records), works in single precision in the order of its formula, and
// adds its gradient into g. A term whose geometry is degenerate (a zero-length bond, a
// collinear angle, a flat torsion) keeps its energy and adds what gradient is defined.
// The angle and torsion classes are summed a block of lanes at a time (bonded_lanes.cpp),
// the van der Waals class by the pair walk (pair_walk.cpp); both give the bits of these
// routines.
#include "minim/energy.h"

#include <cmath>

#include "minim/lanes.h"
#include "minim/pair_walk.h"
#include "minim/terms.h"
#include "pclib/error/error.h"
#include "pclib/ff/ff.h"
#include "pclib/geom/geom.h"
#include "platform/math/pmath.h"

using ffterm::add;
using ffterm::kDegenerate;
using ffterm::kDegPerRad;
using ffterm::kFlatSine;

namespace {

Vec3 at(const float* x, int i) { return Vec3{x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float comp(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// The vector routines of the library, inline. Where they form a product or a difference
// of floats in double and round it to float, these form it in float: the results agree,
// since a double holds more than twice a float's digits, so rounding to double first and
// then to float gives the float result of the one operation. The dot product's sum and
// the length's sum are formed in double, as theirs are.
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3& v)
{
    return std::sqrt((double(v.y) * v.y + double(v.z) * v.z) + double(v.x) * v.x);
}
double cross_len(const Vec3& a, const Vec3& b, Vec3* out)  // UTL_GEOM_VCROSS
{
    *out = cross(a, b);
    return length(*out);
}
double dot(const Vec3& a, const Vec3& b)  // UTL_GEOM_VDOT
{
    float px = a.x * b.x, py = a.y * b.y, pz = a.z * b.z;
    float sum = (double(px) + py) + pz;
    return sum;
}

double sum_sq(const Vec3& v) { return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z; }

// Normalises v in place as UTL_GEOM_VNORM does. A zero vector stays zero; it would be
// recorded as ZERO_LENGTH_VECTOR, and since the caller goes on with the zero result, the
// record is cleared again.
float normalise(Vec3* v)
{
    float len = length(*v);
    if (len > 0.0f) {
        v->x = v->x / len;
        v->y = v->y / len;
        v->z = v->z / len;
        return len;
    }
    float zero = UTL_GEOM_VNORM(v, v);
    UTL_ERROR_CLEAR();
    return zero;
}

}  // namespace

double ff_bond_energy(const float* x, float* g, const BondTerm* term, const BondParam* params)
{
    const BondParam& p = params[term->param];
    Vec3 d = sub(at(x, term->a), at(x, term->b));
    float r = float(std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z));  // never negative
    float delta = r - p.r0;
    float f = p.k * delta;
    float e = 0.5f * f * delta;
    if (r > 0.0f) {  // a bond of zero length has no direction: energy only
        f = f / r;
        for (int k = 0; k < 3; k++) {
            add(g, term->a, k, f * comp(d, k));
            add(g, term->b, k, f * -comp(d, k));
        }
    }
    return e;
}

double ff_angle_energy(const float* x, float* g, const AngleTerm* term)
{
    // Outer atoms a and b, centre c (the record's field names).
    Vec3 xa = at(x, term->a), xc = at(x, term->c), xb = at(x, term->b);
    Vec3 u = sub(xc, xa), v = sub(xb, xc);
    double uu = sum_sq(u), vv = sum_sq(v);
    if (uu <= kDegenerate || vv <= kDegenerate)
        return 0.0;
    Vec3 n;
    float uv = dot(u, v);
    float w = cross_len(u, v, &n);
    float c = -uv / (pmath::sqrt(uu) * pmath::sqrt(vv));
    if (c > 1.0f)
        c = 1.0f;
    if (c < -1.0f)
        c = -1.0f;
    float f;
    float e = ffterm::angle_energy_factor(term->theta0, term->k, c, &f);
    if (w <= kDegenerate)  // three atoms in a line: no direction to bend in
        return e;
    f = (kDegPerRad / w) * f;
    float p = uv / uu;
    float q = uv / vv;
    for (int k = 0; k < 3; k++) {
        float fa = (comp(u, k) * p - comp(v, k)) * f;
        float fb = (comp(v, k) * q - comp(u, k)) * -f;
        add(g, term->a, k, fa);
        add(g, term->b, k, fb);
        add(g, term->c, k, -(fa + fb));
    }
    return e;
}

double ff_torsion_energy(const float* x, float* g, const TorsionTerm* term)
{
    Vec3 xa = at(x, term->a), xb = at(x, term->b), xc = at(x, term->c), xd = at(x, term->d);
    Vec3 F = sub(xb, xa), G = sub(xc, xb), H = sub(xd, xc);
    Vec3 A, B, Q;
    float la = cross_len(F, G, &A);
    float lb = cross_len(G, H, &B);
    float l = la * lb;
    if (l <= kDegenerate)
        return 0.0;
    float lg = pmath::sqrt(dot(G, G));
    float cosphi = dot(A, B) / l;
    Q = cross(A, B);
    float sinphi = dot(Q, G) / (l * lg);
    normalise(&A);
    normalise(&B);
    // A flat torsion (sin phi near 0) takes 1 as divisor: the intended guard.
    float s = (sinphi > kFlatSine || sinphi < -kFlatSine) ? sinphi : 1.0f;
    Vec3 DA, DB;
    for (int k = 0; k < 3; k++) {
        float ak = comp(A, k), bk = comp(B, k);
        float da = (bk - ak * cosphi) / (s * la);
        float db = (ak - bk * cosphi) / (s * lb);
        (k == 0 ? DA.x : k == 1 ? DA.y : DA.z) = da;
        (k == 0 ? DB.x : k == 1 ? DB.y : DB.z) = db;
    }
    Vec3 P = sub(xc, xa);  // F + G
    Vec3 t1 = cross(G, DA), t2 = cross(G, DB), t3 = cross(DA, P), t4 = cross(H, DB);
    float e, f;
    ffterm::torsion_energy_factor(term, cosphi, sinphi, &e, &f);
    for (int k = 0; k < 3; k++) {
        float a1 = comp(t1, k), a2 = comp(t2, k), a3 = comp(t3, k), a4 = comp(t4, k);
        add(g, term->a, k, a1 * f);
        add(g, term->b, k, (a3 + a4) * f);
        add(g, term->c, k, -(a1 + a2 + a3 + a4) * f);
        add(g, term->d, k, a2 * f);
    }
    return e;
}

double ff_oop_energy(const float* x, float* g, const OopTerm* term)
{
    Vec3 p1 = at(x, term->n1);
    Vec3 u = sub(at(x, term->n2), p1), v = sub(at(x, term->n3), p1), w = sub(at(x, term->centre), p1);
    if (sum_sq(u) <= kDegenerate || sum_sq(v) <= kDegenerate)
        return 0.0;
    Vec3 N;
    float ln = cross_len(u, v, &N);
    if (ln <= kDegenerate)
        return 0.0;
    Vec3 nh{N.x / ln, N.y / ln, N.z / ln};
    float h = dot(nh, w);
    float f = term->k * h;
    float e = 0.5f * h * f;
    float ln2 = ln * ln;
    const float uc[3] = {u.x, u.y, u.z}, vc[3] = {v.x, v.y, v.z};
    for (int m = 0; m < 3; m++) {
        int i0 = m, i1 = (m + 1) % 3, i2 = (m + 2) % 3;
        Vec3 e_m{m == 0 ? 1.0f : 0.0f, m == 1 ? 1.0f : 0.0f, m == 2 ? 1.0f : 0.0f};
        Vec3 y2 = cross(e_m, v), y3 = cross(u, e_m);
        float n2 = uc[i0] * vc[i1] - uc[i1] * vc[i0];  // N on axis i2
        float n1 = uc[i2] * vc[i0] - uc[i0] * vc[i2];  // N on axis i1
        float s2 = n2 * vc[i1] - n1 * vc[i2];
        float s3 = n1 * uc[i2] - n2 * uc[i1];
        Vec3 d2, d3;
        d2.x = y2.x / ln - nh.x * s2 / ln2;
        d2.y = y2.y / ln - nh.y * s2 / ln2;
        d2.z = y2.z / ln - nh.z * s2 / ln2;
        d3.x = y3.x / ln - nh.x * s3 / ln2;
        d3.y = y3.y / ln - nh.y * s3 / ln2;
        d3.z = y3.z / ln - nh.z * s3 / ln2;
        float a2 = dot(d2, w);
        float a3 = dot(d3, w);
        float nm = comp(nh, m);
        add(g, term->n1, m, -((nm + a2 + a3) * f));
        add(g, term->n2, m, a2 * f);
        add(g, term->n3, m, a3 * f);
        add(g, term->centre, m, nm * f);
    }
    return e;
}

double ff_energy_with(FfWork* work, const float* x, float* g, const ForceFieldData* s)
{
    FfView v;
    if (!ff_view(s, &v)) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "ff_energy");
        return 0.0;
    }
    for (int i = 0; i < 3 * v.n; i++)
        g[i] = 0.0f;
    double total = 0.0;
    float sum = 0.0f;
    for (int i = 0; i < s->n_bonds; i++)
        sum = sum + ff_bond_energy(x, g, &v.bonds[i], v.bond_params);
    v.term_energy[0] = sum;
    total = total + sum;
    sum = ff_angle_class(x, g, v.angles, s->n_angles);
    v.term_energy[1] = sum;
    total = total + sum;
    sum = ff_torsion_class(x, g, v.torsions, s->n_torsions);
    v.term_energy[2] = sum;
    total = total + sum;
    sum = 0.0f;
    for (int i = 0; i < s->n_oops; i++)
        sum = sum + ff_oop_energy(x, g, &v.oops[i]);
    v.term_energy[3] = sum;
    total = total + sum;
    sum = ff_vdw_sum(work, x, g, v);
    v.term_energy[4] = sum;
    return total + sum;
}

double ff_energy(const float* x, float* g, void* data)
{
    FfWork work;
    return ff_energy_with(&work, x, g, static_cast<const ForceFieldData*>(data));
}

double ff_run_energy(const float* x, float* g, void* run)
{
    FfRun* r = static_cast<FfRun*>(run);
    return ff_energy_with(&r->work, x, g, r->s);
}
