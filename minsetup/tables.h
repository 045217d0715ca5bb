// Reading the parameter tables: the opener, streams of white-space separated fields, one
// record at a time, the mapping of a table's type symbol to a force-field type, and the
// set-up's message line. The stages (setup.h) stand above this file; it uses none of them,
// so tests and fuzz targets can feed it streams of their own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pclib/ff/ffdata.h"

// Formats into the program's message buffer and shows it at column 5, row 16.
void ff_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a parameter table by its plain name for reading; nullptr when it cannot.
using FfTableOpener = FILE* (*)(const char* name);
// Sets the opener (nullptr: the current folder, the default); returns the previous one.
FfTableOpener ff_set_table_opener(FfTableOpener opener);
// Opens a parameter table with the opener; shows "error reading NAME" when it cannot.
FILE* ff_table_open(const char* name);

// A type symbol keeps at most this many characters; the rest of a longer run is read and
// dropped (only the first four take part in the lookup).
constexpr int kFfSymbolChars = 15;

struct FfSymbol {
    char text[kFfSymbolChars + 1];
};

// One field each ("%s", "%f", "%d"); false at the end of the stream or when the field does
// not convert. An integer outside int16 does not convert, nor does a number that is not a
// finite float (nan, inf, or one past the float range such as 1e39).
bool ff_read_symbol(FILE* file, FfSymbol* out);
bool ff_read_float(FILE* file, float* out);
bool ff_read_int(FILE* file, int16_t* out);

constexpr int16_t kFfUndefined = -2;  // the symbol names no atom type (reported)
constexpr int16_t kFfAbsent = -1;     // an atom type that no atom of the molecule has

// The force-field type of a table symbol: the type, kFfAbsent, or kFfUndefined after
// showing `undefined` formatted with the symbol and clearing the lookup's failure.
int16_t ff_symbol_type(const ForceFieldData* s, const FfSymbol& symbol, const char* undefined);

// A table type t matches an atom's force-field type a when t = a or t = w.
inline bool ff_matches(int16_t t, int16_t a, int16_t w) { return t == a || (w >= 0 && t == w); }

// Shows "*** ... ***\n" and clears the failure when one is pending after a table opened.
void ff_clear_pending(const char* message);
