// fit: the program's flow. The molecules directory is checked, the MAIN and AUXILIARY
// molecules chosen, the pairs picked, the superposition computed and the auxiliary molecule
// moved; a quit ends quietly after the clean-up, a failure through the failure exit with
// the error report. The exit status is always 0.
#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

void FIT_CLEANUP(PairBlock* list)
{
    fit_release_aux(true);
    if (fit.main_pic != 0)
        host_picture_unmark(fit.main_pic);
    FIT_FREE_PAIRS(list);
    UTL_MSG_CLEAR(0);
}

namespace {

// The failure exit: back to the start directory, the run cleaned up, the failure shown.
int failure_exit(bool path_saved, PairBlock* list)
{
    if (path_saved)
        set_path(saved_path);
    FIT_CLEANUP(list);
    UTL_ERROR_REPORT();
    UTL_MSG_CLEAR(0);
    return 0;
}

}  // namespace

int fit_main()
{
    UTL_MSG_CLEAR(0);
    if (!PC_GET_COMM_PTR(&pc_comm))
        return failure_exit(false, nullptr);

    int16_t err = 0;
    switch (pc_mol_dir_setup(&err)) {
    case MolDirSetup::kNoCurrentDir:
        // Without the start directory nothing could be restored: the run does not begin.
        pc_report_no_current_dir(err);
        return 0;
    case MolDirSetup::kBadMolDir:
        UTL_MSG_CLEAR(0);
        host_show_text(5, 23, "Error:  Path to molecules is bad.");
        host_show_text(5, 16, "Use configure system to change");
        set_path(saved_path);
        return 0;
    case MolDirSetup::kReady:
        break;
    }

    int16_t quit = 0;
    if (!FIT_GET_MOLS(&quit))
        return failure_exit(true, nullptr);
    set_path(saved_path);
    if (quit) {
        FIT_CLEANUP(nullptr);
        return 0;
    }

    PairBlock* list = FIT_GET_PAIRS(&quit);
    if (quit) {
        FIT_CLEANUP(nullptr);
        return 0;
    }
    if (!list)
        return failure_exit(true, nullptr);

    Vec3 aux_centroid, main_centroid;
    Mat3 r;
    float rms = 0.0f;
    if (!LSFIT(fit.main_mol, fit.aux_mol, list, &aux_centroid, &r, &main_centroid, &rms))
        return failure_exit(true, list);
    if (!FIT_TRANSFORM(&aux_centroid, &r, &main_centroid, double(rms)))
        return failure_exit(true, list);
    pc_comm->cur_mol = fit.aux_mol;
    FIT_FREE_PAIRS(list);
    return 0;
}
