// Math functions that notify the program of domain, singularity and range errors.
//
// Each wrapper checks its argument and result; on an error it calls the handler the
// program registered with the kind, its own name, the argument and the value it will
// return, then returns that value (0 for the square root of a negative number).
#pragma once

namespace pmath {

enum Kind : int {
    kDomain = 1,
    kSingularity = 2,
    kOverflow = 3,
    kUnderflow = 4,
    kTotalLoss = 5,
    kPartialLoss = 6,
};

using Handler = void (*)(int kind, const char* name, double arg, double retval);
// Registers the handler (nullptr: errors pass silently); returns the previous one.
Handler set_handler(Handler h);

double sqrt(double x);
double acos(double x);
double atan2(double y, double x);
double sin(double x);
double cos(double x);
// Sine and cosine of one argument together, where the library computes both at once with
// the values its sin and cos give; an argument either would report goes to cos and then sin,
// so the handler hears what the two calls in that order would tell it.
void sincos(double x, double* s, double* c);

}  // namespace pmath
