// Requests on host memory and settings: allocate (1), allocate cleared (2), release (3),
// new number (5), minimizer settings and molecules directory (54, 56, 58), workspace (62);
// and the helpers every handler uses to read its arguments and write its R16 result.
//
// Every far pointer a request carries goes through arena_ptr, so a bad one is ignored
// (read as 0, written nowhere), never followed.
#include <cstring>

#include "platform/host/internal.h"

namespace host {

void* resolve(uint32_t off, uint32_t len) { return arena_ptr(off, len); }

uint32_t offset_of(const void* p) { return arena_offset(p); }

void* resolve_block(uint32_t off, uint32_t len) { return arena_block(off, len); }

uint32_t live_blocks() { return arena_live_blocks(); }

uint64_t memory_epoch() { return arena_epoch(); }

MemoryUse memory_in_use()
{
    MemoryUse u;
    u.blocks = arena_live_blocks();
    u.bytes = arena_live_bytes();
    return u;
}

uint32_t block_bytes(uint32_t off) { return arena_block_bytes(off); }

void put_r16(Request* rq, int16_t value)
{
    if (void* p = arena_ptr(rq->slot[0], sizeof value))
        std::memcpy(p, &value, sizeof value);
}

int16_t arg16(const Request* rq, int k)
{
    int16_t v = 0;
    if (k >= 0 && k < 11)
        if (const void* p = arena_ptr(rq->slot[k], sizeof v))
            std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t arg32(const Request* rq, int k)
{
    int32_t v = 0;
    if (k >= 0 && k < 11)
        if (const void* p = arena_ptr(rq->slot[k], sizeof v))
            std::memcpy(&v, p, sizeof v);
    return v;
}

std::string arg_text(const Request* rq, int k, size_t max)
{
    std::string text;
    if (k < 0 || k >= 11)
        return text;
    uint32_t off = rq->slot[k];
    // Character by character: the text ends at its NUL, at max, or at its block's end.
    for (size_t i = 0; i < max; ++i) {
        const char* c = static_cast<const char*>(arena_ptr(off + uint32_t(i), 1));
        if (!c || *c == '\0')
            break;
        text.push_back(*c);
    }
    return text;
}

void serve_alloc(Request* rq)
{
    int16_t bytes = arg16(rq, 1);
    rq->slot[0] = bytes > 0 ? arena_alloc(uint32_t(bytes), false) : 0;
}

void serve_alloc_cleared(Request* rq)
{
    int16_t count = arg16(rq, 1);
    int16_t size = arg16(rq, 2);
    rq->slot[0] = 0;
    if (count <= 0 || size <= 0)
        return;
    uint64_t bytes = uint64_t(count) * uint64_t(size);
    if (bytes > kMaxBlock)
        return;
    rq->slot[0] = arena_alloc(uint32_t(bytes), true);
}

void serve_release(Request* rq)
{
    uint32_t block = rq->slot[1];
    HostRoot* r = root();
    // The root and the gate's scratch block belong to the host itself.
    bool own = r && (block == arena_offset(r) || block == r->scratch);
    put_r16(rq, !own && arena_free(block) ? 1 : 0);
}

// Numbers above number_high have never been handed out (request 5) nor taken by a
// picture (request 20), so the next number is found at once while the counter climbs; only
// after it wraps are the numbers in use looked up.
void serve_new_number(Request* rq)
{
    HostRoot* r = root();
    if (!r) {
        put_r16(rq, 0);
        return;
    }
    if (!r->number_high_known)
        numbers_survey();
    int32_t n = r->next_number;
    for (int32_t tries = 0; tries < 32767; ++tries) {
        if (n < 1 || n > 32767)
            n = 1;
        if (n > r->number_high || !number_in_use(int16_t(n))) {
            r->next_number = int16_t(n == 32767 ? 1 : n + 1);
            number_taken(int16_t(n));
            put_r16(rq, int16_t(n));
            return;
        }
        ++n;
    }
    put_r16(rq, 0);  // every number is taken
}

void serve_settings(Request* rq)
{
    HostRoot* r = root();
    if (!r)
        return;
    switch (rq->code) {
    case 54:
        if (void* p = arena_ptr(rq->slot[1], sizeof r->iteration_limit))
            std::memcpy(p, &r->iteration_limit, sizeof r->iteration_limit);
        break;
    case 56:
        if (void* p = arena_ptr(rq->slot[1], sizeof r->tolerance))
            std::memcpy(p, &r->tolerance, sizeof r->tolerance);
        break;
    case 58:
        if (char* p = static_cast<char*>(arena_ptr(rq->slot[1], sizeof r->mol_dir))) {
            std::memcpy(p, r->mol_dir, sizeof r->mol_dir);
            p[sizeof r->mol_dir - 1] = '\0';
        }
        break;
    default:
        break;
    }
}

void serve_get_comm(Request* rq)
{
    HostRoot* r = root();
    uint32_t comm = r ? r->comm : 0;
    rq->slot[0] = comm && arena_ptr(comm, 42) ? comm : 0;
}

}  // namespace host
