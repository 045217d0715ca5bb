// minsetup: prepares a picked molecule for minimisation and leaves its ForceFieldData in
// the workspace (CommArea.ff_data) for minim, with the program's menu still shown.
//
// Every way out but success removes the menu; the exit status is 0 (success, or nothing
// to do) or 255 (failure). A structure left by an earlier minsetup that no minim took
// over is released (without writing its coordinates back) and its menu removed, so the
// workspace never keeps an unreferenced structure.
#include "minsetup/program.h"

#include "minsetup/setup.h"
#include "minsetup/tables.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr int16_t kMsgColumn = 5;
constexpr int16_t kStatusRow = 23;
constexpr double kCollision = 0.001;
constexpr float kNudge = 0.001f;

int16_t g_menu = 0;

void status(const char* text) { host_show_text(kMsgColumn, kStatusRow, text); }

// Ends with status s: the menu removed.
int end(int s)
{
    host_menu_remove(g_menu, 0);
    return s;
}

// Shows the failure, acknowledges it and ends with status s.
int end_with(const char* text, int s)
{
    if (text)
        status(text);
    host_msg_done16();
    return end(s);
}

double magnitude(double d) { return d > 0.0 ? d : -d; }

// Releases the structure an earlier set-up left and removes its menu.
void release_previous()
{
    if (pc_comm->ff_data.null())
        return;
    if (ForceFieldData* old = far_ptr(pc_comm->ff_data)) {
        if (old->menu_handle != 0 && old->menu_handle != g_menu)
            host_menu_remove(old->menu_handle, 0);
        ff_release(old);
    }
}

}  // namespace

int16_t minsetup_remove_unfilled(int16_t m, MolHeader* header, bool* removed)
{
    int16_t u = PC_ATYPE_ID("~");
    *removed = false;
    for (int i = header->n_atoms; i >= 1; --i) {
        AtomRecord* a = PC_FIND_ATOM(m, int16_t(i));
        if (!a)
            return 0;
        if (a->type != u)
            continue;
        *removed = true;
        for (int b = header->n_bonds; b >= 1; --b) {
            BondRecord* bond = PC_FIND_BOND(m, int16_t(b));
            if (!bond)
                return 0;
            if (bond->atom1 == i || bond->atom2 == i)
                PC_DELETE_BOND(header, bond);
        }
        PC_DELETE_ATOM(header, a);
    }
    return 1;
}

int16_t minsetup_separate(int16_t m, MolHeader* header)
{
    for (int i = header->n_atoms; i >= 1; --i)
        for (int j = i - 1; j >= 1; --j) {
            AtomRecord* ai = PC_FIND_ATOM(m, int16_t(i));
            AtomRecord* aj = ai ? PC_FIND_ATOM(m, int16_t(j)) : nullptr;
            if (!aj)
                return 0;
            if (magnitude(ai->x - aj->x) < kCollision && magnitude(ai->y - aj->y) < kCollision &&
                magnitude(ai->z - aj->z) < kCollision)
                aj->z = aj->z + kNudge;
        }
    return 1;
}

int16_t minsetup_atoms_kept(int16_t m, const MolHeader* header)
{
    int16_t u = PC_ATYPE_ID("~");
    int kept = 0;
    for (int i = 1; i <= header->n_atoms; ++i) {
        const AtomRecord* a = PC_FIND_ATOM(m, int16_t(i));
        if (!a)
            return -1;
        kept += a->type != u;
    }
    return int16_t(kept);
}

int minsetup_main()
{
    ff_math_report_register();
    UTL_MSG_CLEAR(0);
    g_menu = host_menu_new(1, 1);
    host_menu_show(g_menu);
    status("SETTING UP");
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        status("*** ERROR: Bad entry point ***");
        return end(kMinsetupFailure);
    }
    release_previous();
    pc_comm->ff_data = Far<ForceFieldData>{0};

    int16_t m = SET_CUR_MOL("Pick molecule to be minimized");
    if (m == -1)
        return end_with(nullptr, kMinsetupSuccess);
    if (m <= 0)
        return end_with("No Molecules Available", kMinsetupSuccess);
    MolHeader* header = PC_MOL_FIND_HDR(m);
    if (!header)
        return end_with("*** ERROR: Molecule not found ***", kMinsetupFailure);
    // The atom limit first, counted as the set-up will count them (unfilled valences
    // removed): the passes below take time growing with the square of the atoms, and a
    // molecule too large is refused unchanged.
    if (!ff_atoms_fit(m, minsetup_atoms_kept(m, header)))
        return end_with("*** ERROR OCCURRED IN SETUP ***", kMinsetupFailure);
    bool removed = false;
    if (!minsetup_remove_unfilled(m, header, &removed))
        return end_with("*** ERROR WHILE REMOVING UNFILLED VALENCES ***", kMinsetupFailure);
    if (!minsetup_separate(m, header))
        return end_with("*** ERROR WHILE PERFORMING COLLISION CHECKS ***", kMinsetupFailure);
    if (removed)
        PC_MOL_REDISPLAY(m, 1);

    ForceFieldData* s = ff_setup(m);
    if (UTL_ERROR_PENDING() || !s) {
        if (s)
            ff_release(s);  // never published: nothing may keep it
        return end_with("*** ERROR OCCURRED IN SETUP ***", kMinsetupFailure);
    }
    s->menu_handle = g_menu;
    pc_comm->ff_data = far_of(s);
    status("SETUP COMPLETE");
    return kMinsetupSuccess;
}
