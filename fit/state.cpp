// The fit's program-wide state and the giving up of the AUXILIARY molecule, which the pair
// dialogue (on a quit) and the clean-up of the program both do.
#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

FitState fit;

void fit_reset() { fit = FitState{}; }

void fit_release_aux(bool picture_first)
{
    if (fit.aux_mol != 0 && !fit.aux_from_file) {
        // Workspace data the user picked on the screen: back where it was, unchanged.
        MolHeader* h = PC_MOL_FIND_HDR(fit.aux_mol);
        if (fit.aux_pic != 0) {
            if (fit.aux_in_view2 && fit.aux_home_view != 2)
                host_view_take_out(2, fit.aux_pic);
            if (fit.aux_home_view != 0 && (fit.aux_home_view != 2 || !fit.aux_in_view2))
                host_view_show(fit.aux_home_view, fit.aux_pic);
            host_picture_unmark(fit.aux_pic);
        }
        if (h)
            h->view = fit.aux_home_view;
        else
            UTL_ERROR_CLEAR();
    } else if (picture_first) {
        if (fit.aux_pic != 0)
            host_picture_delete(fit.aux_pic);
        if (fit.aux_mol != 0)
            PC_MOL_DELETE(fit.aux_mol);
    } else {
        if (fit.aux_mol != 0)
            PC_MOL_DELETE(fit.aux_mol);
        if (fit.aux_pic != 0)
            host_picture_delete(fit.aux_pic);
    }
    fit.aux_in_view2 = 0;
    fit.aux_mol = 0;
    fit.aux_pic = 0;
    fit.aux_rec = Far<PicRecord>{};
}
