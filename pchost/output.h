// Shared by pchost view and plot: writing a drawing to the file the user named.
#pragma once

#include <string>

namespace pchost {

// Writes text to path ("-" = standard output) through a temporary file beside it that is
// renamed over it, so a failed write never leaves half a drawing. False after printing
// "pchost: COMMAND: cannot write PATH: reason".
bool write_output(const char* command, const std::string& path, const std::string& text);

}  // namespace pchost
