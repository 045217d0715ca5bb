// The file menu: a host menu of the molecule files of the molecules directory.
//
// Menu item k (from 1) is entry k-1 of file_table, so the caller turns a pick back into a
// file name. A menu that fails halfway is removed from the host before the failure is
// recorded: no half-built menu stays behind.
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/host/host.h"

namespace {

int16_t menu_failure(int error, int line)
{
    char text[64];
    snprintf(text, sizeof text, "bld_file_menu> error = %d  line = %d", error, line);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNotImplem, text);
    return 0;
}

}  // namespace

int16_t bld_file_menu(const char* ext, int16_t* count, int16_t max)
{
    if (max > kFileTableSize)
        max = kFileTableSize;
    set_path(mol_path);
    int16_t n = FIND_FILE_EXT(ext, file_table, max);
    *count = n;
    set_path(saved_path);
    if (UTL_ERROR_PENDING()) {
        UTL_ERROR_ADD_TRACE("bld_file_menu");
        return 0;
    }

    int16_t menu = host_menu_new(1, 11);
    if (menu == 0)
        return menu_failure(14, 1);
    for (int k = 0; k < n; ++k) {
        char base[kFileNameBytes];
        size_t len = strcspn(file_table[k], ".");
        if (len > 8)
            len = 8;
        memcpy(base, file_table[k], len);
        base[len] = '\0';
        int16_t r = host_menu_add(menu, 11, base, 0, "MOLS.HLP");
        if (r != 0) {
            host_menu_remove(menu, 0);
            return menu_failure(r, 2);
        }
    }
    host_menu_show(menu);
    return menu;
}
