// Inside the stand-in host: the pieces of the workspace file, shared between their files.
//
//   checksum.cpp          the checksum of the file's header and of host memory
//   lock.cpp              the exclusive lock a program holds on its workspace
//   workspace_format.cpp  the file format: reading an image into host memory, saving it
//   environment.cpp       the configuration: configure() or the environment
//   attach.cpp            attaching a program to its workspace, a fresh workspace, reset
//   settings.cpp          the host settings kept under the host root
//   image_check.cpp       the chains of an image read from a file, checked at attach
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/internal.h"

namespace host {

// ---- a file descriptor closed on every way out ------------------------------------

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor now; the result of close(2) (0 when there was none).
    int reset(int fd = -1)
    {
        int r = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = fd;
        return r;
    }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// ---- checksum (checksum.cpp) --------------------------------------------------------

// A running checksum over 8-byte words in four lanes; fed piece by piece (pieces a
// multiple of 32 bytes but the last).
struct Sum {
    uint64_t h[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                     0x082EFA98EC4E6C89ull};
    uint64_t bytes = 0;
};
void sum_add(Sum* s, const uint8_t* p, size_t n);
uint64_t sum_end(const Sum& s);
uint64_t checksum(const uint8_t* p, size_t n);

// ---- lock (lock.cpp) ----------------------------------------------------------------

// Takes the exclusive lock of a workspace file ("<file>.lock" beside it); *busy when
// another program holds it. Holding the lock of the same file already is success.
bool lock_take(const std::string& path, bool* busy, std::string* error);
void lock_release();
// Removes the temporary files "<file>.tmp-XXXXXX" that a save killed halfway left beside
// the workspace; only the holder of the lock calls it, so no save is under way.
void remove_stale_temporaries(const std::string& path);

// The real file a workspace name stands for (symbolic links resolved), so that every name
// of a workspace takes the same lock and a save replaces the file, not the link; the
// name itself when it cannot be resolved (a file not made yet).
std::string ws_real_path(const std::string& path);

// ---- generations (history.cpp) -----------------------------------------------------

// Sets the workspace file as it is now aside as the newest generation (named by `what`,
// or by this process's command line when empty), then drops the oldest beyond
// kHistoryGenerations or `limit` bytes; limit 0 keeps none and drops all. Called by the
// holder of the lock just before a save replaces the file.
void history_keep(const std::string& real_ws, uint64_t limit, const std::string& what);
// The bytes the workspace's setting allows the generations (0: none kept).
uint64_t history_limit_bytes();
// Removes temporary files a killed note left in the history folder (the lock is held).
void history_remove_stale(const std::string& real_ws);
// The name the next save gives the change it makes ("" = this process's command line).
void set_change_name(const std::string& what);
const std::string& current_change_name();

// ---- file format (workspace_format.cpp) --------------------------------------------

// Reads and verifies the file into the arena (the lock is already held); false with a
// reason that names the file, leaving an empty arena.
bool image_load(const std::string& path, std::string* error);

// "<file>: <why>" and "<file>: <what>: <system error>".
std::string ws_reason(const std::string& file, const std::string& why);
std::string ws_sys_reason(const std::string& file, const char* what, int err);

// ---- image check (image_check.cpp) --------------------------------------------------

// Checks the chains of the host memory just read (root, workspace area, molecule table,
// pictures with their vertices, line ends and labels, menus with their items): "" when
// every link names a whole block of its kind and every chain ends, else what is wrong.
std::string image_problem();

// ---- configuration (environment.cpp) -----------------------------------------------

// Fills the configuration from the environment unless configure() gave one or reset()
// forbade it.
void config_from_environment();
// Forgets the configuration; the environment is not read again.
void config_reset();

}  // namespace host
