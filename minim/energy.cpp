// Bonded terms of the force field (bond, angle, torsion, out-of-plane) and ff_energy.
//
// Each term reads its atoms' coordinates into local vectors (never casting the coordinate
// array to vector records), works in single precision in the order of its formula, and
// adds its gradient into g. A term whose geometry is degenerate (a zero-length bond, a
// collinear angle, a flat torsion) keeps its energy and adds what gradient is defined.
#include "minim/energy.h"

#include <cfloat>
#include <cmath>

#include "pclib/error/error.h"
#include "pclib/geom/geom.h"
#include "platform/math/pmath.h"

namespace {

constexpr double kDegPerRad = 57.29577951;
constexpr double kDegenerate = 0.0001;  // squared lengths and cross-product lengths
constexpr float kFlatSine = 0.001f;     // smallest |sin phi| used as a divisor

Vec3 at(const float* x, int i) { return Vec3{x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float comp(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// The vector routines of the library, inline, with the very operations they perform
// (products and differences of floats rounded to float, the dot product's sum and the
// length's sum formed in double), so the bits are the same as theirs.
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

void add(float* g, int i, int k, float value) { g[3 * i + k] = g[3 * i + k] + value; }

// An angle's energy and the factor of its gradient before 57.29577951 / w, from the cosine.
inline float angle_energy_factor(const AngleTerm* term, float c, float* factor)
{
    float theta = pmath::acos(c) * kDegPerRad;
    float delta = theta - term->theta0;
    float f = term->k * delta;
    *factor = f;
    return 0.5f * f * delta;
}

// A torsion's energy and the factor of its gradient vectors, from its angle phi.
inline void torsion_energy_factor(const TorsionTerm* term, float phi, float* energy, float* factor)
{
    float e, f;
    int n = term->n;
    double sin_np, cos_np;
    if (n >= 0) {
        float np = float(n) * phi;
        pmath::sincos(np, &sin_np, &cos_np);
        e = (cos_np + 1.0) * term->v * 0.5;
        f = -(term->v * float(n) * float(sin_np) * 0.5f);
    } else {
        float np = float(-n) * phi;
        pmath::sincos(np, &sin_np, &cos_np);
        e = (1.0 - cos_np) * term->v * 0.5;
        f = -(term->v * float(n) * float(sin_np) * 0.5f);
    }
    *energy = e;
    *factor = f;
}

}  // namespace

double ff_bond_energy(const float* x, float* g, const BondTerm* term, const BondParam* params)
{
    const BondParam& p = params[term->param];
    Vec3 d = sub(at(x, term->a), at(x, term->b));
    float r = float(pmath::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z));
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
    float e = angle_energy_factor(term, c, &f);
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
    float phi = pmath::atan2(sinphi, cosphi);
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
    torsion_energy_factor(term, phi, &e, &f);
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

namespace {

// Angles a block of lanes at a time, in the same way as the torsions: the vectors, their
// sums and the cosine in vector lanes with the very operations of ff_angle_energy, the arc
// cosine and the gradient additions term by term. A lane that is degenerate (either arm's
// square 0.0001 or less, or unordered; the atoms in a line) or whose cosine or gradient
// vectors are not finite, or whose cosine is not a number, is left to ff_angle_energy; so is
// a term whose factor f turns out not finite (its arc cosine, of a cosine clamped to
// [-1, 1], gave no notice, and the term routine gives the same bits again).
constexpr int kAngleLanes = 16;

struct AngleBlock {
    float c[kAngleLanes];           // the cosine, not yet clamped
    double per_w[kAngleLanes];      // 57.29577951 / w
    float pa[3][kAngleLanes], pb[3][kAngleLanes];  // u p - v and v q - u by axis
    int32_t plain[kAngleLanes];
};

__attribute__((target_clones("avx512f", "avx2", "default")))
void angle_block(const float* x, const AngleTerm* terms, int count, AngleBlock* out)
{
    float p[3][3][kAngleLanes];  // atoms a, c, b by axis
    for (int l = 0; l < kAngleLanes; l++) {
        const AngleTerm& t = terms[l < count ? l : 0];
        const int atom[3] = {t.a, t.c, t.b};
        for (int m = 0; m < 3; m++)
            for (int k = 0; k < 3; k++)
                p[m][k][l] = x[3 * atom[m] + k];
    }
    for (int l = 0; l < kAngleLanes; l++) {
        float ux = p[1][0][l] - p[0][0][l], uy = p[1][1][l] - p[0][1][l], uz = p[1][2][l] - p[0][2][l];
        float vx = p[2][0][l] - p[1][0][l], vy = p[2][1][l] - p[1][1][l], vz = p[2][2][l] - p[1][2][l];
        double uu = double(ux) * ux + double(uy) * uy + double(uz) * uz;
        double vv = double(vx) * vx + double(vy) * vy + double(vz) * vz;
        float px = ux * vx, py = uy * vy, pz = uz * vz;
        float uv = (double(px) + py) + pz;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        float w = std::sqrt((double(ny) * ny + double(nz) * nz) + double(nx) * nx);
        float c = -uv / (std::sqrt(uu) * std::sqrt(vv));
        float pu = uv / uu;
        float qv = uv / vv;
        float ax = ux * pu - vx, ay = uy * pu - vy, az = uz * pu - vz;
        float bx = vx * qv - ux, by = vy * qv - uy, bz = vz * qv - uz;
        int32_t fast = int32_t(uu > kDegenerate) & int32_t(vv > kDegenerate) & int32_t(w > kDegenerate) &
                       int32_t(c == c) & int32_t(std::fabs(ax) <= FLT_MAX) &
                       int32_t(std::fabs(ay) <= FLT_MAX) & int32_t(std::fabs(az) <= FLT_MAX) &
                       int32_t(std::fabs(bx) <= FLT_MAX) & int32_t(std::fabs(by) <= FLT_MAX) &
                       int32_t(std::fabs(bz) <= FLT_MAX);
        out->pa[0][l] = ax, out->pa[1][l] = ay, out->pa[2][l] = az;
        out->pb[0][l] = bx, out->pb[1][l] = by, out->pb[2][l] = bz;
        out->c[l] = c;
        out->per_w[l] = kDegPerRad / w;
        out->plain[l] = 1 - fast;
    }
}

// The angle class sum in list order, as the loop over ff_angle_energy gives it.
float angle_class(const float* x, float* g, const AngleTerm* terms, int count)
{
    float sum = 0.0f;
    AngleBlock blk;
    for (int i0 = 0; i0 < count; i0 += kAngleLanes) {
        const int lanes = count - i0 < kAngleLanes ? count - i0 : kAngleLanes;
        angle_block(x, terms + i0, lanes, &blk);
        for (int l = 0; l < lanes; l++) {
            const AngleTerm* term = terms + i0 + l;
            if (blk.plain[l]) {
                sum = sum + ff_angle_energy(x, g, term);
                continue;
            }
            float c = blk.c[l];
            if (c > 1.0f)
                c = 1.0f;
            if (c < -1.0f)
                c = -1.0f;
            float f;
            float e = angle_energy_factor(term, c, &f);
            f = blk.per_w[l] * f;
            if (!(std::fabs(f) <= FLT_MAX)) {
                sum = sum + ff_angle_energy(x, g, term);
                continue;
            }
            for (int k = 0; k < 3; k++) {
                float fa = blk.pa[k][l] * f;
                float fb = blk.pb[k][l] * -f;
                add(g, term->a, k, fa);
                add(g, term->b, k, fb);
                add(g, term->c, k, -(fa + fb));
            }
            sum = sum + double(e);
        }
    }
    return sum;
}

// Torsions a block of lanes at a time. The geometry of each torsion (everything but the
// library calls) is computed for the whole block, lane by lane with the very operations
// ff_torsion_energy performs in the same order (products and quotients of floats rounded
// to float, the lengths' sums and roots and the two quotients for cos phi and sin phi in
// double), so the compiler may put the lanes into vector registers without changing a bit.
// Then each torsion, in list order, takes its atan2 and sine and cosine and adds its
// gradient. A lane whose torsion is degenerate or not a number (l <= 0.0001 or unordered,
// or |G|^2 not a number, which the square root would report), or whose results are not
// all finite, is left to ff_torsion_energy itself, so the guards, the math error notices
// and the bits of every NaN stay as they are.
constexpr int kTorsionLanes = 16;
// |f| = |v n sin(n phi)| / 2 stays finite for |v| up to this (|n| <= 32768).
constexpr float kLargestBarrier = 1.0e30f;

struct TorsionBlock {
    float sinphi[kTorsionLanes], cosphi[kTorsionLanes];
    // The gradient vectors before the factor f: atom a, b, c, d by axis.
    float ga[3][kTorsionLanes], gb[3][kTorsionLanes], gc[3][kTorsionLanes], gd[3][kTorsionLanes];
    int32_t plain[kTorsionLanes];  // 1: the lane is done by ff_torsion_energy
};

__attribute__((target_clones("avx512f", "avx2", "default")))
void torsion_block(const float* x, const TorsionTerm* terms, int count, TorsionBlock* out)
{
    float p[4][3][kTorsionLanes];  // atoms a, b, c, d by axis
    float v[kTorsionLanes];        // barriers
    for (int l = 0; l < kTorsionLanes; l++) {
        const TorsionTerm& t = terms[l < count ? l : 0];
        v[l] = t.v;
        const int atom[4] = {t.a, t.b, t.c, t.d};
        for (int m = 0; m < 4; m++)
            for (int k = 0; k < 3; k++)
                p[m][k][l] = x[3 * atom[m] + k];
    }
    for (int l = 0; l < kTorsionLanes; l++) {
        float Fx = p[1][0][l] - p[0][0][l], Fy = p[1][1][l] - p[0][1][l], Fz = p[1][2][l] - p[0][2][l];
        float Gx = p[2][0][l] - p[1][0][l], Gy = p[2][1][l] - p[1][1][l], Gz = p[2][2][l] - p[1][2][l];
        float Hx = p[3][0][l] - p[2][0][l], Hy = p[3][1][l] - p[2][1][l], Hz = p[3][2][l] - p[2][2][l];
        float Ax = Fy * Gz - Fz * Gy, Ay = Fz * Gx - Fx * Gz, Az = Fx * Gy - Fy * Gx;
        float Bx = Gy * Hz - Gz * Hy, By = Gz * Hx - Gx * Hz, Bz = Gx * Hy - Gy * Hx;
        float la = std::sqrt((double(Ay) * Ay + double(Az) * Az) + double(Ax) * Ax);
        float lb = std::sqrt((double(By) * By + double(Bz) * Bz) + double(Bx) * Bx);
        float lab = la * lb;
        float gx = Gx * Gx, gy = Gy * Gy, gz = Gz * Gz;
        float gg = (double(gx) + gy) + gz;
        float lg = std::sqrt(double(gg));
        float abx = Ax * Bx, aby = Ay * By, abz = Az * Bz;
        float ab = (double(abx) + aby) + abz;
        float cosphi = double(ab) / lab;
        float Qx = Ay * Bz - Az * By, Qy = Az * Bx - Ax * Bz, Qz = Ax * By - Ay * Bx;
        float qx = Qx * Gx, qy = Qy * Gy, qz = Qz * Gz;
        float qg = (double(qx) + qy) + qz;
        float sinphi = double(qg) / (lab * lg);
        // Bitwise rather than short-circuit tests, so the loop has no branch to vectorise.
        out->plain[l] = 1 - (int32_t(lab > kDegenerate) & int32_t(la > 0.0f) & int32_t(lb > 0.0f) &
                             int32_t(gg == gg));
        Ax = Ax / la, Ay = Ay / la, Az = Az / la;
        Bx = Bx / lb, By = By / lb, Bz = Bz / lb;
        const bool steep = int32_t(sinphi > kFlatSine) | int32_t(sinphi < -kFlatSine);
        float s = steep ? sinphi : 1.0f;
        float sa = s * la, sb = s * lb;
        float DAx = (Bx - Ax * cosphi) / sa, DAy = (By - Ay * cosphi) / sa, DAz = (Bz - Az * cosphi) / sa;
        float DBx = (Ax - Bx * cosphi) / sb, DBy = (Ay - By * cosphi) / sb, DBz = (Az - Bz * cosphi) / sb;
        float Px = p[2][0][l] - p[0][0][l], Py = p[2][1][l] - p[0][1][l], Pz = p[2][2][l] - p[0][2][l];
        float t1[3] = {Gy * DAz - Gz * DAy, Gz * DAx - Gx * DAz, Gx * DAy - Gy * DAx};
        float t2[3] = {Gy * DBz - Gz * DBy, Gz * DBx - Gx * DBz, Gx * DBy - Gy * DBx};
        float t3[3] = {DAy * Pz - DAz * Py, DAz * Px - DAx * Pz, DAx * Py - DAy * Px};
        float t4[3] = {Hy * DBz - Hz * DBy, Hz * DBx - Hx * DBz, Hx * DBy - Hy * DBx};
        // Only finite vectors, angles and barriers: then f and every product with it are
        // numbers or infinities, never NaN, whose sign the two ways of writing a negated
        // product may set differently.
        int32_t finite = int32_t(std::fabs(sinphi) <= FLT_MAX) & int32_t(std::fabs(cosphi) <= FLT_MAX) &
                         int32_t(std::fabs(v[l]) <= kLargestBarrier);
        for (int k = 0; k < 3; k++) {
            finite &= int32_t(std::fabs(t1[k]) <= FLT_MAX) & int32_t(std::fabs(t2[k]) <= FLT_MAX) &
                      int32_t(std::fabs(t3[k]) <= FLT_MAX) & int32_t(std::fabs(t4[k]) <= FLT_MAX);
        }
        out->plain[l] |= 1 - finite;
        for (int k = 0; k < 3; k++) {
            out->ga[k][l] = t1[k];
            out->gb[k][l] = t3[k] + t4[k];
            out->gc[k][l] = -(t1[k] + t2[k] + t3[k] + t4[k]);
            out->gd[k][l] = t2[k];
        }
        out->sinphi[l] = sinphi;
        out->cosphi[l] = cosphi;
    }
}

// The torsion class sum in list order, as the loop over ff_torsion_energy gives it.
float torsion_class(const float* x, float* g, const TorsionTerm* terms, int count)
{
    float sum = 0.0f;
    TorsionBlock blk;
    for (int i0 = 0; i0 < count; i0 += kTorsionLanes) {
        const int lanes = count - i0 < kTorsionLanes ? count - i0 : kTorsionLanes;
        torsion_block(x, terms + i0, lanes, &blk);
        for (int l = 0; l < lanes; l++) {
            const TorsionTerm* term = terms + i0 + l;
            if (blk.plain[l]) {
                sum = sum + ff_torsion_energy(x, g, term);
                continue;
            }
            float phi = pmath::atan2(blk.sinphi[l], blk.cosphi[l]);
            float e, f;
            torsion_energy_factor(term, phi, &e, &f);
            for (int k = 0; k < 3; k++) {
                add(g, term->a, k, blk.ga[k][l] * f);
                add(g, term->b, k, blk.gb[k][l] * f);
                add(g, term->c, k, blk.gc[k][l] * f);
                add(g, term->d, k, blk.gd[k][l] * f);
            }
            sum = sum + double(e);
        }
    }
    return sum;
}

}  // namespace

double ff_energy(const float* x, float* g, void* data)
{
    const ForceFieldData* s = static_cast<const ForceFieldData*>(data);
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
    sum = 0.0f;
    sum = angle_class(x, g, v.angles, s->n_angles);
    v.term_energy[1] = sum;
    total = total + sum;
    sum = 0.0f;
    sum = torsion_class(x, g, v.torsions, s->n_torsions);
    v.term_energy[2] = sum;
    total = total + sum;
    sum = 0.0f;
    for (int i = 0; i < s->n_oops; i++)
        sum = sum + ff_oop_energy(x, g, &v.oops[i]);
    v.term_energy[3] = sum;
    total = total + sum;
    sum = ff_vdw_sum(x, g, v);
    v.term_energy[4] = sum;
    total = total + sum;
    return total;
}
