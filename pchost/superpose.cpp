// The best rigid superposition of paired points (superpose.h): the centred pairs' 3x3
// correlation S gives the symmetric 4x4 matrix N whose largest eigenvalue L makes the
// least sum of squared distances: sum |a|^2 + sum |b|^2 - 2 L. The eigenvalues come from
// Jacobi rotations of N, which converge quadratically and never leave the symmetric form.
#include "pchost/superpose.h"

#include <algorithm>
#include <cmath>

namespace pchost {

namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

// The largest eigenvalue of a symmetric 4x4 matrix.
double largest_eigenvalue(Mat4 m)
{
    for (int sweep = 0; sweep < 64; ++sweep) {
        double off = 0.0, scale = 0.0;
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < 4; ++q)
                (p == q ? scale : off) += m[p][q] * m[p][q];
        if (off <= 1e-30 * std::max(scale, 1e-300))
            break;
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 4; ++q) {
                if (m[p][q] == 0.0)
                    continue;
                double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 4; ++k) {  // columns p and q
                    double kp = m[k][p], kq = m[k][q];
                    m[k][p] = c * kp - s * kq;
                    m[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 4; ++k) {  // rows p and q
                    double pk = m[p][k], qk = m[q][k];
                    m[p][k] = c * pk - s * qk;
                    m[q][k] = s * pk + c * qk;
                }
            }
    }
    return std::max({m[0][0], m[1][1], m[2][2], m[3][3]});
}

Point centroid(const std::vector<Point>& p)
{
    Point c{0.0, 0.0, 0.0};
    for (const Point& v : p)
        for (int k = 0; k < 3; ++k)
            c[k] += v[k];
    for (int k = 0; k < 3; ++k)
        c[k] /= double(p.size());
    return c;
}

}  // namespace

double best_rms(const std::vector<Point>& a, const std::vector<Point>& b)
{
    size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0.0;
    Point ca = centroid(a), cb = centroid(b);
    double s[3][3] = {};
    double sum_sq = 0.0;
    for (size_t i = 0; i < n; ++i) {
        Point u, v;
        for (int k = 0; k < 3; ++k) {
            u[k] = a[i][k] - ca[k];
            v[k] = b[i][k] - cb[k];
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s[r][c] += v[r] * u[c];
        for (int k = 0; k < 3; ++k)
            sum_sq += u[k] * u[k] + v[k] * v[k];
    }
    const double xx = s[0][0], xy = s[0][1], xz = s[0][2], yx = s[1][0], yy = s[1][1],
                 yz = s[1][2], zx = s[2][0], zy = s[2][1], zz = s[2][2];
    Mat4 m = {{{xx + yy + zz, yz - zy, zx - xz, xy - yx},
               {yz - zy, xx - yy - zz, xy + yx, zx + xz},
               {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
               {xy - yx, zx + xz, yz + zy, -xx - yy + zz}}};
    double e = (sum_sq - 2.0 * largest_eigenvalue(m)) / double(n);
    return std::sqrt(std::max(e, 0.0));
}

double rms_as_is(const std::vector<Point>& a, const std::vector<Point>& b)
{
    size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            sum += (a[i][k] - b[i][k]) * (a[i][k] - b[i][k]);
    return std::sqrt(sum / double(n));
}

}  // namespace pchost
