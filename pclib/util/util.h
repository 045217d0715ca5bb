// Bit sets over 0 .. n-1 in host memory, and string and fixed-column field helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)
// One int16 universe size n, then floor((n-1)/16) + 1 words of bits (n = 0 still gets one).
struct UtlSet {
    int16_t n;
    uint16_t words[1];  // really w words; the block is 2 * (w + 1) bytes
};
#pragma pack(pop)
static_assert(sizeof(UtlSet) == 4);
static_assert(offsetof(UtlSet, n) == 0);
static_assert(offsetof(UtlSet, words) == 2);

UtlSet* UTL_SET_CREATE(int16_t n);
UtlSet* UTL_SET_COPY(const UtlSet* set);
int16_t UTL_SET_FREE(UtlSet* set);
void UTL_SET_FILL(UtlSet* set);
int16_t UTL_SET_INSERT(UtlSet* set, int16_t e);
int16_t UTL_SET_DELETE(UtlSet* set, int16_t e);
int16_t UTL_SET_MEMBER(const UtlSet* set, int16_t e);
int16_t UTL_SET_COUNT(const UtlSet* set);
int16_t UTL_SET_FIRST(const UtlSet* set);
int16_t UTL_SET_NEXT(const UtlSet* set, int16_t k);

constexpr int kLineChars = 132;  // a line is read as at most this many characters

int16_t UTL_READ_LINE(char* buffer, int length, FILE* file);
// UTL_READ_LINE that also says how many bytes of the stream the line took (0 when none).
int16_t utl_read_line_counted(char* buffer, int length, FILE* file, long* consumed);
int16_t UTL_GET_FLOAT(const char* field, int width, float* out);
int16_t UTL_GET_INT(const char* field, int width, int16_t* out);
int16_t UTL_PAD_COPY(const char* source, int count, char* destination);
int16_t UTL_TRIM(char* text);
void UTL_UPCASE(const char* source, char* destination);
char* UTL_STR_SAVE(const char* text);  // copy in host memory, nullptr on failure
