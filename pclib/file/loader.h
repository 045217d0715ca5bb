// Loading molecule files picked from a menu: the menu loop of the loader programs and
// its parts, for every program that reads molecule files from a menu of the molecules
// directory. The reader is a parameter, so each program names the format it reads.
#pragma once

#include <cstdint>

// A molecule file reader: a new molecule from a file of the current directory, its
// number, or 0 with the failure on the error trace.
using MolFileReader = int16_t (*)(const char* name);

// File kinds of PC_GET: 1 ".MOL", 2 ".KOR", 3 ".FRG".
enum : int16_t { kKindMol = 1, kKindKor = 2, kKindFrg = 3 };
// The extension of a file kind (a kind outside 1..3 counts as 1).
const char* pc_file_kind_ext(int16_t kind);

// Reads the picked file file_table[index] of the molecules directory with `reader`:
// shows "Reading molecule : NAME" at row 16, enters mol_path, reads the file and goes back
// to saved_path. The new molecule's number, or 0 with the reader's failure on the trace.
int16_t pc_read_picked_file(int16_t index, MolFileReader reader);

// Loads one picked file: reads it, completes its bondless atoms with unfilled valences
// and has the host show it. 1, or 0 with FILE_NOT_FOUND or the display's failure traced
// for "GET_MOL".
int16_t GET_MOL(int16_t index, MolFileReader reader);
// The menu loop: a menu of the files of the kind, each pick loaded with GET_MOL until the
// user leaves the menu (1); 0 on failure, the menu removed. Molecules loaded before a
// failure stay in the workspace.
int16_t PC_GET(int16_t kind, MolFileReader reader);

// How the molecules directory was set up for a run.
enum class MolDirSetup {
    kReady,         // saved_path holds the current directory, mol_path the molecules one
    kNoCurrentDir,  // the current directory cannot be read (*dos_error says why)
    kBadMolDir,     // the configured molecules directory cannot be entered
};
// Fills saved_path with the current directory and mol_path with the host's molecules
// directory (host request 58), the current directory when none is set.
MolDirSetup pc_mol_dir_setup(int16_t* dos_error);
// Shows why the current directory could not be read (the DOS error of pc_mol_dir_setup).
void pc_report_no_current_dir(int16_t dos_error);

// A loader program: sets up the molecules directory, runs PC_GET with the kind and the
// reader and restores the directory. bad_path shows the program's own message when the
// configured molecules directory cannot be entered. Returns the program's exit status: 0,
// or 1 when the run ended with an error.
int pc_loader_main(int16_t kind, MolFileReader reader, void (*bad_path)());
