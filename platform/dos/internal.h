// Inside the DOS services: the drives' state and the path routines the services share.
//
// Drive C: is "/" unless mapped; A-L can be mapped to directories. Each drive keeps its
// current directory as a relative POSIX path (components in their case on disk) under
// the drive's root; the process's working directory follows the current directory of
// the current drive, so plain file names opened by the programs land there.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace dos {

constexpr int kDrives = 12;  // A to L
constexpr int kDriveC = 2;

struct State {
    bool ready = false;
    std::array<std::string, kDrives> root;  // POSIX root of each drive, "" = not mapped
    std::array<std::string, kDrives> cwd;   // relative POSIX directory under the root
    int drive = kDriveC;
    std::string last_cwd;                   // the process directory we last set or saw
    std::vector<std::array<char, 11>> found;  // matches of the last find_first
    size_t next = 0;
};

// The one state of the drives and of the directory search.
State& state();

// ---- drives (drives.cpp) ------------------------------------------------------------

// Takes the current drive and directory from the process's working directory when it
// changed since we last looked (the first call also maps the host's drive letters).
void sync();
// Makes the process's working directory that of the current drive; kOk or a DOS error.
int follow();
// The process's working directory, "" when it cannot be told.
std::string process_cwd();
// An absolute, canonical form of a folder's path (without a trailing '/').
std::string canonical_dir(const std::string& p);

// ---- paths (paths.cpp) --------------------------------------------------------------

// The relative part of `path` under `root` ("" for the root itself); false when outside.
bool under(const std::string& root, const std::string& path, std::string* rel);
// root and a relative path under it.
std::string join(const std::string& root, const std::string& rel);
// Resolves a DOS path against the drive it names (or the current one) to a drive and a
// relative POSIX path in the case on disk. With must_exist, every component must be an
// existing directory; otherwise missing components are kept as given. Returns kOk or
// a DOS error code.
int resolve(const char* path, bool must_exist, int* drive_out, std::string* rel_out);
// The entry of `dir` named `name`: exact case first, else the first one (in directory
// order) whose upper-case name equals it; "" when there is none. With want_dir, only
// directories count.
std::string find_entry(const std::string& dir, const std::string& name, bool want_dir);

}  // namespace dos
