// The fuzz input of the minimization status file reader and the energy plot: any bytes
// are read, and what reads is plotted; only a crash or undefined behaviour is a finding
// (the tests check the plot's XML too, in tests/plot).
#include <string>

#include "fuzz/inputs.h"
#include "platform/view/view.h"

int fuzz_status_input(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size), error;
    view::Status status;
    if (view::status_parse(text, &status, &error))
        (void)view::status_svg(status, "fuzz");
    return 0;
}
