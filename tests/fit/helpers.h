// Helpers of the fit tests: molecules from plain points, pair lists, the outputs of a fit
// applied to points, and the optimal rigid superposition in closed form (unit quaternion
// of the largest eigenvalue of the 4x4 key matrix, in double precision), computed here
// independently of the iterative fit under test.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fit/fit.h"
#include "fit/lsfit.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace fittest {

struct P3 {
    double x, y, z;
};

inline P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double dist(P3 a, P3 b)
{
    P3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

using M3 = std::array<double, 9>;  // row-major

inline P3 mul(const M3& m, P3 p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

// The rotation by `degrees` about the axis (x, y, z).
inline M3 rotation(P3 axis, double degrees)
{
    double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    double x = axis.x / n, y = axis.y / n, z = axis.z / n;
    double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0), t = 1 - c;
    return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
            t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
            t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

inline std::vector<P3> moved(const std::vector<P3>& pts, const M3& r, P3 shift)
{
    std::vector<P3> out;
    for (P3 p : pts)
        out.push_back(mul(r, p) + shift);
    return out;
}

// A molecule of C3 atoms at the points (no bonds); its number.
inline int16_t make_molecule(const std::vector<P3>& pts)
{
    int16_t n = PC_MOL_CREATE();
    EXPECT_NE(n, 0);
    int16_t type = PC_ATYPE_ID("C3");
    for (P3 p : pts) {
        float xyz[3] = {float(p.x), float(p.y), float(p.z)};
        EXPECT_NE(PC_APPEND_ATOM(n, type, xyz), 0);
    }
    return n;
}

// The atoms of molecule n as points.
inline std::vector<P3> atoms_of(int16_t n)
{
    std::vector<P3> pts;
    MolHeader* h = PC_MOL_FIND_HDR(n);
    for (int16_t k = 1; h && k <= h->n_atoms; ++k)
        if (AtomRecord* a = PC_FIND_ATOM(n, k))
            pts.push_back({a->x, a->y, a->z});
    return pts;
}

// A pair list in host memory from (main atom, auxiliary atom) pairs.
inline PairBlock* make_pairs(const std::vector<std::pair<int, int>>& pairs)
{
    PairBlock* list = far_ptr(host_new_cleared<PairBlock>(1));
    EXPECT_NE(list, nullptr);
    for (auto [m, a] : pairs) {
        AtomPair p{int16_t(m), int16_t(a), 1.0f};
        EXPECT_EQ(FIT_APPEND_PAIR(list, &p), 1);
    }
    return list;
}

inline std::vector<std::pair<int, int>> same_atoms(int n)
{
    std::vector<std::pair<int, int>> v;
    for (int k = 1; k <= n; ++k)
        v.push_back({k, k});
    return v;
}

// The outputs of LSFIT.
struct FitResult {
    Vec3 aux_centroid{};
    Mat3 r{};
    Vec3 main_centroid{};
    float rms = -1.0f;
    int16_t ok = -1;
};

inline FitResult lsfit(int16_t main, int16_t aux, const PairBlock* pairs)
{
    FitResult f;
    f.ok = LSFIT(main, aux, pairs, &f.aux_centroid, &f.r, &f.main_centroid, &f.rms);
    return f;
}

// new = main centroid + R (old - aux centroid), in double.
inline P3 apply(const FitResult& f, P3 p)
{
    M3 r;
    for (int i = 0; i < 9; ++i)
        r[i] = f.r.m[i];
    P3 d = mul(r, p - P3{f.aux_centroid.x, f.aux_centroid.y, f.aux_centroid.z});
    return d + P3{f.main_centroid.x, f.main_centroid.y, f.main_centroid.z};
}

// The optimal rigid superposition of b onto a (equal weights): centroids, rotation, rms.
struct Optimal {
    P3 ca, cb;
    M3 r;
    double rms;
    P3 apply(P3 p) const { return mul(r, p - cb) + ca; }
};

inline Optimal optimal(const std::vector<P3>& a, const std::vector<P3>& b)
{
    Optimal o{};
    size_t n = a.size();
    for (size_t i = 0; i < n; ++i) {
        o.ca = o.ca + P3{a[i].x / n, a[i].y / n, a[i].z / n};
        o.cb = o.cb + P3{b[i].x / n, b[i].y / n, b[i].z / n};
    }
    double s[3][3] = {};  // s[j][k] = sum b_j a_k over centred points
    for (size_t i = 0; i < n; ++i) {
        P3 p = b[i] - o.cb, q = a[i] - o.ca;
        double bp[3] = {p.x, p.y, p.z}, aq[3] = {q.x, q.y, q.z};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                s[j][k] += bp[j] * aq[k];
    }
    double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1],
           syz = s[1][2], szx = s[2][0], szy = s[2][1], szz = s[2][2];
    double m[4][4] = {
        {sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
        {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
        {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
        {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz},
    };
    // Cyclic Jacobi: v collects the eigenvectors as columns.
    double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q)
                off += m[p][q] * m[p][q];
        if (off < 1e-30)
            break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                if (std::fabs(m[p][q]) < 1e-300)
                    continue;
                double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
                double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                for (int k = 0; k < 4; ++k) {
                    double mkp = m[k][p], mkq = m[k][q];
                    m[k][p] = c * mkp - sn * mkq;
                    m[k][q] = sn * mkp + c * mkq;
                }
                for (int k = 0; k < 4; ++k) {
                    double mpk = m[p][k], mqk = m[q][k];
                    m[p][k] = c * mpk - sn * mqk;
                    m[q][k] = sn * mpk + c * mqk;
                }
                for (int k = 0; k < 4; ++k) {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
    }
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (m[k][k] > m[best][best])
            best = k;
    double q0 = v[0][best], q1 = v[1][best], q2 = v[2][best], q3 = v[3][best];
    o.r = {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2),
           2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1),
           2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3};
    double e = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = dist(o.apply(b[i]), a[i]);
        e += d * d;
    }
    o.rms = std::sqrt(e / n);
    return o;
}

}  // namespace fittest
