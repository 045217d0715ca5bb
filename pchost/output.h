// Shared by the pchost commands that write a file the user named (view, plot, export):
// the file is written whole or not at all.
#pragma once

#include <string>

namespace pchost {

// Writes text to path through a temporary file beside it (PATH.tmp-XXXXXX, mode 0644) that
// is renamed over it, so a failed write never leaves half a file: 0, or the errno of the
// step that failed (the temporary file is then removed).
int write_whole_file(const std::string& path, const std::string& text);

// Writes text to path ("-" = standard output) with write_whole_file. False after printing
// "pchost: COMMAND: cannot write PATH: reason".
bool write_output(const char* command, const std::string& path, const std::string& text);

}  // namespace pchost
