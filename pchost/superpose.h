// The best rigid superposition of two point sets in double precision, in closed form: the
// rotation that minimises the root mean square distance of paired points is the
// eigenvector of the largest eigenvalue of a symmetric 4x4 matrix built from the pairs'
// correlation (as a unit quaternion), so no iteration can stop short of it.
#pragma once

#include <array>
#include <vector>

namespace pchost {

using Point = std::array<double, 3>;

// The root mean square distance of the pairs (a[i], b[i]) after the best rigid motion of
// b onto a, equal weights; 0 for fewer than one pair. a and b have the same size.
double best_rms(const std::vector<Point>& a, const std::vector<Point>& b);
// The root mean square distance of the pairs as they stand.
double rms_as_is(const std::vector<Point>& a, const std::vector<Point>& b);

}  // namespace pchost
