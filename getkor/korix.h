// The KORIX molecule file reader and the mapping of KORIX atom and bond type numbers onto
// this system's types.
#pragma once

#include <cstdint>
#include <cstdio>

// A new molecule from a ".KOR" file of the current directory; 0 on failure.
int16_t PC_EFILE_READ_KORIXMOL(const char* name);
// The same from an open stream (not closed here); `name` names the molecule.
int16_t pc_efile_read_korixmol_stream(FILE* file, const char* name);

int16_t kor_to_quor_atype(int16_t n);  // atom type number, 0 when none carries n
int16_t kor_to_quor_btype(int16_t n);  // 1-5 as given, anything else SINGLE
