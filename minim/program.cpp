// minim: minimises the force-field energy of the molecule that minsetup prepared.
//
// It takes the ForceFieldData from the workspace, runs KOR_MATH_FUMICOG on its coordinates
// with ff_energy, reports every iteration (status file, message lines, picture, key poll),
// writes the result into the molecule with ff_setdown and releases the structure. It ends
// with status 0, or 255 when it cannot start; the menu minsetup left is removed either way.
#include <cstdlib>

#include "minim/energy.h"
#include "minim/ffview.h"
#include "minim/fumicog.h"
#include "minim/minim.h"
#include "minsetup/ff.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr int kMsgColumn = 5;
constexpr int kMsgRow = 23;
constexpr int kStatusFailed = 255;
constexpr int kNameChars = 80;

int16_t menu_handle = 0;

int end_with(int status)
{
    if (UTL_ERROR_PENDING())
        UTL_ERROR_REPORT();
    host_menu_remove(menu_handle, 0);
    return status;
}

int fail(const char* message)
{
    host_show_text(kMsgColumn, kMsgRow, message);
    return end_with(kStatusFailed);
}

// The driver hands ff_run_energy and this report the run; the report is of its structure.
int16_t report_run(int16_t n, const float* x, void* run, double f, const float* g, double gg,
                   int16_t iter, int16_t k)
{
    return minim_report(n, x, static_cast<FfRun*>(run)->s, f, g, gg, iter, k);
}

}  // namespace

int minim_main()
{
    menu_handle = 0;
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

    char name[kNameChars + 1];
    pc_copy_far_text(header->name, name, sizeof name);
    if (!minim_status_open(name, header->n_atoms, header->n_bonds)) {
        // Nothing is minimised and the structure stays as minsetup left it.
        return end_with(kStatusFailed);
    }
    // A structure that does not resolve, or whose terms name atoms it does not have,
    // is as unusable as none at all.
    if (UTL_ERROR_PENDING() || !s || !ff_check(s)) {
        host_show_text(kMsgColumn, kMsgRow, "*** INVALID FORCE FIELD DATA STRUCTURE ***");
        if (minim_status.file)
            fclose(minim_status.file);
        minim_status.file = nullptr;
        return end_with(kStatusFailed);
    }
    menu_handle = s->menu_handle;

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
        FfRun run{s, {}};
        KOR_MATH_FUMICOG(int16_t(n), x, g, est, ff_run_energy, &run, report_run, eps, limit, &fret);
        ff_setdown(s);
        if (add_unfilled_valences(cur) > 0)
            PC_MOL_REDISPLAY(cur, 1);
        host_delete(g_block);
    }
    comm->ff_data = Far<ForceFieldData>{0};
    minim_status_close(false);
    return end_with(0);
}
