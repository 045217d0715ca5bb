// Inside the stand-in host: the arena, the host root, and the request handlers.
//
// Host memory is one arena reserved once, so its base never moves. Far address 0 is
// null; every block carries a small header in the arena itself, so saving the arena
// saves the allocator too. The host root block sits at a fixed far address and holds
// everything the host keeps for itself; the records it points to (pictures, vertex
// blocks, line ends, labels, menus) are arena blocks as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace host {

// ---- arena (arena.cpp) -------------------------------------------------------------

constexpr uint32_t kArenaReserve = 256u << 20;  // address space reserved once
constexpr uint32_t kMaxBlock = 64u << 20;        // largest single block

// Ensures the arena exists (reserving it on first use). An empty arena has no blocks.
void arena_init();
// Drops every block (the reservation stays).
void arena_clear();
// A new block of `bytes` (> 0) bytes, zero-filled when `clear`; 0 when it does not fit.
uint32_t arena_alloc(uint32_t bytes, bool clear);
// Releases the block that starts at `off`; false when off is not the start of a live block.
bool arena_free(uint32_t off);
// Native pointer to len bytes at off inside one live block, else nullptr.
void* arena_ptr(uint32_t off, uint32_t len);
// Native pointer to the live block that starts at off when it holds at least len bytes.
void* arena_block(uint32_t off, uint32_t len);
// The record of type T at a link of one of the host's chains: a link names a whole block.
template <class T>
T* arena_record(uint32_t off)
{
    return static_cast<T*>(arena_block(off, sizeof(T)));
}
// Bytes asked for the live block that starts at off, 0 when none does.
uint32_t arena_block_bytes(uint32_t off);
// Live blocks, and the bytes asked for them.
uint32_t arena_live_blocks();
uint64_t arena_live_bytes();
// The most links a walk along one of the host's chains may take: one per live block, so
// a chain linked into a loop ends the walk.
inline uint32_t walk_limit() { return arena_live_blocks(); }
// Far address of a native pointer into the arena, 0 when it is not in it.
uint32_t arena_offset(const void* p);
// Bytes of the arena in use (from its base to the end of the last block), and its base.
uint32_t arena_used();
uint8_t* arena_base();
// Rebuilds the allocator's index after `used` bytes were read into the arena; false when
// the block headers are not consistent (a damaged image).
bool arena_adopt(uint32_t used);
// Changes whenever the arena is emptied or replaced by an image, so the host's own indexes
// of what the arena holds know when to start over.
uint64_t arena_generation();
// Changes whenever a block is released, or the arena emptied or replaced: a block
// remembered by its far address is the same block while the epoch stands.
uint64_t arena_epoch();

// ---- host root (root.cpp) ----------------------------------------------------------

constexpr int kMessageRows = 4;  // rows 23, 16, 9, 2
constexpr int kMessageChars = 80;
constexpr uint32_t kScratchBytes = 4096;

#pragma pack(push, 1)
struct HostRoot {
    char magic[8];                  // "PCHROOT1"
    uint32_t comm;                  // far CommArea (42 bytes), 0 = no workspace
    int16_t next_number;            // request 5: next candidate number
    int16_t current_view;           // 1 main, 2 auxiliary, 0 none
    int16_t selected_picture;       // requests 46, 47; 0 = none
    int16_t iteration_limit;        // request 54
    float tolerance;                // request 56
    char mol_dir[64];               // request 58, DOS form, "" = none
    uint32_t pictures;              // far first picture record, chained by the host
    uint32_t menus;                 // far first menu record, chained by the host
    int16_t active_menu;            // menu shown last (request 13), 0 = none
    int16_t next_menu;              // next menu handle candidate
    char message[kMessageRows][kMessageChars + 1];  // what each message row shows
    uint32_t scratch;               // far scratch block of the gate (kScratchBytes)
    uint32_t drives;                // far block of the drive folders (Settings::drives), 0 = none
    int16_t number_high;            // request 5: no number above it is in use ...
    uint8_t number_high_known;      // ... when this is 1 (0 in workspaces made before it)
    uint32_t history_mb;            // bytes the generations may take, in MB; 0 = the default,
                                    // kHistoryNone = none kept
    uint8_t reserved[53];           // room for later host state
};
#pragma pack(pop)

// The root of the current arena, nullptr when the arena has none yet.
HostRoot* root();
// Makes a fresh root (and scratch block) in an empty arena; comm stays 0.
HostRoot* root_create();

// ---- workspace (attach.cpp, environment.cpp; the rest in workspace.h) --------------

// Attaches at the first request if nothing is attached yet: reads the configuration
// (configure() or the environment), takes the lock, reads the file. Without a usable
// workspace the host still runs on a transient arena and request 62 gives 0.
void ensure_attached();

// The configuration in force: what configure() gave, else what the environment said at
// the first request (PCHOST_WS, PCHOST_EVENTS, PCHOST_LOG); empty after reset().
const Config& config();

// Called by reset() so the services drop their own state (events, log, transcript)
// along with host memory. Implemented beside serve().
void services_reset();

// ---- atom type and pair tables (tables.cpp) ----------------------------------------

// The host's atom type table and pair table as read from their files, before they are
// placed in host memory. atom_records holds n_types packed 18-byte records.
struct TypeTables {
    std::vector<uint8_t> atom_records;
    int16_t n_types = 0;
    std::vector<int16_t> pair_bond;        // bond type of entry host_pair_index(a, b)
    std::vector<std::string> geom_symbols; // geometry symbol of each type, in type order
};
// Reads both table files; false with "<file>, line N: <problem>" on the first error.
bool tables_read(const std::string& atom_types_file, const std::string& bond_types_file,
                 TypeTables* out, std::string* error);
// Allocates the CommArea and both tables in the current arena (which has a root) and
// hangs them under the root; false when host memory is short.
bool tables_place(const TypeTables& t, std::string* error);

// ---- request handlers (one per code; each fills the result slots) -----------------

// memory.cpp
void serve_alloc(Request* rq);          // 1
void serve_alloc_cleared(Request* rq);  // 2
void serve_release(Request* rq);        // 3
void serve_new_number(Request* rq);     // 5
void serve_settings(Request* rq);       // 54, 56, 58
void serve_get_comm(Request* rq);       // 62

// numbers.cpp: true while a molecule (in the CommArea's table) or a picture carries n,
// so request 5 never hands out a number still in use.
bool number_in_use(int16_t n);
// Raises the root's number_high to n; and, for a workspace that does not know it yet, sets
// it from every number the molecules and pictures carry.
void number_taken(int16_t n);
void numbers_survey();

// Writes an int16 result through the far pointer in slot 0 (R16).
void put_r16(Request* rq, int16_t value);
// Reads an int16 / int32 / float argument through the far pointer in slot k.
int16_t arg16(const Request* rq, int k);
int32_t arg32(const Request* rq, int k);
// The text at the far pointer in slot k ("" when it does not resolve), at most max bytes.
std::string arg_text(const Request* rq, int k, size_t max = 1024);

}  // namespace host
