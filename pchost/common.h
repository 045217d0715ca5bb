// Helpers shared by the pchost commands: where pchost and its data lie, messages and
// the library's error trace as one line (their options: options.h).
#pragma once

#include <cstdint>
#include <string>

namespace pchost {

constexpr const char* kWorkspaceName = "WORKSPACE.PCW";

// The folder of the running pchost executable (from /proc/self/exe), "" when unknown.
std::string exe_dir();
// The default tables: $PCHOST_DATA if set, else <exe_dir>/../data, else (an installed
// pchost) <exe_dir>/../share/pclib.
std::string data_dir();
// An absolute, normalized form of a path (relative to the current folder).
std::string absolute(const std::string& path);

// Prints "pchost: <text>" as one line on standard error; returns 1 (the failure status).
int fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What is wrong with the workspace file a command is to use, "" when it is a regular file
// (the check comes before anything opens it, so a FIFO never hangs a command). `named` is
// true when the user named the file (--ws): a missing default file is "no workspace here:
// run 'pchost init' first", whatever the command.
std::string workspace_problem(const std::string& path, bool named);
// True when the workspace file is usable; else prints the problem (after "<command>: "
// when the user named the file) and returns false.
bool workspace_usable(const char* command, const std::string& path, bool named);

// The molecule number of a word: 1 to 32767, digits only; false for anything else.
bool molecule_number(const char* word, int16_t* out);

// Attaches this process to the workspace file to read it or change its settings, with no
// save when pchost ends (the host is reset first); false with the host's reason.
bool attach_unsaved(const std::string& path, std::string* error);

// The pending failure of the library's error trace as one line: code name, message
// and traceback, innermost routine first.
std::string trace_text();

// Says on standard error how many files of the molecule kinds in the molecules folder
// (of the attached workspace's settings, else the current folder) the loaders cannot
// list because their names do not fit 8.3, naming a few. Nothing when there are none.
void report_hidden_molecule_files();

}  // namespace pchost
