// The math error report of the force-field programs: a math routine that meets a domain,
// singularity or range error hands its kind, name, argument and return value to the
// program, which shows one line.
#include <cstdio>

#include "pclib/ff/ff.h"
#include "pclib/error/error.h"
#include "pclib/util/util.h"
#include "platform/math/pmath.h"

namespace {

const char* const kFormats[] = {
    "** Error <Argument Domain> %s %.8f -> %.8f",
    "** Error <Argument Singularity> %s %.8f -> %.8f",
    "** Error <Overflow range> %s %.8f -> %.8f",
    "** Error <Underflow range> %s %.8f -> %.8f",
    "** Error <Total loss of significance> %s %.8f -> %.8f",
    "** Error <Partial loss of significance> %s %.8f -> %.8f",
};

void report(int kind, const char* name, double arg, double retval)
{
    const char* format =
        (kind >= 1 && kind <= 6) ? kFormats[kind - 1] : "** Error: %s %.8f -> %.8f";
    char text[kLineChars + 1];
    snprintf(text, sizeof text, format, name ? name : "", arg, retval);
    UTL_MSG_SHOW(text);
}

}  // namespace

void ff_math_report_register() { pmath::set_handler(report); }
