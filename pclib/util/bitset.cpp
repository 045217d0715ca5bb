// Bit sets over 0 .. n-1 in host memory: an int16 size n, then w = (n-1)/16 + 1 words of
// bits (truncating; n = 0 still gets one word), element e at bit e % 16 of word e / 16.
// Invariant: bits for values >= n are always 0. Only insert and delete (range) and create
// and copy (allocation) record failures; the queries never do.
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/util/util.h"

namespace {

constexpr int kBitsPerWord = 16;

int word_count(int16_t n) { return (n - 1) / kBitsPerWord + 1; }

// The bit words of a set, word 0 holding elements 0 .. 15.
uint16_t* bits(UtlSet* set)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(set) + sizeof(int16_t));
}
const uint16_t* bits(const UtlSet* set)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(set) +
                                             sizeof(int16_t));
}

bool test_bit(const UtlSet* set, int e)
{
    return (bits(set)[e / kBitsPerWord] >> (e % kBitsPerWord)) & 1u;
}

bool in_range(const UtlSet* set, int16_t e) { return set && e >= 0 && e <= set->n - 1; }

}  // namespace

UtlSet* UTL_SET_CREATE(int16_t n)
{
    if (n < 0) {
        // A negative universe has no words to hold; refuse it rather than build a block
        // whose bit words would overlap the size.
        UTL_ERROR_SET(kLibPC, kFacSet, kSevFatal, kErrIllegalValue, "UTL_SET_CREATE");
        return nullptr;
    }
    int w = word_count(n);
    int bytes = 2 * (w + 1);
    // The size word, then w words of bits.
    Far<uint16_t> block = host_new<uint16_t>(w + 1);
    UtlSet* set =
        block.null() ? nullptr : static_cast<UtlSet*>(far_resolve(block.off, uint32_t(bytes)));
    if (set == nullptr) {
        UTL_ERROR_ADD_TRACE("UTL_SET_CREATE");
        return nullptr;
    }
    set->n = n;
    memset(bits(set), 0, size_t(w) * sizeof(uint16_t));
    return set;
}

UtlSet* UTL_SET_COPY(const UtlSet* set)
{
    UtlSet* copy = set ? UTL_SET_CREATE(set->n) : nullptr;
    if (copy == nullptr) {
        UTL_ERROR_ADD_TRACE("UTL_SET_COPY");
        return nullptr;
    }
    memcpy(bits(copy), bits(set), size_t(word_count(set->n)) * sizeof(uint16_t));
    return copy;
}

int16_t UTL_SET_FREE(UtlSet* set)
{
    if (set)
        host_delete(far_of(set));
    return 1;
}

void UTL_SET_FILL(UtlSet* set)
{
    if (set == nullptr || set->n <= 0)
        return;  // an empty universe has no elements to set
    int w = word_count(set->n);
    uint16_t* words = bits(set);
    for (int i = 0; i < w - 1; i++)
        words[i] = 0xFFFF;
    int rest = set->n % kBitsPerWord;
    words[w - 1] = rest == 0 ? uint16_t(0xFFFF) : uint16_t((1u << rest) - 1);
}

int16_t UTL_SET_INSERT(UtlSet* set, int16_t e)
{
    if (!in_range(set, e)) {
        UTL_ERROR_SET(kLibPC, kFacSet, kSevFatal, kErrOutRange, "UTL_SET_INSERT");
        return 0;
    }
    bits(set)[e / kBitsPerWord] |= uint16_t(1u << (e % kBitsPerWord));
    return 1;
}

int16_t UTL_SET_DELETE(UtlSet* set, int16_t e)
{
    if (!in_range(set, e)) {
        UTL_ERROR_SET(kLibPC, kFacSet, kSevFatal, kErrOutRange, "UTL_SET_DELETE");
        return 0;
    }
    bits(set)[e / kBitsPerWord] &= uint16_t(~(1u << (e % kBitsPerWord)));
    return 1;
}

int16_t UTL_SET_MEMBER(const UtlSet* set, int16_t e)
{
    return in_range(set, e) && test_bit(set, e) ? 1 : 0;
}

int16_t UTL_SET_COUNT(const UtlSet* set)
{
    if (set == nullptr)
        return 0;
    int16_t count = 0;
    for (int e = 0; e < set->n; e++)
        if (test_bit(set, e))
            count++;
    return count;
}

int16_t UTL_SET_FIRST(const UtlSet* set)
{
    if (set == nullptr)
        return -1;
    for (int e = 0; e < set->n; e++)
        if (test_bit(set, e))
            return int16_t(e);
    return -1;
}

int16_t UTL_SET_NEXT(const UtlSet* set, int16_t k)
{
    if (k < 0)
        return UTL_SET_FIRST(set);
    if (set == nullptr || k >= set->n - 1)
        return -1;
    // The rest of k's word bit by bit, then the following words; values >= n are never set.
    int w = word_count(set->n);
    for (int e = k + 1; e < w * kBitsPerWord; e++)
        if (test_bit(set, e))
            return e < set->n ? int16_t(e) : int16_t(-1);
    return -1;
}
