// Molecule pictures: build a molecule's picture, show it in the current view, and rebuild
// it in place keeping the host's placement and selection.
//
// Vertex k-1 is atom k; line ends carry the bond style, the atom's colour and which end
// they are. Every host request that can fail is checked; a bond naming an atom the
// molecule does not have is refused before it reaches the host.
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

int16_t pc_vertex_coord(float angstrom)
{
    // The product is formed in double, where it is exact: a float product could round up
    // to the next whole number before the truncation (0.0025f would give 1, not 0).
    double scaled = double(angstrom) * double(kVertexScale);
    if (scaled != scaled)  // NaN
        return 0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return int16_t(scaled);  // truncation toward zero
}

int16_t pc_line_end_flags(int16_t bond_type, int16_t colour, int16_t end)
{
    int style = bond_type & 3;
    if (style == 0)
        style = 1;
    unsigned flags = unsigned(style) | (unsigned(colour & 0x0F) << 2) | (end == 2 ? 0x80u : 0x40u);
    return int16_t(int8_t(uint8_t(flags)));
}

// Records the failure of a host request at `line` of the picture build.
static int16_t build_failed(int line)
{
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "PC_MOL_BLD_DSP> ERR = %d  LINE = %d", 9, line);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNotImplem, text);
    return 0;
}

// Gives up after a lookup that has recorded its failure.
static int16_t build_traced()
{
    UTL_ERROR_ADD_TRACE("PC_MOL_BLD_DSP");
    return 0;
}

int16_t PC_MOL_BLD_DSP(int16_t n, int16_t mode)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h)
        return build_traced();
    if (h->n_bonds < 0 || h->n_atoms <= 0)
        return 0;
    h->picture = host_new_number();
    uint32_t record = host_picture_new(h->picture);
    if (record == 0)
        return 0;

    // Counters are int: an int16 one would wrap after atom 32767 and never end the loop.
    for (int k = 1; k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(n, int16_t(k));
        if (!a)
            return build_traced();
        host_add_vertex(record, pc_vertex_coord(a->x), pc_vertex_coord(a->y),
                        pc_vertex_coord(a->z));
    }

    for (int k = 1; k <= h->n_bonds; ++k) {
        BondRecord* b = PC_FIND_BOND(n, int16_t(k));
        if (!b)
            return build_traced();
        AtomRecord* a1 = PC_FIND_ATOM(n, b->atom1);
        AtomRecord* a2 = a1 ? PC_FIND_ATOM(n, b->atom2) : nullptr;
        if (!a2)
            return build_traced();
        // An end at an atom past n_atoms has no vertex: it counts as refused.
        if (b->atom1 > h->n_atoms ||
            host_add_line_end(record, pc_line_end_flags(b->type, a1->color, 1), b->atom1 - 1) == 0)
            return build_failed(2);
        if (b->atom2 > h->n_atoms ||
            host_add_line_end(record, pc_line_end_flags(b->type, a2->color, 2), b->atom2 - 1) == 0)
            return build_failed(3);
    }

    if (mode == 4 && h->labels.null())
        return h->picture;
    for (int k = 1; k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(n, int16_t(k));
        if (!a)
            return build_traced();
        AtomTypeRecord* t = find_atype(a->type);
        if (!t)
            return build_traced();
        char text[kFrameTextChars + 1];
        if (mode == 4) {
            // The atom's label code; a code outside the host's block is no label.
            const uint8_t* code = static_cast<const uint8_t*>(
                far_resolve(h->labels.off + uint32_t(k - 1), 1));
            Mm2TypeRecord* entry = code ? find_mm2type(*code) : nullptr;
            if (!entry || pc_copy_far_text(entry->label, text, sizeof text) < 0)
                continue;
            if (host_add_label(record, a->color, k - 1, text) == 0)
                return build_failed(8);
        } else {
            snprintf(text, sizeof text, "%.*s", int(sizeof t->name), t->name);
            if (host_add_label(record, a->color, k - 1, text) == 0)
                return build_failed(9);
        }
    }
    return h->picture;
}

// Gives up at trap 1-4 of PC_MOL_DSP.
static int16_t display_trap(int trap)
{
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "PC_MOL_DSP trap %d", trap);
    if (trap == 4)
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNotImplem, text);
    else
        UTL_ERROR_ADD_TRACE(text);
    return 0;
}

int16_t PC_MOL_DSP(int16_t n, int16_t mode)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        char text[kFrameTextChars + 1];
        snprintf(text, sizeof text, "CANNOT FIND MOL %d", n);
        UTL_MSG_SHOW(text);
        return display_trap(1);
    }
    if (h->n_atoms == 0) {
        // An emptied molecule goes, and its picture with it.
        int16_t picture = h->picture;
        if (!PC_MOL_DELETE(n))
            return display_trap(2);
        if (picture != 0)
            host_picture_delete(picture);
        return 1;
    }
    int16_t view = host_current_view();
    if (view == 0)
        view = 1;
    if (h->picture != 0) {
        PC_MOL_REDISPLAY(n, mode);
        h->view = view;
        return 1;
    }
    int16_t picture = PC_MOL_BLD_DSP(n, mode);
    if (picture == 0) {
        // A picture numbered but not completed is removed; the molecule has none then.
        if (h->picture != 0) {
            host_picture_delete(h->picture);
            h->picture = 0;
        }
        return display_trap(3);
    }
    if (host_view_show(view, picture) != 0)
        return display_trap(4);
    h->view = view;
    host_redraw();
    return 1;
}

void PC_MOL_REDISPLAY(int16_t n, int16_t mode)
{
    bool ok = false;
    MolHeader* h = PC_MOL_FIND_HDR(n);
    PicRecord* old = h ? far_ptr(host_picture_record(h->picture)) : nullptr;
    if (old) {
        uint8_t placement[kPlacementBytes];
        std::memcpy(placement, old->placement, sizeof placement);
        int16_t selected = 0;
        host_get_selected(&selected);
        bool was_selected = selected != 0 && selected == h->picture;
        host_picture_delete(h->picture);
        h->picture = 0;  // the old picture is gone

        int16_t picture = PC_MOL_BLD_DSP(n, mode);
        PicRecord* fresh = picture ? far_ptr(host_picture_record(picture)) : nullptr;
        if (fresh) {
            std::memcpy(fresh->placement, placement, sizeof placement);
            if (was_selected)
                host_set_selected(picture);
            host_view_show(host_current_view(), picture);
            host_redraw();
            ok = true;
        } else if (h->picture != 0) {
            // A half-built picture is removed, so the molecule can be shown afresh.
            host_picture_delete(h->picture);
            h->picture = 0;
        }
    }
    if (ok && !UTL_ERROR_PENDING())
        return;
    host_show_text(5, 16, "*** ERROR IN MOLECULE DISPLAY ***\n");
    UTL_ERROR_CLEAR();
}
