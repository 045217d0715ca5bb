// Helpers shared by the test suites: a fresh workspace in memory, temporary folders,
// files, and running whole programs as a user would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace pctest {

std::string source_dir();  // the repository
std::string binary_dir();  // the build folder
std::string bin_dir();     // binary_dir()/bin: pchost and the programs
// binary_dir()/probe-bin: the tests' probe programs, beside a copy of pchost that runs them.
std::string probe_dir();
std::string probe_host();  // probe_dir()/pchost
std::string data_dir();    // source_dir()/data: the default tables

// The request log lines and printed lines the host keeps for a test (host::keep_lines).
constexpr size_t kKeptLines = 1u << 16;

// Resets host and error trace, makes a fresh in-memory workspace with the default atom
// type and bond type tables, takes events from `events` (one event a line), and obtains
// the CommArea into pc_comm. Fails the calling test on any error.
void fresh_workspace(const std::string& events = "");
// Attaches this process to a workspace file as a program would, but with no save at
// exit (host and error trace reset first), and obtains the CommArea into pc_comm. Fails
// the calling test when either step fails.
void attach_workspace(const std::string& path);
// Places the default geometry table (data/GEOMDEF.TAB) in the workspace and resolves the
// geometry symbols of the atom types, as pchost init does.
void load_geometry();

// Host memory in use apart from what the workspace's molecules own (their table blocks,
// headers, names, atom and bond blocks, label codes) and the geometry table (descriptors,
// positions, descriptions). A read must leave it as it found it, failed or not: what a
// reader keeps belongs to its new molecule or table, anything else is a leak.
host::MemoryUse memory_besides_workspace_data();

// Takes every byte of host memory but one hole of `hole` bytes (none when 0), so the
// next requests find only that much room.
void exhaust_host_memory(int16_t hole);

// The trace names stored in the program's error trace, innermost routine first.
std::vector<std::string> trace();
// The current frame as (facility, severity, code); severity 1 when nothing is pending.
std::array<int16_t, 3> failure();
// The files of a fuzz target's corpus (fuzz/corpus/<target>), sorted: every input a
// fuzzer found failing is kept there, so tests replay them all.
std::vector<std::string> corpus_files(const std::string& target);

// A temporary folder, removed with everything in it when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
void copy_file(const std::string& from, const std::string& to);
std::vector<std::string> split_lines(const std::string& text);
// Whether `part` occurs in `text`.
inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs argv[0] (a path, or a name found in bin_dir()) in folder cwd with the extra
// environment entries ("NAME=value"), standard input from /dev/null; waits for it.
struct RunResult {
    int status = -1;   // exit status, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
};
RunResult run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env = {});

}  // namespace pctest
