// The workspace root and the molecule table: the CommArea pointer, lookups of a molecule
// by number and by picture, the current molecule and the interactive molecule pick.
//
// The molecule table is a chain of blocks of ten slots hanging from the CommArea; every
// walk goes through far_ptr(), so a damaged link ends the walk instead of a wild access.
// PC_FIND_MOLPTR remembers the slot it found last: a program works on one molecule at a
// time (every atom appended finds it again), and a walk for each would make filling a
// workspace quadratic. The remembered slot is checked before use and forgotten when the
// table may have changed shape (a molecule deleted, another workspace).
#include <cstdio>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/internal.h"
#include "pclib/mol/mol.h"

CommArea* pc_comm = nullptr;

CommArea* pc_comm_checked(const char* routine)
{
    if (!pc_comm)
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, routine);
    return pc_comm;
}

namespace {

// The slot PC_FIND_MOLPTR found last: molecule `id` in slot `slot` of the table block at
// far address `block`, in the table whose first block was `table` of the CommArea `comm`.
struct FoundSlot {
    const CommArea* comm;
    uint32_t table;
    uint32_t block;
    int slot;
    int16_t id;
};
FoundSlot g_found;

// The table block from which on free slots are searched: every slot before it is taken.
struct FreeFrom {
    const CommArea* comm;
    uint32_t table;
    uint32_t block;
};
FreeFrom g_free_from;

Far<MolHeader>* found_again(const CommArea* comm, int16_t n)
{
    const FoundSlot& f = g_found;
    if (f.id != n || n == 0 || f.comm != comm || f.table != comm->mol_table.off)
        return nullptr;
    MolTableBlock* b = far_ptr(Far<MolTableBlock>{f.block});
    MolHeader* h = b ? far_ptr(b->slot[f.slot]) : nullptr;
    return h && h->id == n ? &b->slot[f.slot] : nullptr;
}

}  // namespace

void pc_molptr_forget()
{
    g_found = FoundSlot{};
    g_free_from = FreeFrom{};
}

void pc_molptr_found(const CommArea* comm, MolTableBlock* block, int slot, int16_t id)
{
    g_found = FoundSlot{comm, comm->mol_table.off, far_of(block).off, slot, id};
    g_free_from = FreeFrom{comm, comm->mol_table.off, far_of(block).off};
}

Far<MolTableBlock> pc_moltable_free_from(const CommArea* comm)
{
    const FreeFrom& f = g_free_from;
    if (f.comm == comm && f.table == comm->mol_table.off && f.block &&
        far_block(Far<MolTableBlock>{f.block}))
        return Far<MolTableBlock>{f.block};
    return comm->mol_table;
}

int16_t PC_GET_COMM_PTR(CommArea** out)
{
    pc_molptr_forget();
    CommArea* comm = far_ptr(host_comm_area());
    if (!out)
        out = &pc_comm;
    *out = comm;
    if (!comm) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, "PC_GET_COMM_PTR");
        return 0;
    }
    return 1;
}

int16_t pc_copy_far_text(Far<char> text, char* out, int size)
{
    if (!out || size <= 0)
        return -1;
    out[0] = '\0';
    if (text.null() || !far_ptr(text))
        return -1;
    int len = 0;
    // Byte by byte, so a text missing its NUL stops at the end of its block.
    while (len < size - 1) {
        const char* c = static_cast<const char*>(far_resolve(text.off + uint32_t(len), 1));
        if (!c || *c == '\0')
            break;
        out[len++] = *c;
    }
    out[len] = '\0';
    return int16_t(len);
}

Far<MolHeader>* PC_FIND_MOLPTR(int16_t n)
{
    CommArea* comm = pc_comm_checked("PC_FIND_MOLPTR");
    if (!comm)
        return nullptr;
    int k = 0;
    if (n == 0) {
        k = 1;
    } else if (comm->n_mols == 0) {
        k = 2;
    } else if (comm->mol_table.null()) {
        k = 3;
    } else if (Far<MolHeader>* again = found_again(comm, n)) {
        return again;
    } else {
        int seen = 0;
        // A damaged table ends the walk as a table that ends early does.
        FarChain chain = far_chain();
        for (MolTableBlock* b = far_follow(&chain, comm->mol_table); b && k == 0;
             b = far_follow(&chain, b->next)) {
            for (int i = 0; i < kMolSlots; ++i) {
                if (b->slot[i].null())
                    continue;
                MolHeader* h = far_block(b->slot[i]);
                if (h && h->id == n) {
                    g_found = FoundSlot{comm, comm->mol_table.off, far_of(b).off, i, n};
                    return &b->slot[i];
                }
                if (++seen >= comm->n_mols) {
                    k = 4;
                    break;
                }
            }
        }
    }
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "PC_FIND_MOLPTR> NMOLS = %d   K = %d", comm->n_mols, k);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMolTable, text);
    return nullptr;
}

