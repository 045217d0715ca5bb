// The loaders' menu loop and the loading of one picked file.
//
// The menu lists the files of one kind in the molecules directory; each pick reads the
// file with the caller's reader into a new molecule, completes its bondless atoms with
// unfilled valences and has the host show it. Molecules loaded before a failure stay in
// the workspace. The current directory is the start directory again whenever a reader
// has finished.
#include "pclib/file/loader.h"

#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/molbuild.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"

namespace {

const char* const kExtensions[] = {".MOL", ".KOR", ".FRG"};
constexpr int16_t kMenuMax = 90;
constexpr int16_t kPickItems = 8;

}  // namespace

const char* pc_file_kind_ext(int16_t kind)
{
    if (kind < kKindMol || kind > kKindFrg)
        kind = kKindMol;
    return kExtensions[kind - 1];
}

int16_t pc_read_picked_file(int16_t index, MolFileReader reader)
{
    char message[48];
    snprintf(message, sizeof message, "Reading molecule : %s", file_table[index]);
    host_show_text(5, 16, message);
    set_path(mol_path);
    int16_t mol = reader(file_table[index]);
    set_path(saved_path);
    return mol;
}

int16_t GET_MOL(int16_t index, MolFileReader reader)
{
    int16_t mol = pc_read_picked_file(index, reader);
    if (mol != 0 && !pc_check_has_atoms(mol, "GET_MOL"))
        mol = 0;
    if (mol == 0) {
        UTL_MSG_CLEAR(0);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileNotFound, "GET_MOL");
        return 0;
    }
    add_unfilled_valences(mol);
    if (UTL_ERROR_PENDING()) {
        // The completion stopped (the molecule or host memory is full): the half-completed
        // molecule is not kept, and the report says why.
        PC_MOL_DELETE(mol);
        UTL_ERROR_ADD_TRACE("GET_MOL");
        return 0;
    }
    if (PC_MOL_DSP(mol, 1)) {
        UTL_MSG_CLEAR(0);
        return 1;
    }
    UTL_ERROR_ADD_TRACE("GET_MOL");
    return 0;
}

int16_t PC_GET(int16_t kind, MolFileReader reader)
{
    int16_t files = 0;  // entries of file_table the menu shows
    int16_t menu = bld_file_menu(pc_file_kind_ext(kind), &files, kMenuMax);
    if (menu == 0) {
        UTL_ERROR_ADD_TRACE("PC_GET");
        return 0;
    }
    if (files == 0) {
        host_show_text(5, 23, "NO MOLECULES FOUND");
        host_msg_done41();
        UTL_MSG_CLEAR(0);
    }
    for (;;) {
        HostPick pick{};
        do
            host_next_pick(&pick, kPickItems);
        while (pick.item == 0 || pick.item > files);
        if (pick.item < 0) {
            host_menu_remove(menu, 0);
            return 1;
        }
        if (!GET_MOL(int16_t(pick.item - 1), reader)) {
            host_menu_remove(menu, 0);
            UTL_ERROR_ADD_TRACE("PC_GET");
            return 0;
        }
    }
}

MolDirSetup pc_mol_dir_setup(int16_t* dos_error)
{
    *dos_error = get_cur_path(saved_path);
    if (*dos_error != 0)
        return MolDirSetup::kNoCurrentDir;
    memset(mol_path, 0, sizeof mol_path);
    host_get_mol_dir(mol_path);
    mol_path[kPathBytes - 1] = '\0';
    if (mol_path[0] == '\0') {
        memcpy(mol_path, saved_path, sizeof mol_path);
        return MolDirSetup::kReady;
    }
    return test_path(mol_path) == 0 ? MolDirSetup::kReady : MolDirSetup::kBadMolDir;
}

void pc_report_no_current_dir(int16_t dos_error)
{
    UTL_MSG_CLEAR(0);
    host_show_text(5, 23,
                   dos_error == dos::kBufferTooSmall
                       ? "*** ERROR: current directory path is too long ***"
                       : "*** ERROR: current directory cannot be read ***");
    host_msg_done41();
    UTL_MSG_CLEAR(0);
}

int pc_loader_main(int16_t kind, MolFileReader reader, void (*bad_path)())
{
    UTL_MSG_CLEAR(0);
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        UTL_ERROR_REPORT();
        UTL_MSG_CLEAR(0);
        return 1;
    }
    int16_t err = 0;
    switch (pc_mol_dir_setup(&err)) {
    case MolDirSetup::kNoCurrentDir:
        // Nothing has been changed yet; without the start directory nothing can be
        // restored, so the program does not go on.
        pc_report_no_current_dir(err);
        return 1;
    case MolDirSetup::kBadMolDir:
        bad_path();
        return 1;
    case MolDirSetup::kReady:
        break;
    }
    int16_t ok = PC_GET(kind, reader);
    set_path(saved_path);
    if (ok)
        return 0;
    UTL_ERROR_REPORT();
    UTL_MSG_CLEAR(0);
    return 1;
}
