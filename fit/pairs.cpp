// The pair dialogue: the user picks one atom in the main view and then its partner in the
// auxiliary view, pair after pair, until READY TO FIT (at least three pairs) or a quit.
// Both atoms of a pair are marked in the colour of its pair number. The pairs go into a
// list of blocks of 30 in host memory that grows without limit.
#include <cstdio>

#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr int16_t kPickMask = 12;
constexpr int16_t kPairRow = 9;
constexpr int16_t kErrorRow = 23;
constexpr int16_t kMarkMode = 111;
constexpr int16_t kItemMain = 1, kItemAux = 2, kItemReady = 3;
constexpr int16_t kPicksNeeded = 6;  // three complete pairs

void clear_block(PairBlock* b)
{
    b->next = Far<PairBlock>{0};
    for (AtomPair& p : b->slot) {
        p.main_atom = 0;
        p.aux_atom = 0;
        p.weight = 0.0f;
    }
}

// True when the vertex names an atom of the molecule.
bool names_atom(int16_t molecule, int32_t vertex)
{
    MolHeader* h = PC_MOL_FIND_HDR(molecule);
    if (!h) {
        UTL_ERROR_CLEAR();  // handled: the pick is refused
        return false;
    }
    return vertex >= 0 && vertex < h->n_atoms;
}

// Failure of the dialogue: the list (if any) is given back without disturbing the failure.
// quit is 0, so that the caller tells a failure from a quit.
PairBlock* pairs_failed(int16_t* quit, PairBlock* list)
{
    *quit = 0;
    UTL_ERROR_PUSH();
    FIT_FREE_PAIRS(list);
    UTL_ERROR_POP();
    return nullptr;
}

}  // namespace

int16_t FIT_FREE_PAIRS(PairBlock* list)
{
    FarChain chain = far_chain();
    Far<PairBlock> f = far_of(list);
    while (PairBlock* b = far_follow(&chain, f)) {
        Far<PairBlock> next = b->next;
        host_delete(f);
        f = next;
    }
    return 1;
}

int16_t FIT_APPEND_PAIR(PairBlock* list, const AtomPair* pair)
{
    PairBlock* last = list;
    FarChain chain = far_chain();
    for (PairBlock* b = list; b; b = far_follow(&chain, b->next))
        last = b;
    AtomPair* slot = nullptr;
    for (int k = 0; last && k < kPairsPerBlock && !slot; ++k)
        if (last->slot[k].main_atom == 0)
            slot = &last->slot[k];
    if (last && !slot) {
        PairBlock* fresh = far_ptr(host_new<PairBlock>(1));
        if (fresh) {
            clear_block(fresh);
            last->next = far_of(fresh);
            slot = &fresh->slot[0];
        }
    }
    if (!slot) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "FIT_APPEND_PAIR");
        return 0;
    }
    slot->main_atom = pair->main_atom;
    slot->aux_atom = pair->aux_atom;
    slot->weight = 1.0f;
    return 1;
}

PairBlock* FIT_GET_PAIRS(int16_t* quit)
{
    *quit = 1;
    UTL_MSG_CLEAR(0);
    int16_t menu = host_menu_new(1, 11);
    if (menu == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "FIT_GET_PAIRS");
        return pairs_failed(quit, nullptr);
    }
    host_menu_add(menu, 11, "MAIN WINDOW", 0, "FIT_M.HLP");
    host_menu_add(menu, 11, "AUXILIARY WINDOW", 0, "FIT_S.HLP");
    host_menu_add(menu, 11, "READY TO FIT", 0, "FIT_R.HLP");
    host_menu_show(menu);

    PairBlock* list = far_ptr(host_new<PairBlock>(1));
    if (!list) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "FIT_GET_PAIRS");
        return pairs_failed(quit, nullptr);
    }
    clear_block(list);

    bool done = false, keep = false, want_main = true;
    int picks = 0, pair_number = 0;
    AtomPair pending{0, 0, 1.0f};
    while (!done) {
        if (!keep) {
            if (want_main) {
                ++pair_number;
                host_view_main();
                snprintf(fit.msg_buf, sizeof fit.msg_buf,
                         "Pair %d: Pick an atom from the MAIN window ", pair_number);
            } else {
                host_view_aux();
                snprintf(fit.msg_buf, sizeof fit.msg_buf,
                         "Pair %d: Pick an atom from the AUXILIARY window", pair_number);
            }
            host_show_text(5, kPairRow, fit.msg_buf);
        }
        keep = false;

        HostPick pick{};
        do {
            pick = HostPick{};
            host_next_pick(&pick, kPickMask);
            if (pick.other == 0 && pick.view == 1 && pick.picture == 0)
                host_view_main();
        } while (pick.picture == 0 && pick.item == 0 && pick.other == 0);
        UTL_MSG_CLEAR(0);

        if (pick.item == -1) {
            fit_release_aux(false);  // molecule, then picture
            FIT_FREE_PAIRS(list);
            list = nullptr;
            done = true;
        } else if (pick.item == kItemReady) {
            if (picks < kPicksNeeded) {
                host_show_text(5, kErrorRow, "At least 3 pairs of atoms must be specified");
                keep = true;
            } else {
                *quit = 0;
                done = true;
            }
        } else if (pick.item == kItemMain) {
            keep = true;
            host_view_main();
        } else if (pick.item == kItemAux) {
            keep = true;
            host_view_aux();
        } else if (pick.picture == 0) {
            // Neither a pick nor an item: the prompt is built anew.
        } else if (pick.picture != (want_main ? fit.main_pic : fit.aux_pic) ||
                   !names_atom(want_main ? fit.main_mol : fit.aux_mol, pick.vertex)) {
            host_show_text(5, kErrorRow, "Wrong molecule picked");
            keep = true;
        } else {
            ++picks;
            int16_t colour = int16_t((pair_number + 7) % 15 + 1);
            if (want_main) {
                pending.main_atom = int16_t(pick.vertex + 1);
                host_colour_vertex(fit.main_rec.off, colour, pick.vertex, kMarkMode);
            } else {
                pending.aux_atom = int16_t(pick.vertex + 1);
                host_colour_vertex(fit.aux_rec.off, colour, pick.vertex, kMarkMode);
                if (!FIT_APPEND_PAIR(list, &pending)) {
                    UTL_ERROR_ADD_TRACE("FIT_GET_PAIRS");
                    return pairs_failed(quit, list);
                }
            }
            if (!keep)
                want_main = !want_main;
        }
    }

    host_view_main();
    if (fit.aux_pic != 0) {
        host_view_take_out(2, fit.aux_pic);
        fit.aux_in_view2 = 0;
        host_picture_unmark(fit.aux_pic);
    }
    UTL_MSG_CLEAR(0);
    host_menu_remove(menu, 0);
    return list;
}
