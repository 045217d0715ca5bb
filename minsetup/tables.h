// Reading the parameter tables: streams of white-space separated fields, one record at
// a time, and the mapping of a table's type symbol to a force-field type.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pclib/ff/ffdata.h"

// A type symbol keeps at most this many characters; the rest of a longer run is read and
// dropped (only the first four take part in the lookup).
constexpr int kFfSymbolChars = 15;

struct FfSymbol {
    char text[kFfSymbolChars + 1];
};

// One field each ("%s", "%f", "%d"); false at the end of the stream or when the field does
// not convert. An integer outside int16 does not convert.
bool ff_read_symbol(FILE* file, FfSymbol* out);
bool ff_read_float(FILE* file, float* out);
bool ff_read_int(FILE* file, int16_t* out);

constexpr int16_t kFfUndefined = -2;  // the symbol names no atom type (reported)
constexpr int16_t kFfAbsent = -1;     // an atom type that no atom of the molecule has

// The force-field type of a table symbol: the type, kFfAbsent, or kFfUndefined after
// showing `undefined` formatted with the symbol and clearing the lookup's failure.
int16_t ff_symbol_type(const ForceFieldData* s, const FfSymbol& symbol, const char* undefined);

// The wildcard's force-field type w (-1 when the workspace has no "*" type or it has none).
int16_t ff_wildcard(const ForceFieldData* s);
// A table type t matches an atom's force-field type a when t = a or t = w.
inline bool ff_matches(int16_t t, int16_t a, int16_t w) { return t == a || (w >= 0 && t == w); }

// Shows "*** ... ***\n" and clears the failure when one is pending after a table opened.
void ff_clear_pending(const char* message);
