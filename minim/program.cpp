// minim: minimises the force-field energy of the molecule that minsetup prepared.
//
// It takes the ForceFieldData from the workspace, runs KOR_MATH_FUMICOG on its coordinates
// with ff_energy, reports every iteration (status file, message lines, picture, key poll),
// writes the result into the molecule with ff_setdown and releases the structure. The
// protocol names the molecule of the set-up, which need not be the current one. It ends
// with status 0, or 255 when it cannot start, when the minimisation fails (the molecule
// then keeps the last point reported) or when the protocol could not be written whole;
// the menu minsetup left is removed either way.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "minim/energy.h"
#include "minim/fumicog.h"
#include "minim/minim.h"
#include "pclib/ff/ff.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"

namespace {

constexpr int kMsgColumn = 5;
constexpr int kMsgRow = 23;
constexpr int kStatusFailed = 255;
constexpr int kNameChars = 80;
constexpr int kTextChars = 162;

int16_t menu_handle = 0;
bool energy_not_finite = false;

int end_with(int status)
{
    if (UTL_ERROR_PENDING())
        UTL_ERROR_REPORT();
    host_menu_remove(menu_handle, 0);
    return status;
}

// An early end: the program's own message alone, with what the routines recorded cleared.
int fail(const char* message)
{
    host_show_text(kMsgColumn, kMsgRow, message);
    UTL_ERROR_CLEAR();
    host_menu_remove(menu_handle, 0);
    return kStatusFailed;
}

// The protocol of a run that found nothing to minimise: the header alone, written only
// where no protocol is yet, so the last run's protocol is never lost. 0 when it cannot be
// created.
int16_t header_only_protocol(const MolHeader* header)
{
    if (dos::file_exists(kStatusFile))
        return 1;
    char name[kNameChars + 1];
    pc_copy_far_text(header->name, name, sizeof name);
    if (!minim_status_open(name, header->n_atoms, header->n_bonds))
        return 0;
    minim_status_shut();
    return 1;
}

// The run's end when MINIM.STA could not be written whole: said on the message line.
void say_protocol_cut()
{
    char line[kTextChars];
    snprintf(line, sizeof line, "*** MINIM.STA NOT WRITTEN WHOLE (%s): THE PROTOCOL IS CUT ***",
             strerror(minim_status.write_error));
    host_show_text(kMsgColumn, kMsgRow, line);
}

// The driver hands minim_energy and this report the run; the report is of its structure.
int16_t report_run(int16_t n, const float* x, void* run, double f, const float* g, double gg,
                   int16_t iter, int16_t k)
{
    return minim_report(n, x, static_cast<FfRun*>(run)->s, f, g, gg, iter, k);
}

}  // namespace

double minim_energy(const float* x, float* g, void* run)
{
    double e = ff_run_energy(x, g, run);
    const ForceFieldData* s = static_cast<FfRun*>(run)->s;
    bool finite = std::isfinite(e);
    for (int i = 0, n = 3 * s->n_atoms; finite && i < n; i++)
        finite = std::isfinite(g[i]);
    if (!finite && !UTL_ERROR_PENDING()) {
        energy_not_finite = true;
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrIllegalValue, "FF_ENERGY");
        UTL_ERROR_SET_TEXT("ENERGY OR GRADIENT NOT FINITE");
    }
    return e;
}

int minim_main()
{
    menu_handle = 0;
    energy_not_finite = false;
    UTL_MSG_CLEAR(0);
    ff_math_report_register();
    if (!PC_GET_COMM_PTR(&pc_comm))
        return fail("*** BAD ENTRY POINT ***");
    CommArea* comm = pc_comm;
    int16_t cur = comm->cur_mol;
    if (cur == 0)
        return fail("*** NO CURRENT MOLECULE ***");
    MolHeader* header = PC_MOL_FIND_HDR(cur);
    if (!header)
        return fail("*** INVALID CURRENT MOLECULE ***");
    ForceFieldData* s = far_ptr(comm->ff_data);

    // A structure that does not resolve, whose terms name atoms it does not have, or whose
    // molecule is gone, is as unusable as none at all.
    MolHeader* subject = nullptr;
    if (!UTL_ERROR_PENDING() && s && ff_check(s))
        subject = PC_MOL_FIND_HDR(s->mol_id);
    if (!subject) {
        if (!header_only_protocol(header))
            return end_with(kStatusFailed);
        return fail("*** INVALID FORCE FIELD DATA STRUCTURE ***");
    }

    char name[kNameChars + 1];
    pc_copy_far_text(subject->name, name, sizeof name);
    if (!minim_status_open(name, subject->n_atoms, subject->n_bonds)) {
        // Nothing is minimised and the structure stays as minsetup left it.
        return end_with(kStatusFailed);
    }
    menu_handle = s->menu_handle;
    int16_t mol = s->mol_id;

    bool failed = false;
    int n = 3 * s->n_atoms;
    Far<float> g_block = host_new<float>(n);
    float* g = far_array(g_block, uint32_t(n));
    if (g) {
        for (int i = 0; i < n; i++)
            g[i] = 0.0f;
        double est = 0.0;
        int16_t limit = 0;
        float eps = 0.0f;
        host_get_iteration_limit(&limit);
        host_get_tolerance(&eps);
        if (UTL_ERROR_PENDING()) {
            host_show_text(kMsgColumn, kMsgRow, "*** PRE-FUMICOG ERROR ***");
            UTL_ERROR_CLEAR();
        }
        float fret = 0.0f;
        float* x = far_array(s->coords, uint32_t(n));
        minim_last_point.x.assign(x, x + n);
        minim_last_point.iteration = -1;
        FfRun run{s, {}};
        KOR_MATH_FUMICOG(int16_t(n), x, g, est, minim_energy, &run, report_run, eps, limit, &fret);
        // The driver fails only with its trace entry recorded. The molecule then gets the
        // last point reported, never one the energy could not be evaluated at.
        failed = UTL_ERROR_PENDING();
        if (energy_not_finite)
            UTL_ERROR_CLEAR();  // the program's own message says what happened
        if (failed)
            std::copy(minim_last_point.x.begin(), minim_last_point.x.end(), x);
        ff_setdown(s);
        if (add_unfilled_valences(mol) > 0)
            PC_MOL_REDISPLAY(mol, 1);
        host_delete(g_block);
    }
    comm->ff_data = Far<ForceFieldData>{0};
    if (failed) {
        char why[kTextChars] = "";
        if (energy_not_finite) {
            if (minim_last_point.iteration < 0)
                snprintf(why, sizeof why, "Energy or Gradient Not Finite at the Start Point");
            else
                snprintf(why, sizeof why, "Energy or Gradient Not Finite after Iteration %d",
                         minim_last_point.iteration);
        }
        minim_status_close(MinimEnd::kFailed, why[0] ? why : nullptr);
        host_show_text(kMsgColumn, kMsgRow,
                       energy_not_finite
                           ? "*** ENERGY OR GRADIENT NOT FINITE: MINIMIZATION STOPPED ***"
                           : "*** MINIMIZATION FAILED ***");
    } else {
        minim_status_close(MinimEnd::kComplete);
    }
    if (minim_status.write_error) {
        say_protocol_cut();
        failed = true;
    }
    return end_with(failed ? kStatusFailed : 0);
}
