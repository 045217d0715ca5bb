// The choice of the MAIN and the AUXILIARY molecule: a molecule picked on the screen or a
// molecule file chosen from the menu of the molecules directory. The file menu is built
// once and stays up from the MAIN choice to the end of the AUXILIARY one; the AUXILIARY
// molecule ends up shown in the auxiliary view.
#include <cstdio>

#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr int16_t kMenuMax = 90;
constexpr int16_t kPickMask = 12;  // menu items and picks in the views
constexpr int16_t kPromptRow = 16;
constexpr int16_t kErrorRow = 23;
constexpr int16_t kMarkMode = 111;

void show(int16_t row, const char* text) { host_show_text(5, row, text); }

// Removes the file menu (once).
void remove_file_menu()
{
    if (fit.file_menu != 0)
        host_menu_remove(fit.file_menu, 0);
    fit.file_menu = 0;
}

// A picture the auxiliary view did not take (or half built) goes again, so the molecule
// never names a picture that is not shown.
void drop_picture(MolHeader* h)
{
    if (h->picture != 0) {
        host_picture_delete(h->picture);
        h->picture = 0;
    }
}

}  // namespace

int16_t PICK_MOL_OR_ITEM(const char* prompt, int16_t* item, MolHeader** header, int16_t* atom,
                         int16_t* quit, int16_t colour)
{
    *quit = 0;
    *atom = 0;
    *item = 0;
    UTL_MSG_CLEAR(2);
    for (;;) {
        HostPick pick{};
        do {
            show(kPromptRow, prompt);
            pick = HostPick{};
            host_next_pick(&pick, kPickMask);
            if (pick.item == -1) {
                *quit = 1;
                return 1;
            }
        } while (pick.picture == 0 && pick.item == 0);

        if (pick.item != 0) {
            *item = pick.item;
            break;
        }
        MolHeader* h = get_mol_from_seg(pick.picture);
        if (!h) {
            UTL_MSG_SHOW("Molecule not found");
            return 0;
        }
        // A vertex past the molecule's atoms names no atom: no molecule was picked, so the
        // pick is asked for again rather than taken as some other molecule.
        if (pick.vertex < 0 || pick.vertex >= h->n_atoms)
            continue;
        *header = h;
        *atom = int16_t(pick.vertex + 1);
        if (colour != 0)
            host_colour_vertex(host_picture_find(h->picture), colour, pick.vertex, kMarkMode);
        break;
    }
    UTL_MSG_CLEAR(2);
    return 1;
}

int16_t FIT_DSP_COMPONENT(int16_t molecule, int16_t mode)
{
    MolHeader* h = PC_MOL_FIND_HDR(molecule);
    if (!h) {
        snprintf(fit.msg_buf, sizeof fit.msg_buf, "Cannot find molecule %d", molecule);
        UTL_MSG_SHOW(fit.msg_buf);
        UTL_ERROR_ADD_TRACE("FIT_DSP_COMPONENT");
        return 0;
    }
    if (h->n_atoms == 0) {
        if (!PC_MOL_DELETE(molecule)) {
            UTL_ERROR_ADD_TRACE("FIT_DSP_COMPONENT");
            return 0;
        }
        fit.aux_mol = 0;
        return 1;
    }
    if (!PC_MOL_BLD_DSP(molecule, mode)) {
        drop_picture(h);
        UTL_ERROR_ADD_TRACE("FIT_DSP_COMPONENT");
        return 0;
    }
    if (host_view_show(2, h->picture) != 0) {
        // The view's refusal is this routine's own failure: recorded, not traced again.
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNotImplem, "FIT_DSP_COMPONENT");
        drop_picture(h);
        return 0;
    }
    h->view = 2;
    fit.aux_in_view2 = 1;
    host_view_aux();
    return 1;
}

int16_t FIT_GET_MOL(int16_t which, int16_t index)
{
    int16_t molecule = pc_read_picked_file(index, PC_EFILE_READ_MOL);
    if (molecule == 0) {
        UTL_MSG_CLEAR(0);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileNotFound, "FIT_GET_MOL");
        return 0;
    }
    if (which == 2)
        fit.aux_from_file = 1;
    int16_t ok = which == 1 ? PC_MOL_DSP(molecule, 1) : FIT_DSP_COMPONENT(molecule, 1);
    if (!ok) {
        UTL_ERROR_ADD_TRACE("FIT_GET_MOL");
        return 0;
    }
    UTL_MSG_CLEAR(0);
    return 1;
}

int16_t FIT_GET(int16_t which, int16_t* quit)
{
    *quit = 1;
    if (fit.file_menu == 0) {
        int16_t count = 0;
        fit.file_menu = bld_file_menu(".MOL", &count, kMenuMax);
        if (fit.file_menu == 0) {
            UTL_ERROR_ADD_TRACE("FIT_GET");
            return 0;
        }
        if (count == 0) {
            UTL_MSG_SHOW("No molecules found");
            UTL_MSG_CLEAR(0);
        }
    }
    snprintf(fit.msg_buf, sizeof fit.msg_buf, "Pick molecule or menu item for %s window",
             which == 1 ? "MAIN" : "AUXILIARY");

    bool again;
    do {
        int16_t item = 0, atom = 0;
        MolHeader* h = nullptr;
        if (!PICK_MOL_OR_ITEM(fit.msg_buf, &item, &h, &atom, quit, 0)) {
            remove_file_menu();
            return 0;
        }
        UTL_MSG_CLEAR(0);
        again = false;
        if (item != 0) {
            if (!FIT_GET_MOL(which, int16_t(item - 1))) {
                remove_file_menu();
                return 0;
            }
            *quit = 0;
        } else if (atom != 0) {
            if (which == 2 && h->picture == fit.main_pic) {
                again = true;
                show(kErrorRow, "ERROR: Cannot pick the same molecule twice.");
                show(kPromptRow, "Select another molecule.");
            } else if (which == 2) {
                fit.aux_from_file = 0;
                fit.aux_home_view = h->view;
                host_view_take_out(1, h->picture);
                host_view_show(2, h->picture);
                h->view = 2;
                fit.aux_in_view2 = 1;
                host_view_aux();
            }
            pc_comm->cur_mol = h->id;
            *quit = 0;
        }
    } while (again);

    if (which == 2 || *quit)
        remove_file_menu();
    return 1;
}

int16_t FIT_GET_MOLS(int16_t* quit)
{
    MolHeader* h = nullptr;
    if (!FIT_GET(1, quit))
        goto failed;
    fit.main_mol = pc_comm->cur_mol;
    if (*quit)
        return 1;
    h = PC_MOL_FIND_HDR(fit.main_mol);
    if (!h)
        goto failed;
    fit.main_mol = h->id;
    fit.main_pic = h->picture;
    fit.main_rec = host_picture_record(fit.main_pic);

    if (!FIT_GET(2, quit))
        goto failed;
    if (*quit)
        return 1;
    UTL_MSG_CLEAR(0);
    fit.aux_mol = pc_comm->cur_mol;
    h = PC_MOL_FIND_HDR(fit.aux_mol);
    if (!h)
        goto failed;
    fit.aux_mol = h->id;
    fit.aux_pic = h->picture;
    fit.aux_rec = host_picture_record(fit.aux_pic);
    return 1;

failed:
    UTL_ERROR_ADD_TRACE("FIT_GET_MOLS");
    return 0;
}
