// KOR_MATH_FUMICOG: conjugate gradients with restarts every min(n, 5) directions.
//
// Every stored value is a float; x, g and the work arrays xs (point saved at each outer
// iteration) and s (direction) are float[n]. A failure releases the work arrays, adds its
// status to the trace and gives limit + 1, leaving x at the last point evaluated.
#include "minim/fumicog.h"

#include <cstdio>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "platform/math/pmath.h"

namespace {

enum Status : int { kNoSaved = 5, kNoDirection = 10, kFuncFailed = 15, kInterpFailed = 20 };

float abs_of(float v) { return v < 0.0f ? -v : v; }

}  // namespace

double fumicog_dot(int16_t n, const float* a, const float* b)
{
    float sum = 0.0f;
    for (int i = 0; i < n; i++)
        sum = sum + a[i] * b[i];
    return sum;
}

int16_t KOR_MATH_FUMICOG(int16_t n, float* x, float* g, double est, FumicogFunc func,
                         void* data, FumicogReport report, double eps, int16_t limit,
                         float* fret)
{
    int status = 0;
    float* xs = nullptr;
    float* s = nullptr;
    Far<float> xs_block = host_new<float>(n);
    Far<float> s_block{0};
    float eps2 = eps * eps;
    float f, fprev, fa, fb, ga, gb, gs, gg, gg_old, ss, lambda, alpha, t, r, z, w;
    int iter = 0, k = 0, m;

    xs = far_array(xs_block, uint32_t(n));
    if (!xs) {
        status = kNoSaved;
        goto failed;
    }
    s_block = host_new<float>(n);
    s = far_array(s_block, uint32_t(n));
    if (!s) {
        status = kNoDirection;
        goto failed;
    }
    f = func(x, g, data);
    if (UTL_ERROR_PENDING()) {
        status = kFuncFailed;
        goto failed;
    }
    fprev = f + eps + 1.0;
    m = n <= 5 ? n : 5;
    gg_old = fumicog_dot(n, g, g);
    gg = gg_old;

    for (;;) {
        k = 0;
        if (iter >= limit || fprev - f <= eps)
            break;
        fprev = f;
        for (int i = 0; i < n; i++)
            xs[i] = x[i];
        if (f < est)
            est = f - eps;
        bool finished = false;
        for (k = 0; k < m; k++) {
            gg = fumicog_dot(n, g, g);
            if (gg < eps2 || iter + k >= limit || !report(n, x, data, f, g, gg, int16_t(iter), int16_t(k))) {
                finished = true;
                break;
            }
            if (k == 0) {
                for (int i = 0; i < n; i++)
                    s[i] = -g[i];
            } else {
                float beta = gg / gg_old;
                for (int i = 0; i < n; i++)
                    s[i] = beta * s[i] - g[i];
            }
            fa = f;
            gs = fumicog_dot(n, g, s);
            ss = fumicog_dot(n, s, s);
            if (gs < 0.0f) {
                // First step: to the estimated lowest value, unless that is no step or
                // longer than 1; then a step of length 1 along s.
                float lambda0 = 2.0 * (est - f) / gs;
                if (lambda0 > 0.0f && lambda0 * lambda0 * ss < 1.0f)
                    lambda = lambda0;
                else
                    lambda = 1.0 / pmath::sqrt(ss);
                t = 0.0f;
                // Extrapolation: double the distance while the function still descends.
                for (;;) {
                    fa = f;
                    ga = gs;
                    for (int i = 0; i < n; i++)
                        x[i] = x[i] + lambda * s[i];
                    f = func(x, g, data);
                    if (UTL_ERROR_PENDING()) {
                        status = kFuncFailed;
                        goto failed;
                    }
                    fb = f;
                    gb = fumicog_dot(n, g, s);
                    if (!(gb < 0.0f && fb < fa))
                        break;
                    t = t + lambda;
                    lambda = t;
                }
                // Interpolation: the cubic's minimum, alpha back from the far end b.
                r = 0.0f;
                for (int round = 1;; round++) {
                    z = 3.0f * (fa - fb) / lambda + ga + gb;
                    w = pmath::sqrt(z * z - ga * gb);
                    alpha = lambda * (gb + w - z) / (gb - ga + 2.0f * w);
                    float step = r - alpha;
                    for (int i = 0; i < n; i++)
                        x[i] = x[i] + step * s[i];
                    f = func(x, g, data);
                    if (UTL_ERROR_PENDING()) {
                        status = kInterpFailed;
                        goto failed;
                    }
                    if (f - fa <= eps && f - fb <= eps)
                        break;
                    gs = fumicog_dot(n, g, s);
                    if (gs < 0.0f) {
                        fa = f;
                        ga = gs;
                        lambda = alpha;
                        r = alpha;
                    } else {
                        fb = f;
                        gb = gs;
                        lambda = lambda - alpha;
                        r = 0.0f;
                    }
                    if (!(abs_of(alpha) > eps2 && abs_of(lambda) > eps2))
                        break;
                    if (round >= kFumicogMaxInterpolations)
                        break;
                }
            }
            gg_old = gg;
        }
        if (finished)
            break;
        iter = iter + m;
    }

    if (fprev < f) {  // the last outer iteration made things worse: back to its start
        for (int i = 0; i < n; i++)
            x[i] = xs[i];
        f = func(x, g, data);
    }
    *fret = f;
    host_delete(s_block);
    host_delete(xs_block);
    // The gradient measure of the point returned, not of the last iteration's start.
    gg = fumicog_dot(n, g, g);
    report(n, x, data, f, g, gg, int16_t(iter), int16_t(k));
    return int16_t(iter);

failed:
    host_delete(s_block);
    host_delete(xs_block);
    char text[40];
    snprintf(text, sizeof text, "KOR_MATH_FUMICOG (%d)", status);
    UTL_ERROR_ADD_TRACE(text);
    return int16_t(limit + 1);
}
