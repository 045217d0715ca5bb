// The end of a fit: the auxiliary molecule moved onto the main one, atom by atom and vertex
// by vertex in place, and shown in the main view with the main picture's state; the
// cleanup of an abandoned or failed run; and the program itself.
//
// Atom blocks hold 30 records, vertex blocks 50 vertices; both chains are walked through
// bounds-checked far pointers and checked whole before the first atom moves, so a damaged
// chain fails the transform without leaving a half-moved molecule.
#include <cstdio>

#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

FitState fit;

void fit_reset() { fit = FitState{}; }

namespace {

constexpr int16_t kResultRow = 9;

int16_t transform_failed(int number)
{
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "FIT_TRANSFORM (%d)", number);
    UTL_ERROR_ADD_TRACE(text);
    return 0;
}

// A chain the transform cannot walk: recorded under the transform's own name and number.
int16_t transform_broken(int number)
{
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "FIT_TRANSFORM (%d)", number);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, text);
    return 0;
}

// True when the chain from `first` has blocks for `count` entries of `per_block` each,
// every link naming a whole block of its kind.
template <class Block>
bool chain_holds(Far<Block> first, int count, int per_block)
{
    FarChain chain = far_chain();
    Block* b = far_follow(&chain, first);
    for (int k = per_block; b && k < count; k += per_block)
        b = far_follow(&chain, b->next);
    return b != nullptr || count == 0;
}

}  // namespace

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

int16_t FIT_TRANSFORM(const Vec3* aux_centroid, const Mat3* r, const Vec3* main_centroid,
                      double rms)
{
    Vec3 d = {float(double(main_centroid->x) - aux_centroid->x),
              float(double(main_centroid->y) - aux_centroid->y),
              float(double(main_centroid->z) - aux_centroid->z)};
    MolHeader* h = PC_MOL_FIND_HDR(fit.aux_mol);
    if (!h)
        return transform_failed(41);
    PicRecord* rec = far_ptr(host_picture_record(fit.aux_pic));
    if (!rec)
        return transform_broken(42);
    int n = h->n_atoms;
    if (!chain_holds(h->atoms, n, kRecordsPerBlock))
        return transform_broken(43);
    if (!chain_holds(rec->vertices, n, kVerticesPerBlock))
        return transform_broken(44);

    AtomBlock* atoms = far_block(h->atoms);
    VertexBlock* vertices = far_block(rec->vertices);
    for (int k = 1; k <= n; ++k) {
        AtomRecord& a = atoms->rec[(k - 1) % kRecordsPerBlock];
        PicVertex& v = vertices->v[(k - 1) % kVerticesPerBlock];
        Vec3 p = pc_atom_coords(a);
        UTL_GEOM_ROTATE(aux_centroid, r, &p);
        a.x = float(double(p.x) + d.x);
        v.x = pc_vertex_coord(a.x);
        a.y = float(double(p.y) + d.y);
        v.y = pc_vertex_coord(a.y);
        a.z = float(double(p.z) + d.z);
        v.z = pc_vertex_coord(a.z);
        if (k < n && k % kRecordsPerBlock == 0)
            atoms = far_block(atoms->next);
        if (k < n && k % kVerticesPerBlock == 0)
            vertices = far_block(vertices->next);
    }

    uint8_t state[kPictureStateBytes];
    host_picture_get_state(fit.main_pic, state);
    host_picture_set_state(fit.aux_pic, state);
    host_picture_unmark(fit.main_pic);
    host_view_show(1, fit.aux_pic);
    h->view = 1;

    snprintf(fit.msg_buf, sizeof fit.msg_buf, "Root mean square distance = %6.3f", rms);
    host_show_text(5, kResultRow, fit.msg_buf);
    return 1;
}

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
