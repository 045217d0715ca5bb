// Far pointers into host memory: the bounds-checked resolution lives in the host.
#include "pclib/host/far.h"
#include "platform/host/host.h"

void* far_resolve(uint32_t off, uint32_t len) { return host::resolve(off, len); }

uint32_t far_offset(const void* p) { return host::offset_of(p); }

void* far_resolve_block(uint32_t off, uint32_t len) { return host::resolve_block(off, len); }

uint32_t far_block_count() { return host::live_blocks(); }

uint64_t far_epoch() { return host::memory_epoch(); }
