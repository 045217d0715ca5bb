// The end of a fit: the auxiliary molecule moved onto the main one, atom by atom and vertex
// by vertex in place, and shown in the main view with the main picture's state.
//
// Atom blocks hold 30 records, vertex blocks 50 vertices; both chains are walked through
// bounds-checked far pointers and checked whole before the first atom moves, so a damaged
// chain fails the transform without leaving a half-moved molecule.
#include <cstdio>

#include "fit/fit.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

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
