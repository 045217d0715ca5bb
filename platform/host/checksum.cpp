// The checksum of a workspace file: over 8-byte words in four independent lanes; each
// step is a bijection of the lane, so any change of a single word changes the result.
// It runs over a file's bytes piece by piece while they are in cache.
#include <cstring>

#include "platform/host/workspace.h"

namespace host {
namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

inline uint64_t sum_step(uint64_t x, uint64_t w)
{
    x = (x ^ w) * kMul;
    return (x << 31) | (x >> 33);
}

}  // namespace

void sum_add(Sum* s, const uint8_t* p, size_t n)
{
    size_t i = 0;
    // The lanes run in locals: the bytes may alias *s, so lanes kept in *s would be
    // stored and reloaded at every step.
    uint64_t h0 = s->h[0], h1 = s->h[1], h2 = s->h[2], h3 = s->h[3];
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        h0 = sum_step(h0, w[0]);
        h1 = sum_step(h1, w[1]);
        h2 = sum_step(h2, w[2]);
        h3 = sum_step(h3, w[3]);
    }
    s->h[0] = h0;
    s->h[1] = h1;
    s->h[2] = h2;
    s->h[3] = h3;
    for (int lane = 0; i < n; i += 8, ++lane) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, n - i < 8 ? n - i : 8);
        s->h[lane & 3] = sum_step(s->h[lane & 3], w);
    }
    s->bytes += n;
}

uint64_t sum_end(const Sum& s)
{
    uint64_t r = s.bytes * kMul;
    for (uint64_t x : s.h)
        r = sum_step(r, x);
    return r ^ (r >> 29);
}

uint64_t checksum(const uint8_t* p, size_t n)
{
    Sum s;
    sum_add(&s, p, n);
    return sum_end(s);
}

}  // namespace host
