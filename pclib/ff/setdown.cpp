// Set-down: the coordinates back into the molecule and its picture, and the release of the
// structure with all its blocks.
//
// ff_store_coords copies at most as many atoms as both the structure and the molecule
// have now, and only into vertex blocks the picture has: the molecule may have gained or
// lost atoms since the set-up (another program ran between minsetup and minim).
#include <algorithm>
#include <cstdio>

#include "pclib/ff/ff.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

int16_t ff_store_coords(const ForceFieldData* s, const float* x)
{
    MolHeader* h = s ? PC_MOL_FIND_HDR(s->mol_id) : nullptr;
    if (!h || !x)
        return 0;
    int n = std::min<int>(s->n_atoms, h->n_atoms);
    PicRecord* pic = far_ptr(host_picture_record(h->picture));
    FarChain atom_chain = far_chain(), vertex_chain = far_chain();
    AtomBlock* atoms = far_follow(&atom_chain, h->atoms);
    VertexBlock* vertices = pic ? far_follow(&vertex_chain, pic->vertices) : nullptr;
    for (int i = 0; i < n && atoms; ++i) {
        AtomRecord& a = atoms->rec[i % kRecordsPerBlock];
        a.x = x[3 * i];
        a.y = x[3 * i + 1];
        a.z = x[3 * i + 2];
        if (vertices) {
            PicVertex& v = vertices->v[i % kVerticesPerBlock];
            v.x = pc_vertex_coord(a.x);
            v.y = pc_vertex_coord(a.y);
            v.z = pc_vertex_coord(a.z);
            if (i % kVerticesPerBlock == kVerticesPerBlock - 1)
                vertices = far_follow(&vertex_chain, vertices->next);
        }
        if (i % kRecordsPerBlock == kRecordsPerBlock - 1)
            atoms = far_follow(&atom_chain, atoms->next);
    }
    return 1;
}

int16_t ff_release(ForceFieldData* s)
{
    if (!s)
        return 0;
    host_delete(s->coords);
    host_delete(s->atom_type);
    host_delete(s->atype_type);
    host_delete(s->type_atype);
    host_delete(s->bonds);
    host_delete(s->bond_params);
    host_delete(s->angles);
    host_delete(s->torsions);
    host_delete(s->oops);
    if (UtlSet* pairs = far_ptr(s->vdw_pairs))
        UTL_SET_FREE(pairs);
    host_delete(s->vdw_radius);
    host_delete(s->vdw_eps);
    host_delete(s->term_energy);
    host_delete(far_of(s));
    return 1;
}

int16_t ff_setdown(ForceFieldData* s)
{
    if (!s)
        return 0;
    if (!PC_MOL_FIND_HDR(s->mol_id)) {
        printf("invalid molecule %d (setdown)\n", s->mol_id);
        return 0;
    }
    const float* coords = far_array(s->coords, uint32_t(3 * std::max<int>(s->n_atoms, 1)));
    if (!s->coords.null() && coords) {
        ff_store_coords(s, coords);
        host_redraw();
    }
    return ff_release(s);
}
