// Molecule files, the molecules directory and the file menu.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kPathBytes = 64;       // mol_path, saved_path
constexpr int kFileTableSize = 90;   // files listed at most
constexpr int kFileNameBytes = 13;   // 8 + "." + 3 + NUL

// Program-wide directory data of the programs that read molecule files.
extern char mol_path[kPathBytes];
extern char saved_path[kPathBytes];
extern char file_table[kFileTableSize][kFileNameBytes];

// Fixed-column lines: reads the next line with UTL_READ_LINE (at most 132 characters, the
// first 80 kept) into line, then turns the line end (LF, CR-LF) and every position after
// it into blanks, so columns 1-80 always hold text: a line that ends inside a field reads
// as blanks there. Returns the number of characters read, line end included (at most 80),
// or -1 at end of file or on a read error; *text_length, when given, receives the length
// of the line's text without its line end.
constexpr int kCardChars = 80;
int16_t pc_read_card(FILE* file, char line[kCardChars + 1], int* text_length = nullptr);

// Molecule file reader: a new molecule from a ".MOL"/".FRG" file of the current directory.
int16_t PC_EFILE_READ_MOL(const char* name);
// The same from an open stream; `name` names the molecule (up to its first ".").
int16_t pc_efile_read_mol_stream(FILE* file, const char* name);

// Molecules directory.
int16_t get_cur_path(char* buffer);
int16_t set_path(const char* path);
int16_t test_path(const char* path);
int16_t find_files(const char* pattern, char (*table)[kFileNameBytes], int16_t max);
int16_t FIND_FILE_EXT(const char* ext, char (*table)[kFileNameBytes], int16_t max);
int16_t bld_file_menu(const char* ext, int16_t* count, int16_t max);
