// The minimisation driver: conjugate gradients of the Fletcher-Reeves kind with a line
// search that extrapolates by doubling and interpolates with cubics.
//
// It knows nothing of molecules: it minimises func over n single-precision variables,
// calling report at each inner iteration (and once at the end) so the caller can show
// progress and stop the run. Work arrays come from host memory.
#pragma once

#include <cstdint>

// The function: value at x, gradient written into g.
using FumicogFunc = double (*)(const float* x, float* g, void* data);
// The report: 0 asks the driver to stop.
using FumicogReport = int16_t (*)(int16_t n, const float* x, void* data, double f,
                                  const float* g, double gg, int16_t iter, int16_t k);

// Sum of a[i] * b[i], i = 0 .. n-1, in single precision and index order.
double fumicog_dot(int16_t n, const float* a, const float* b);

// Iterations done (an outer iteration counts min(n, 5)), or limit + 1 after a failure,
// which adds "KOR_MATH_FUMICOG (status)" to the error trace.
int16_t KOR_MATH_FUMICOG(int16_t n, float* x, float* g, double est, FumicogFunc func,
                         void* data, FumicogReport report, double eps, int16_t limit,
                         float* fret);

// Most cubic interpolations of one line search. A cubic built from an inconsistent slope
// can put its trial point back on an end of the interval without shrinking it; the search
// then accepts the last point after this many rounds.
constexpr int kFumicogMaxInterpolations = 100;
