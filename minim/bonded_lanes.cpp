// The angle and torsion class sums a block of lanes at a time.
//
// A block's geometry (everything but the library calls) is computed for all its lanes at
// once, lane by lane with the very operations of the term routine; then each term, in list
// order, takes its library calls and adds its gradient. A lane that is degenerate, or
// whose values are not all finite, is left to the term routine itself, so the guards, the
// math error notices and the bits of every NaN stay as they are. The class sums are the
// bits of the loops over the term routines in list order.
#include <cfloat>
#include <cmath>

#include "minim/energy.h"
#include "minim/lanes.h"
#include "minim/terms.h"

using ffterm::add;
using ffterm::kDegenerate;
using ffterm::kDegPerRad;
using ffterm::kFlatSine;

namespace {

// Angles a block of lanes at a time, in the same way as the torsions: the vectors, their
// sums and the cosine in vector lanes with the very operations of ff_angle_energy, the arc
// cosine and the gradient additions term by term. A lane that is degenerate (either arm's
// square 0.0001 or less, or unordered; the atoms in a line) or whose cosine or gradient
// vectors are not finite, or whose cosine is not a number, is left to ff_angle_energy; so is
// a term whose factor f turns out not finite (its arc cosine, of a cosine clamped to
// [-1, 1], gave no notice, and the term routine gives the same bits again).
struct AngleBlock {
    float c[kLanes];           // the cosine, not yet clamped
    double per_w[kLanes];      // 57.29577951 / w
    float pa[3][kLanes], pb[3][kLanes];  // u p - v and v q - u by axis
    int32_t plain[kLanes];
};

PC_LANES_TARGET
void angle_block(const float* x, const AngleTerm* terms, int count, AngleBlock* out)
{
    float p[3][3][kLanes];  // atoms a, c, b by axis
    for (int l = 0; l < kLanes; l++) {
        const AngleTerm& t = terms[l < count ? l : 0];
        const int atom[3] = {t.a, t.c, t.b};
        for (int m = 0; m < 3; m++)
            for (int k = 0; k < 3; k++)
                p[m][k][l] = x[3 * atom[m] + k];
    }
    for (int l = 0; l < kLanes; l++) {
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

}  // namespace

// The angle class sum in list order, as the loop over ff_angle_energy gives it.
float ff_angle_class(const float* x, float* g, const AngleTerm* terms, int count)
{
    float sum = 0.0f;
    AngleBlock blk;
    for (int i0 = 0; i0 < count; i0 += kLanes) {
        const int lanes = count - i0 < kLanes ? count - i0 : kLanes;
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
            float e = ffterm::angle_energy_factor(term, c, &f);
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

namespace {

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
// |f| = |v n sin(n phi)| / 2 stays finite for |v| up to this (|n| <= 32768).
constexpr float kLargestBarrier = 1.0e30f;

struct TorsionBlock {
    float sinphi[kLanes], cosphi[kLanes];
    // The gradient vectors before the factor f: atom a, b, c, d by axis.
    float ga[3][kLanes], gb[3][kLanes], gc[3][kLanes], gd[3][kLanes];
    int32_t plain[kLanes];  // 1: the lane is done by ff_torsion_energy
};

PC_LANES_TARGET
void torsion_block(const float* x, const TorsionTerm* terms, int count, TorsionBlock* out)
{
    float p[4][3][kLanes];  // atoms a, b, c, d by axis
    float v[kLanes];        // barriers
    for (int l = 0; l < kLanes; l++) {
        const TorsionTerm& t = terms[l < count ? l : 0];
        v[l] = t.v;
        const int atom[4] = {t.a, t.b, t.c, t.d};
        for (int m = 0; m < 4; m++)
            for (int k = 0; k < 3; k++)
                p[m][k][l] = x[3 * atom[m] + k];
    }
    for (int l = 0; l < kLanes; l++) {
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

}  // namespace

// The torsion class sum in list order, as the loop over ff_torsion_energy gives it.
float ff_torsion_class(const float* x, float* g, const TorsionTerm* terms, int count)
{
    float sum = 0.0f;
    TorsionBlock blk;
    for (int i0 = 0; i0 < count; i0 += kLanes) {
        const int lanes = count - i0 < kLanes ? count - i0 : kLanes;
        torsion_block(x, terms + i0, lanes, &blk);
        for (int l = 0; l < lanes; l++) {
            const TorsionTerm* term = terms + i0 + l;
            if (blk.plain[l]) {
                sum = sum + ff_torsion_energy(x, g, term);
                continue;
            }
            float phi = pmath::atan2(blk.sinphi[l], blk.cosphi[l]);
            float e, f;
            ffterm::torsion_energy_factor(term, phi, &e, &f);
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
