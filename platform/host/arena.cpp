// Host memory: one arena of address space reserved once, carved into blocks.
//
// Far address = offset from the arena's base; the first 16 bytes are never handed out,
// so far address 0 is null. The blocks tile [16, used) without gaps; each starts with a
// 16-byte header (payload size, live flag, requested size, check word) kept in the arena
// itself, so a saved image carries the allocator state. Host-side indexes mirror the
// headers: every block by start (for the O(log n) bounds check of an address inside a
// block, and the neighbours of a freed block), the free blocks by size (best fit), and a
// bit per 16 bytes saying where a live block starts, so the lookups every chain walk and
// request makes (a block by its start) take constant time. Freed neighbours merge; a free
// block at the end gives its bytes back to the unused tail. arena_adopt rebuilds the
// indexes after a load. The epoch counts releases and replacements: what a program
// remembers of the arena's shape holds while the epoch stands.
#include <sys/mman.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/internal.h"

namespace host {
namespace {

constexpr uint32_t kFirstBlock = 16;  // bytes 0..15 stay unused: far 0 is null
constexpr uint32_t kHeader = 16;
constexpr uint32_t kAlign = 16;
constexpr uint32_t kCheck = 0x5043484Bu;

#pragma pack(push, 1)
struct BlockHeader {
    uint32_t size;   // payload bytes, a multiple of kAlign
    uint32_t live;   // 1 live, 0 free
    uint32_t asked;  // bytes requested (live blocks); 0 for free blocks
    uint32_t check;  // kCheck ^ start ^ size ^ live ^ asked
};
#pragma pack(pop)
static_assert(sizeof(BlockHeader) == kHeader);

struct Block {
    uint32_t size;
    uint32_t asked;
    bool live;
};

uint8_t* g_base = nullptr;
uint32_t g_used = kFirstBlock;
uint64_t g_generation = 1;
std::map<uint32_t, Block> g_blocks;                   // start -> block
std::set<std::pair<uint32_t, uint32_t>> g_free;       // (size, start) of free blocks
std::vector<uint64_t> g_starts;                       // bit start/16: a live block starts there
uint32_t g_live = 0;                                  // live blocks
uint64_t g_live_bytes = 0;                            // bytes asked for them
uint64_t g_epoch = 1;                                 // releases and replacements so far

// The live block an address inside a block was last found in (requests read their
// arguments at places inside the gate's scratch block, one after another): good while
// the epoch stands, since a live block keeps its place and size until it is released.
struct LastInside {
    uint64_t epoch = 0;
    uint64_t payload = 0;
    uint64_t asked = 0;
};
LastInside g_inside;

uint32_t check_word(uint32_t start, const BlockHeader& h)
{
    return kCheck ^ start ^ h.size ^ h.live ^ h.asked;
}

BlockHeader* header_at(uint32_t start) { return reinterpret_cast<BlockHeader*>(g_base + start); }

void mark_start(uint32_t start, bool live)
{
    uint32_t bit = start / kAlign;
    size_t word = bit / 64;
    if (word >= g_starts.size()) {
        if (!live)
            return;
        g_starts.resize(word + 1 + word / 2, 0);
    }
    if (live)
        g_starts[word] |= uint64_t(1) << (bit % 64);
    else
        g_starts[word] &= ~(uint64_t(1) << (bit % 64));
}

bool live_start(uint32_t start)
{
    uint32_t bit = start / kAlign;
    size_t word = bit / 64;
    return start % kAlign == 0 && word < g_starts.size() &&
           (g_starts[word] >> (bit % 64) & 1) != 0;
}

// The bytes asked for the live block that starts at `start`, 0 when none does: the start
// bit, then the block's own header. A header that does not check out (written over from
// outside) is answered from the index by start.
uint32_t asked_at(uint32_t start)
{
    if (!live_start(start))
        return 0;
    const BlockHeader* h = header_at(start);
    if (h->live == 1 && h->check == check_word(start, *h))
        return h->asked;
    auto it = g_blocks.find(start);
    return it != g_blocks.end() && it->second.live ? it->second.asked : 0;
}

// Writes the header of a block and records it in the indexes.
void put_block(uint32_t start, uint32_t size, bool live, uint32_t asked)
{
    BlockHeader* h = header_at(start);
    h->size = size;
    h->live = live ? 1 : 0;
    h->asked = live ? asked : 0;
    h->check = check_word(start, *h);
    g_blocks[start] = Block{size, live ? asked : 0, live};
    mark_start(start, live);
    if (!live)
        g_free.insert({size, start});
}

void drop_free(uint32_t start, uint32_t size) { g_free.erase({size, start}); }

// Zero-fills [from, to) and lets the system take the pages back.
void wipe(uint32_t from, uint32_t to)
{
    if (to <= from)
        return;
    uint32_t page = 4096;
    uint32_t a = (from + page - 1) / page * page;
    uint32_t b = to / page * page;
    if (b > a) {
        std::memset(g_base + from, 0, a - from);
        madvise(g_base + a, b - a, MADV_DONTNEED);
        std::memset(g_base + b, 0, to - b);
    } else {
        std::memset(g_base + from, 0, to - from);
    }
}

}  // namespace

void arena_init()
{
    if (g_base)
        return;
    void* p = mmap(nullptr, kArenaReserve, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return;  // every later call finds no arena and fails softly
    g_base = static_cast<uint8_t*>(p);
    g_used = kFirstBlock;
}

uint64_t arena_generation() { return g_generation; }

uint64_t arena_epoch() { return g_epoch; }

void arena_clear()
{
    ++g_generation;
    ++g_epoch;
    if (!g_base)
        return;
    wipe(0, g_used);
    g_used = kFirstBlock;
    g_blocks.clear();
    g_free.clear();
    g_starts.clear();
    g_live = 0;
    g_live_bytes = 0;
}

uint32_t arena_alloc(uint32_t bytes, bool clear)
{
    arena_init();
    if (!g_base || bytes == 0 || bytes > kMaxBlock)
        return 0;
    uint32_t size = (bytes + kAlign - 1) / kAlign * kAlign;
    uint32_t start = 0;
    auto it = g_free.lower_bound({size, 0});
    if (it != g_free.end()) {
        uint32_t fsize = it->first;
        start = it->second;
        g_free.erase(it);
        if (fsize - size >= kHeader + kAlign) {
            put_block(start + kHeader + size, fsize - size - kHeader, false, 0);
        } else {
            size = fsize;
        }
    } else {
        if (uint64_t(g_used) + kHeader + size > kArenaReserve)
            return 0;
        start = g_used;
        g_used += kHeader + size;
    }
    put_block(start, size, true, bytes);
    g_live += 1;
    g_live_bytes += bytes;
    if (clear)
        std::memset(g_base + start + kHeader, 0, size);
    return start + kHeader;
}

bool arena_free(uint32_t off)
{
    if (!g_base || off < kFirstBlock + kHeader)
        return false;
    uint32_t start = off - kHeader;
    auto it = g_blocks.find(start);
    if (it == g_blocks.end() || !it->second.live)
        return false;
    uint32_t size = it->second.size;
    g_live -= 1;
    g_live_bytes -= it->second.asked;
    ++g_epoch;
    mark_start(start, false);
    // Merge with the following block when it is free.
    auto next = std::next(it);
    if (next != g_blocks.end() && !next->second.live) {
        drop_free(next->first, next->second.size);
        size += kHeader + next->second.size;
        g_blocks.erase(next);
    }
    // And with the preceding one.
    if (it != g_blocks.begin()) {
        auto prev = std::prev(it);
        if (!prev->second.live) {
            drop_free(prev->first, prev->second.size);
            size += kHeader + prev->second.size;
            start = prev->first;
            g_blocks.erase(it);
            it = prev;
        }
    }
    if (start + kHeader + size == g_used) {
        // The last block: its bytes go back to the tail.
        g_blocks.erase(it);
        wipe(start, g_used);
        g_used = start;
        return true;
    }
    put_block(start, size, false, 0);
    return true;
}

void* arena_ptr(uint32_t off, uint32_t len)
{
    if (!g_base || off < kFirstBlock + kHeader || off >= g_used)
        return nullptr;
    uint64_t need = len ? len : 1;
    if (uint32_t asked = asked_at(off - kHeader))  // the start of a block: no search
        return need <= asked ? g_base + off : nullptr;
    const LastInside& last = g_inside;
    if (last.epoch == g_epoch && off >= last.payload && off < last.payload + last.asked)
        return uint64_t(off) + need <= last.payload + last.asked ? g_base + off : nullptr;
    auto it = g_blocks.upper_bound(off);
    if (it == g_blocks.begin())
        return nullptr;
    --it;
    const Block& b = it->second;
    uint64_t payload = uint64_t(it->first) + kHeader;
    if (!b.live || off < payload || uint64_t(off) + need > payload + b.asked)
        return nullptr;
    g_inside = LastInside{g_epoch, payload, b.asked};
    return g_base + off;
}

uint32_t arena_block_bytes(uint32_t off)
{
    if (!g_base || off < kFirstBlock + kHeader || off >= g_used)
        return 0;
    return asked_at(off - kHeader);
}

void* arena_block(uint32_t off, uint32_t len)
{
    uint32_t asked = arena_block_bytes(off);
    return asked > 0 && asked >= len ? g_base + off : nullptr;
}

uint32_t arena_live_blocks() { return g_live; }

uint64_t arena_live_bytes() { return g_live_bytes; }

uint32_t arena_offset(const void* p)
{
    if (!g_base || !p)
        return 0;
    const uint8_t* q = static_cast<const uint8_t*>(p);
    if (q < g_base + kFirstBlock || q >= g_base + g_used)
        return 0;
    return uint32_t(q - g_base);
}

uint32_t arena_used() { return g_used; }

uint8_t* arena_base()
{
    arena_init();
    return g_base;
}

bool arena_adopt(uint32_t used)
{
    ++g_generation;
    ++g_epoch;
    uint32_t before = g_used;  // the old contents may reach beyond the new image
    g_blocks.clear();
    g_free.clear();
    g_starts.clear();
    g_live = 0;
    g_live_bytes = 0;
    if (!g_base || used < kFirstBlock || used > kArenaReserve || used % kAlign != 0) {
        if (g_base)
            wipe(0, before > used || used > kArenaReserve ? before : used);
        g_used = kFirstBlock;
        return false;
    }
    uint32_t at = kFirstBlock;
    bool ok = true;
    while (at < used) {
        if (used - at < kHeader) {
            ok = false;
            break;
        }
        const BlockHeader* h = header_at(at);
        bool sane = h->check == check_word(at, *h) && h->size % kAlign == 0 &&
                    uint64_t(at) + kHeader + h->size <= used && h->live <= 1 &&
                    (h->live ? (h->asked > 0 && h->asked <= h->size) : h->asked == 0);
        if (!sane) {
            ok = false;
            break;
        }
        g_blocks.emplace_hint(g_blocks.end(), at, Block{h->size, h->asked, h->live == 1});
        mark_start(at, h->live == 1);
        if (!h->live)
            g_free.insert({h->size, at});
        g_live += h->live;
        g_live_bytes += h->live ? h->asked : 0;
        at += kHeader + h->size;
    }
    if (!ok) {
        // A damaged image: leave an empty, zeroed arena behind.
        g_blocks.clear();
        g_free.clear();
        g_starts.clear();
        g_live = 0;
        g_live_bytes = 0;
        wipe(0, before > used ? before : used);
        g_used = kFirstBlock;
        return false;
    }
    wipe(used, before);
    g_used = used;
    return true;
}

}  // namespace host
