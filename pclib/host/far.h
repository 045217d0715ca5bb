// Far pointers into host memory.
//
// Every record shared with the host or between programs lives in host memory, one arena
// whose base never moves while a program runs. A far pointer is a 32-bit offset into that
// arena; 0 is null. Far<T> keeps the records readable and typed: an atom block cannot be
// stored where a bond block is expected. far_ptr() is the one bounds-checked door from a
// far pointer to a native one: a pointer outside the arena, into a freed block, or whose
// T would run past the end of its block gives nullptr, never a wild access.
#pragma once

#include <cstdint>

// Resolves `len` bytes at far address `off`; nullptr unless all of them lie in one live block.
void* far_resolve(uint32_t off, uint32_t len);
// The far address of a native pointer into host memory; 0 when it points elsewhere.
uint32_t far_offset(const void* p);
// Resolves the live block that starts at `off` when it holds at least `len` bytes; nullptr
// for an address inside a block or past its end. And the number of live blocks.
void* far_resolve_block(uint32_t off, uint32_t len);
uint32_t far_block_count();
// Changes whenever a block of host memory is released or the whole of it replaced. A
// place remembered in host memory (a chain's blocks) may be used again while it stands.
uint64_t far_epoch();

#pragma pack(push, 1)
template <class T>
struct Far {
    uint32_t off;  // offset into host memory, 0 = null

    bool null() const { return off == 0; }
    static Far make(uint32_t o) { return Far{o}; }
};
#pragma pack(pop)
static_assert(sizeof(Far<int>) == 4, "far pointers are 32 bits wide");

// Native pointer to the T at f, or nullptr.
template <class T>
T* far_ptr(Far<T> f)
{
    return static_cast<T*>(far_resolve(f.off, sizeof(T)));
}

// Native pointer to the T at f when f names a whole block (its start), or nullptr. The
// links of a chain (molecule table, atom and bond blocks) always name whole blocks.
template <class T>
T* far_block(Far<T> f)
{
    return static_cast<T*>(far_resolve_block(f.off, sizeof(T)));
}

// A walk along a chain of blocks. Each link is followed only when it names a whole block
// of its kind, and the walk takes no more steps than host memory has blocks, so a damaged
// chain (a block linked to itself, a link into the middle of a block) ends the walk
// instead of looping or going astray; broken then says so.
struct FarChain {
    uint32_t steps_left;  // links the walk may still follow
    bool broken;          // the walk ended at a damaged link
};

// A new walk.
inline FarChain far_chain() { return FarChain{far_block_count(), false}; }

// The block a link names, nullptr at the end of the chain or at a damaged link.
template <class T>
T* far_follow(FarChain* chain, Far<T> link)
{
    if (link.null())
        return nullptr;
    T* p = chain->steps_left > 0 ? far_block(link) : nullptr;
    if (!p) {
        chain->broken = true;
        return nullptr;
    }
    --chain->steps_left;
    return p;
}

// Native pointer to n consecutive T at f, or nullptr (also for n == 0 with a null f).
template <class T>
T* far_array(Far<T> f, uint32_t n)
{
    if (n == 0)
        n = 1;
    uint64_t bytes = uint64_t(sizeof(T)) * n;
    if (bytes > UINT32_MAX)
        return nullptr;
    return static_cast<T*>(far_resolve(f.off, uint32_t(bytes)));
}

// Far pointer to element k (from 0) of an array of T at f; null when f is null. Whether
// the element lies inside f's block is checked when it is resolved.
template <class T>
Far<T> far_element(Far<T> f, uint32_t k)
{
    uint64_t off = uint64_t(f.off) + uint64_t(k) * sizeof(T);
    return Far<T>{f.null() || off > UINT32_MAX ? 0u : uint32_t(off)};
}

// Far pointer of a native pointer into host memory (null Far when it is not).
template <class T>
Far<T> far_of(const T* p)
{
    return Far<T>{p ? far_offset(p) : 0u};
}

// Reinterprets a far pointer as one to another record type.
template <class T, class U>
Far<T> far_cast(Far<U> f)
{
    return Far<T>{f.off};
}