MolHeader* PC_MOL_FIND_HDR(int16_t n)
{
    // A slot is only returned when its header resolves.
    Far<MolHeader>* slot = PC_FIND_MOLPTR(n);
    if (!slot) {
        UTL_ERROR_ADD_TRACE("PC_MOL_FIND_HDR");
        return nullptr;
    }
    return far_ptr(*slot);
}

MolHeader* get_mol_from_seg(int16_t picture)
{
    CommArea* comm = pc_comm_checked("get_mol_from_seg");
    if (!comm)
        return nullptr;
    if (comm->mol_table.null()) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMolTable, "get_mol_from_seg");
        return nullptr;
    }
    int seen = 0;
    // Picture 0 means "none": it never names a molecule.
    FarChain chain = far_chain();
    for (MolTableBlock* b = far_follow(&chain, comm->mol_table); b && picture != 0;
         b = far_follow(&chain, b->next)) {
        for (int i = 0; i < kMolSlots && seen < comm->n_mols; ++i) {
            if (b->slot[i].null())
                continue;
            ++seen;
            MolHeader* h = far_block(b->slot[i]);
            if (h && h->picture == picture)
                return h;
        }
    }
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "get_mol_from_seg");
    return nullptr;
}

int16_t SET_CUR_MOL(const char* prompt)
{
    host_view_main();
    CommArea* comm = pc_comm_checked("SET_CUR_MOL");
    if (!comm)
        return -1;
    int16_t code = 0;
    int16_t number = 0;
    if (comm->mol_table.null()) {
        code = kErrNoMolTable;
    } else {
        int shown = 0;
        int16_t last = 0;
        FarChain chain = far_chain();
        for (MolTableBlock* b = far_follow(&chain, comm->mol_table); b;
             b = far_follow(&chain, b->next)) {
            for (int i = 0; i < kMolSlots; ++i) {
                MolHeader* h = far_block(b->slot[i]);
                if (h && h->view == 1) {
                    ++shown;
                    last = h->id;
                }
            }
        }
        if (shown == 1) {
            if (last == 0 || !PC_MOL_FIND_HDR(last))
                code = kErrNoCurrMol;
            else
                number = last;
        } else {
            number = MOL_PICK(prompt);
        }
    }
    if (code != 0) {
        UTL_ERROR_SET(kLibPC, kFacUtl, kSevFatal, code, "SET_CUR_MOL");
        return -1;
    }
    if (number > 0)
        comm->cur_mol = number;
    return number;
}

// Shows the checkpoint message of a failed pick; the pick then gives 0.
static int16_t pick_failed(int checkpoint)
{
    char text[64];
    snprintf(text, sizeof text, "*** ERROR IN MOLECULE PICK -- CHECKPOINT %d ***", checkpoint);
    UTL_MSG_SHOW(text);
    return 0;
}

int16_t MOL_PICK(const char* prompt)
{
    UTL_MSG_CLEAR(0);
    CommArea* comm = pc_comm_checked("MOL_PICK");
    if (!comm)
        return 0;
    if (comm->n_mols == 0)
        return 0;
    host_show_text(5, 23, prompt ? prompt : "");
    int16_t menu = host_menu_new(1, 11);
    if (menu == 0)
        return pick_failed(1);
    host_menu_show(menu);

    HostPick pick{};
    do {
        pick = HostPick{};
        host_next_pick(&pick, 12);
    } while (pick.item == 0 && pick.picture == 0);

    int16_t result = 0;
    int checkpoint = 0;
    if (pick.item == -1) {
        result = -1;
    } else if (pick.picture != 0) {
        MolHeader* h = get_mol_from_seg(pick.picture);
        if (!h)
            checkpoint = 2;
        else if (h->id == 0)
            checkpoint = 3;
        else
            result = h->id;
    }
    int16_t removed = host_menu_remove(menu, 0);
    if (checkpoint != 0)
        return pick_failed(checkpoint);
    if (removed != 0)
        return pick_failed(4);
    UTL_MSG_CLEAR(0);
    return result;
}
