// The vector blocks of the bonded terms (bonded_blocks.h): the geometry, the trigonometry
// and the energy of a block of angles or torsions, lane by lane, for the compiler to put
// into vector registers (built with -fno-trapping-math, so that both sides of a choice
// may be computed; no value changes).
#include "minim/bonded_blocks.h"

#include <cfloat>
#include <cmath>

#include "minim/terms.h"

using ffterm::kDegenerate;
using ffterm::kDegPerRad;
using ffterm::kFlatSine;

namespace {

// The first W lanes of a block (W = kLanes, or 8 or 4 for a last block that fits): each
// lane is computed alone, so a narrower block gives the same bits in fewer registers.
template <int W>
__attribute__((always_inline)) inline void angle_lanes_of(const float* x, const AngleTerm* terms,
                                                          int count, AngleBlock* out)
{
    float p[3][3][W];  // atoms a, c, b by axis
    float theta0[W], k_theta[W];
    int32_t at[3][W];  // 3 times atoms a, c, b
    for (int l = 0; l < W; l++) {
        const AngleTerm& t = terms[l < count ? l : 0];
        theta0[l] = t.theta0;
        k_theta[l] = t.k;
        at[0][l] = 3 * t.a, at[1][l] = 3 * t.c, at[2][l] = 3 * t.b;
    }
    // Axis by axis over the lanes, so that the loads may be gathers.
    for (int m = 0; m < 3; m++)
        for (int k = 0; k < 3; k++)
            for (int l = 0; l < W; l++)
                p[m][k][l] = x[at[m][l] + k];
    for (int l = 0; l < W; l++) {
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
        c = c > 1.0f ? 1.0f : c;
        c = c < -1.0f ? -1.0f : c;
        float f;
        float e = ffterm::angle_energy_factor(theta0[l], k_theta[l], c, &f);
        f = (kDegPerRad / w) * f;
        fast &= int32_t(std::fabs(f) <= FLT_MAX);
        out->pa[0][l] = ax, out->pa[1][l] = ay, out->pa[2][l] = az;
        out->pb[0][l] = bx, out->pb[1][l] = by, out->pb[2][l] = bz;
        out->e[l] = e;
        out->f[l] = f;
        out->plain[l] = 1 - fast;
    }
}


template <int W>
__attribute__((always_inline)) inline void torsion_lanes_of(const float* x, const TorsionTerm* terms,
                                                            int count, TorsionBlock* out)
{
    float p[4][3][W];  // atoms a, b, c, d by axis
    float v[W];        // barriers
    int32_t n[W];      // periodicities
    int32_t at[4][W];  // 3 times atoms a, b, c, d
    for (int l = 0; l < W; l++) {
        const TorsionTerm& t = terms[l < count ? l : 0];
        v[l] = t.v;
        n[l] = t.n;
        at[0][l] = 3 * t.a, at[1][l] = 3 * t.b, at[2][l] = 3 * t.c, at[3][l] = 3 * t.d;
    }
    for (int m = 0; m < 4; m++)
        for (int k = 0; k < 3; k++)
            for (int l = 0; l < W; l++)
                p[m][k][l] = x[at[m][l] + k];
    for (int l = 0; l < W; l++) {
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
        // cos n phi and sin n phi as ffterm::torsion_energy_factor turns to them, every
        // lane turned kLanePeriods times and each taking its own turn.
        double c1 = cosphi, s1 = sinphi;
        double r = std::sqrt(c1 * c1 + s1 * s1);
        c1 = c1 / r;
        s1 = s1 / r;
        const int32_t m = n[l] < 0 ? -n[l] : n[l];
        out->plain[l] |= int32_t(m > kLanePeriods);
        double c = 1.0, sn = 0.0, cm = 1.0, sm = 0.0;
        for (int k = 1; k <= kLanePeriods; k++) {
            ffterm::rotate(&c, &sn, c1, s1);
            cm = k == m ? c : cm;
            sm = k == m ? sn : sm;
        }
        ffterm::torsion_finish(n[l], v[l], cm, sm, &out->e[l], &out->f[l]);
    }
}

PC_LANES_TARGET
void angle_lanes(const float* x, const AngleTerm* terms, int count, AngleBlock* out)
{
    if (count <= 4)
        angle_lanes_of<4>(x, terms, count, out);
    else if (count <= 8)
        angle_lanes_of<8>(x, terms, count, out);
    else
        angle_lanes_of<kLanes>(x, terms, count, out);
}

PC_LANES_TARGET
void torsion_lanes(const float* x, const TorsionTerm* terms, int count, TorsionBlock* out)
{
    if (count <= 4)
        torsion_lanes_of<4>(x, terms, count, out);
    else if (count <= 8)
        torsion_lanes_of<8>(x, terms, count, out);
    else
        torsion_lanes_of<kLanes>(x, terms, count, out);
}

}  // namespace

// The variants are chosen inside this file, where they are defined (a dispatch across
// files is not safe with every compiler).
void angle_block(const float* x, const AngleTerm* terms, int count, AngleBlock* out)
{
    angle_lanes(x, terms, count, out);
}

void torsion_block(const float* x, const TorsionTerm* terms, int count, TorsionBlock* out)
{
    torsion_lanes(x, terms, count, out);
}
