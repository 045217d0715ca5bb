// The stand-in host: what the resident modelling program provided around the programs.
//
// The host serves request blocks handed to it by the program's gate, in the same process.
// Its whole state (host memory with the CommArea, pictures, views, menus, message lines,
// settings) lives in one arena whose base never moves; a workspace file keeps it between
// programs. The program attaches to its workspace at its first request and saves it when
// it ends normally (exit or return from main); a crash leaves the file as it was.
//
// This header never includes the library's headers: the layouts it shares with the
// programs are repeated in platform/host/layout.h and checked there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

#pragma pack(push, 1)
struct Request {
    int16_t code;
    uint32_t slot[11];
};
#pragma pack(pop)
static_assert(sizeof(Request) == 46);

// Serves one request (what INT 2Fh with AX = C181h did).
void serve(Request* rq);

// Far pointers: the native address of len bytes at off, nullptr unless they lie in one
// live block; and the far address of a native pointer into the arena (0 when not).
void* resolve(uint32_t off, uint32_t len);
uint32_t offset_of(const void* p);
// The native address of the block that starts at off when it is live and holds at least
// len bytes, else nullptr: links of a chain always name whole blocks, so a link into the
// middle of a block (or a misaligned one) is refused. And the number of live blocks: no
// chain of blocks has more links, so a walk that takes more steps is in a loop.
void* resolve_block(uint32_t off, uint32_t len);
uint32_t live_blocks();
// Changes whenever a block of host memory is released or the whole of it replaced: while
// it stands, every block a program has seen is still live and still the same block.
uint64_t memory_epoch();

// Host memory in use: live blocks and the bytes asked for them; and the bytes asked for
// the live block that starts at off (0 when none does). For the balance checks of tests
// and fuzz targets: what a routine takes and does not give back shows here.
struct MemoryUse {
    uint32_t blocks = 0;
    uint64_t bytes = 0;
    bool operator==(const MemoryUse&) const = default;
};
MemoryUse memory_in_use();
uint32_t block_bytes(uint32_t off);

// The gate's scratch block: far address and size. It lives under the host root and is
// never handed to the allocator.
uint32_t scratch(uint32_t* size);

// How a program's host is set up. By default it is read from the environment:
//   PCHOST_WS      workspace file (none: no workspace, request 62 gives 0)
//   PCHOST_EVENTS  event script ("-" = standard input; unset: the terminal when standard
//                  input is one, else standard input)
//   PCHOST_LOG     request log file, one line a request
//   PCHOST_SCREEN, PCHOST_SCREEN_STYLE  the screen pchost serves (below)
struct Config {
    std::string workspace;  // empty: none
    std::string events;     // empty: terminal or standard input as above
    std::string log;        // empty: no log
    // The screen pchost serves (PCHOST_SCREEN): the number of an inherited socket where
    // the host publishes what it shows and reads the page's answers; and the drawing
    // options of the page (PCHOST_SCREEN_STYLE, as view::style_text writes them).
    std::string screen;         // empty: no screen
    std::string screen_style;
    bool save_at_exit = true;
    // A wrong event in a script ends the run (kExitWrongEvent); false takes it as a quit
    // or cancel instead, for harnesses that run many scripts in one process.
    bool wrong_event_ends_run = true;
};
void configure(const Config& config);

// For tests and for pchost: forget everything (detach without saving, drop the arena,
// events and log), as at process start.
void reset();

// Events from a string instead of a file, one event a line (for tests).
void events_from_text(const std::string& script);

// The text lines printed for requests 8 and the message clears so far, and the request
// log lines so far, kept for tests of the host itself and of whole programs. Nothing is
// kept unless keep_lines() asked for it: a long run or a fuzzer would grow them without
// end. keep_lines(n) keeps the latest lines of each, at most n (0: none, the default);
// when a list is full its older half is dropped. The choice holds across reset().
void keep_lines(size_t n);
const std::vector<std::string>& transcript();
const std::vector<std::string>& log_lines();

// Workspace files.
// A fresh workspace in memory: host root, empty CommArea, default settings. The atom type
// and bond type tables are read from the host's own table files (data/). The geometry
// symbol of each atom type, in type order, is returned for the caller to resolve.
bool workspace_new(const std::string& atom_types_file, const std::string& bond_types_file,
                   std::vector<std::string>* geom_symbols, std::string* error);
// Attach to the named file now (normally done at the first request); false with a message.
bool attach(const std::string& path, std::string* error);
// Reads a workspace file that no program changes (a kept generation) into host memory to
// look at it: no lock is taken and nothing is ever saved; false with a message.
bool inspect(const std::string& path, std::string* error);
// Write host memory to the file atomically (temporary beside it, flush, rename).
bool save(const std::string& path, std::string* error);
// The folder beside a workspace (its real path) where the generations before each save
// are kept.
std::string history_dir(const std::string& real_workspace);

// Generations: each save first keeps the file as it was, the newest kHistoryGenerations
// within the workspace's bound (Settings::history_mb).
constexpr int kHistoryGenerations = 10;
constexpr uint32_t kHistoryDefaultMb = 64;
constexpr uint32_t kHistoryNone = 0xFFFFFFFFu;  // Settings::history_mb: keep none
struct Generation {
    int number = 0;     // in the order they were kept
    std::string file;   // the workspace as it was
    std::string what;   // the program or command whose save replaced it ("" = unknown)
    int64_t time = 0;   // when (seconds since 1970; 0 = unknown)
    uint64_t bytes = 0;
};
// The generations kept for a workspace file, newest first.
std::vector<Generation> history(const std::string& workspace);
// Puts the workspace back as it was `back` generations ago (1 = before the last change),
// keeping the file as it is now as the newest generation; false with the reason (a
// workspace in use, no such generation, a generation that does not load).
bool undo(const std::string& workspace, int back, std::string* error);

// Exit statuses of a program whose host cannot go on: the workspace is locked by another
// program (a temporary failure), or saving it at the program's end failed.
constexpr int kExitInUse = 75;
constexpr int kExitSaveFailed = 74;
// A wrong event in an event script ends the run with this status, the workspace unsaved.
constexpr int kExitWrongEvent = 2;

// Host settings (pchost set).
constexpr int kDriveLetters = 12;       // A to L
constexpr size_t kDriveFolderMax = 255;  // longest folder a drive letter may stand for
struct Settings {
    int16_t iteration_limit;
    float tolerance;
    std::string mol_dir;  // DOS form, empty = none
    // The POSIX folder each drive letter A-L stands for; "" = not mapped (C: is then "/").
    std::array<std::string, kDriveLetters> drives{};
    // Bytes the kept generations may take, in MB (0: the default, kHistoryNone: none).
    uint32_t history_mb = 0;
};
Settings settings();
bool set_settings(const Settings& s, std::string* error);

// The console key poll of the event source: the waiting character (0 for the first byte
// of an extended key), or -1 when nothing waits. Never waits, never echoes.
int console_poll();

}  // namespace host
