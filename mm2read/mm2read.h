// mm2read: imports the result of an MM2 force-field run as a new molecule.
//
// The MM2 atom type table (MM2.TAB, read once into host memory and kept in
// pc_comm->mm2_types), the file-name prompt, the readers of the two MM2 card layouts
// (1985: one output file with coordinates and connectivity; 1977: coordinates from the
// output file, connectivity from the input file) and the bond types of the host's pair
// table. Every reader takes an open stream, so tests and fuzzing feed it from memory.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pclib/file/molbuild.h"
#include "pclib/mol/records.h"

// MM2 files and MM2.TAB are 80-column cards, read as the library's fixed-column lines
// (card_next on a MolBuild reader state, fields by CardField).

// The MM2 atom type table.
constexpr const char* kMm2TableFile = "MM2.TAB";
constexpr int kMm2MaxTypes = 999;   // MM2 type numbers have three columns
constexpr int16_t kMm2Layout77 = 1;  // layout value of the 1977 card layout

// Reads MM2.TAB from the current directory into pc_comm->mm2_types; 1 also when the
// table is already loaded, 0 on failure (the table is then not loaded).
int16_t mm2_read_atypes();
// The same from an open stream (rewound once for the second pass; not closed).
int16_t mm2_read_atypes_stream(FILE* file);
// Releases the loaded table (labels, type names, records, descriptor); mm2_types null.
void mm2_free_atypes();

// File-name prompt on the message line (request 70 reads the answer).
constexpr int kAnswerChars = 40;              // longest typed answer
constexpr int kAnswerBytes = kAnswerChars + 1;  // size of prompt_for_file's result
// Asks for a file name until one is acceptable: mode 1 = the file must exist in the
// current directory, 0 = a new file (an existing one only when the user says Y). ext
// (".MOL" or "MOL") makes the name an 8.3 name with that extension; nullptr takes the
// answer as it is. Returns 1; *flag is 1 when a name was chosen into out, 0 on Ctrl-Z
// (or a declined overwrite).
int16_t prompt_for_file(char out[kAnswerBytes], const char* ext, const char* prompt,
                        const char* dflt, int16_t mode, int16_t* flag);

// The reader state of the import: the molecule being built (mol 0 and header null until
// it is created) and the file the current reader works on.
extern MolBuild mm2_mol;

constexpr int kMolNameChars = 20;  // a molecule's name: title columns 1-20, and a NUL

// The readers. Each works on mm2_mol and records its failure with a stage number.
int16_t MM2_GET_ATOMS_V85(FILE* file);  // appends the atoms, then rewinds the file
int16_t MM2_GET_ATOMS_V77(FILE* file);  // appends the atoms (not rewound)
int16_t MM2_GET_BONDS(FILE* file);      // names the molecule, appends the bonds
// Bond type of a bond between atom types a and b from the host's pair table, and the
// entry's first four bytes. 0 (with the failure recorded) when there is no pair table
// ("Bond table pointer is bad") or the pair lies outside it.
int16_t get_pair_entry(int16_t a, int16_t b, uint32_t* value, int16_t* bond_type);

// The import's steps, shared by the program and the fuzz targets.
// Creates the molecule with its 21-byte name block; it becomes the current molecule.
int16_t mm2_begin();
// Deletes the molecule being built (if any) with its name; restores the current molecule.
void mm2_discard();
// A molecule whose title was blank is named after the output file up to its first ".".
void mm2_name_from_file(const char* file_name);
// The 1985 layout from one stream: MM2_GET_ATOMS_V85, then MM2_GET_BONDS.
int16_t mm2_import_85(FILE* output);

// The whole program (request 62, table, prompts, import, display, report).
int mm2read_main();
