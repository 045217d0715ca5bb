// Math functions that notify the program of their errors.
//
// Each wrapper checks its argument before calling the standard function: a NaN, an
// argument outside the function's domain, or (sine and cosine) an argument so large
// that no significant digit of the result remains is handed to the registered handler
// with the kind, the routine's name, the (first) argument and the value returned, 0.
#include "platform/math/pmath.h"

#include <cmath>
#include <math.h>  // sincos, an extension of the C library

namespace pmath {
namespace {

Handler g_handler = nullptr;

// From about 1e15 on, neighbouring doubles lie a sizeable part of a radian apart (a
// whole period near 2^52 pi): the phase is lost, no significant digit of the result.
constexpr double kTrigLimit = 1e15;

double fail(int kind, const char* name, double arg, double ret)
{
    if (g_handler)
        g_handler(kind, name, arg, ret);
    return ret;
}

}  // namespace

Handler set_handler(Handler h)
{
    Handler old = g_handler;
    g_handler = h;
    return old;
}

double sqrt(double x)
{
    if (std::isnan(x) || x < 0.0)
        return fail(kDomain, "sqrt", x, 0.0);
    return std::sqrt(x);
}

double acos(double x)
{
    if (std::isnan(x) || x < -1.0 || x > 1.0)
        return fail(kDomain, "acos", x, 0.0);
    return std::acos(x);
}

double atan2(double y, double x)
{
    if (std::isnan(y) || std::isnan(x) || (y == 0.0 && x == 0.0))
        return fail(kDomain, "atan2", y, 0.0);
    return std::atan2(y, x);
}

double sin(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return fail(kDomain, "sin", x, 0.0);
    if (std::fabs(x) >= kTrigLimit)
        return fail(kTotalLoss, "sin", x, 0.0);
    return std::sin(x);
}

double cos(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return fail(kDomain, "cos", x, 0.0);
    if (std::fabs(x) >= kTrigLimit)
        return fail(kTotalLoss, "cos", x, 0.0);
    return std::cos(x);
}

void sincos(double x, double* s, double* c)
{
    if (std::isnan(x) || std::isinf(x) || std::fabs(x) >= kTrigLimit) {
        *c = cos(x);
        *s = sin(x);
        return;
    }
    ::sincos(x, s, c);  // the C library's: the same bits as its sin and cos
}

}  // namespace pmath
