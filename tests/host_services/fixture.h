// Small helpers for the host services tests: a fresh workspace with events, the
// programs' view of a picture record, and a molecule shown in a view built through the
// request stubs as a program would build it.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/mol/records.h"
#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "platform/host/layout.h"
#include "platform/host/services.h"
#include "tests/support/support.h"

namespace hs {

inline PicRecord* record(uint32_t off) { return far_ptr(Far<PicRecord>{off}); }

inline host::HostPicture* host_record(uint32_t off)
{
    return static_cast<host::HostPicture*>(host::resolve(off, sizeof(host::HostPicture)));
}

// Vertex k of a picture, walked as the programs walk it (blocks of 50).
inline PicVertex* vertex(uint32_t rec, int k)
{
    PicRecord* r = record(rec);
    if (!r)
        return nullptr;
    VertexBlock* b = far_ptr(r->vertices);
    for (int i = 0; i < k / kVerticesPerBlock && b; ++i)
        b = far_ptr(b->next);
    return b ? &b->v[k % kVerticesPerBlock] : nullptr;
}

// The mark colour request 33 gave vertex k (host bytes of the vertex).
inline int16_t mark(uint32_t rec, int k)
{
    PicVertex* v = vertex(rec, k);
    return v ? reinterpret_cast<host::HostVertex*>(v)->mark : int16_t(-999);
}

// A molecule `id` with n atoms in the CommArea's table (slot `slot` of its first block),
// with picture `picture` of n vertices shown in `view` (0: not shown, no picture when 0).
inline void add_molecule(int16_t id, int16_t n_atoms, int16_t picture, int16_t view,
                         int slot = 0)
{
    ASSERT_NE(pc_comm, nullptr);
    MolTableBlock* block = far_ptr(pc_comm->mol_table);
    if (!block) {
        pc_comm->mol_table = host_new_cleared<MolTableBlock>(1);
        ASSERT_FALSE(pc_comm->mol_table.null());
        block = far_ptr(pc_comm->mol_table);
    }
    block->slot[slot] = host_new_cleared<MolHeader>(1);
    ASSERT_FALSE(block->slot[slot].null());
    MolHeader* hdr = far_ptr(block->slot[slot]);
    hdr->id = id;
    hdr->n_atoms = n_atoms;
    hdr->picture = picture;
    hdr->view = view;
    pc_comm->n_mols++;
    if (picture == 0)
        return;
    uint32_t rec = host_picture_new(picture);
    ASSERT_NE(rec, 0u);
    for (int k = 0; k < n_atoms; ++k)
        host_add_vertex(rec, int16_t(k), int16_t(-k), int16_t(2 * k));
    if (view != 0) {
        ASSERT_EQ(host_view_show(view, picture), 0);
    }
}

// The last request log line.
inline std::string last_log()
{
    const auto& lines = host::log_lines();
    return lines.empty() ? std::string() : lines.back();
}

}  // namespace hs
