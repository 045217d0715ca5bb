// The loaders' shared part: the menu loop PC_GET, the loading of one picked file GET_MOL
// and the start and end of a loader program around them.
#pragma once

#include <cstdint>

// File kinds of PC_GET: 1 ".MOL", 2 ".KOR", 3 ".FRG".
enum : int16_t { kKindMol = 1, kKindKor = 2, kKindFrg = 3 };

// The reader GET_MOL uses for a picked file (a file of the current directory): the
// molecule file reader unless the program sets another.
using MolReader = int16_t (*)(const char* name);
extern MolReader get_mol_reader;

int16_t PC_GET(int16_t kind);
int16_t GET_MOL(int16_t index);

// A loader program: sets up the molecules directory, runs PC_GET with the kind and
// restores the directory. bad_path shows the program's own message when the configured
// molecules directory cannot be entered. Returns the program's exit status: 0, or 1 when
// the run ended with an error.
int pc_loader_main(int16_t kind, void (*bad_path)());
