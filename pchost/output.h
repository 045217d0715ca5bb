// Shared by the pchost commands that write a file the user named (view, plot, export):
// the file is written whole or not at all.
#pragma once

#include <string>

namespace pchost {

// Writes text to path through a temporary file beside it (PATH.tmp-XXXXXX, mode 0644) that
// is renamed over it, so a failed write never leaves half a file: 0, or the errno of the
// step that failed (the temporary file is then removed).
int write_whole_file(const std::string& path, const std::string& text);

// What an output file would overwrite of a workspace: "the workspace", "the workspace's
// lock file", "a temporary file of the workspace" or "a kept generation of the workspace";
// "" when it is a file of its own. Existing files are compared as files (device and
// inode, so a second name or a link is found too), names not made yet by their place and
// name. Both `ws` and the workspace of the current folder are checked.
std::string output_clash(const std::string& out, const std::string& ws);

// The same for the standard output (a redirection onto the workspace, "" otherwise).
std::string stdout_clash(const std::string& ws);

// True when a command may write its output to path ("-": the standard output): it is no
// file of the workspace `ws` nor of the current folder's (output_clash). False after
// "pchost: COMMAND: PATH is the workspace; the output needs a file of its own".
bool output_allowed(const char* command, const std::string& path, const std::string& ws);

// Writes text to path ("-" = standard output) with write_whole_file. False after printing
// "pchost: COMMAND: cannot write PATH: reason".
bool write_output(const char* command, const std::string& path, const std::string& text);

// Flushes the standard output at the end of a command that printed a listing; false after
// "pchost: COMMAND: cannot write the standard output: reason" when any of it was not
// written (a full disk, a closed pipe).
bool finish_stdout(const char* command);

}  // namespace pchost
