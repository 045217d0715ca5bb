// Fuzz target: the minimization status file reader and the energy plot, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/view/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size), error;
    view::Status status;
    if (view::status_parse(text, &status, &error))
        (void)view::status_svg(status, "fuzz");
    return 0;
}
