// Molecules and their atom and bond records: create and delete a molecule, append, find
// and delete atoms and bonds.
//
// Atom k lives in block (k-1)/30 of its chain at position (k-1) mod 30, bonds likewise.
// A molecule always owns its first atom and bond block; later blocks exist only while they
// hold a record in use. Chains are followed through far_ptr(), so a chain shorter than
// its count says ends a walk with a recorded failure, never a wild access.
//
// A program appends and looks up atom after atom of one molecule, and a walk from the
// head for each would make loading quadratic. So the atom chain and the bond chain last
// walked are remembered: the far address of each block in chain order, and how far the
// records are known to be in use. It is derived state, kept by this program only (the
// workspace holds nothing of it), and checked before every use: host memory's epoch
// (no block released, nothing reloaded since), the chain's first block, the block used
// live and linked from the block before it, a last block still ending the chain. Appends
// here extend it and deletes here forget it. When a check fails the chain is walked from
// its head as before, so a damaged chain is found and reported exactly as by a walk.
#include <cstdio>
#include <type_traits>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/internal.h"
#include "pclib/mol/mol.h"

namespace {

template <class Block>
using RecordOf = std::remove_extent_t<decltype(Block::rec)>;

// Releases a block of host memory; true when the host released it (or it was null).
template <class T>
bool release(Far<T> block)
{
    return block.null() || host_delete(block) != 0;
}

// Releases every block of a chain from `first` on; false at the first refusal or at a
// damaged link (the blocks before it are released).
template <class Block>
bool release_chain(Far<Block> first)
{
    FarChain chain = far_chain();
    Far<Block> f = first;
    while (Block* b = far_follow(&chain, f)) {
        Far<Block> next = b->next;
        if (!release(f))
            return false;
        f = next;
    }
    return !chain.broken;
}

// ---- the remembered chains ----------------------------------------------------------

// One remembered chain: its blocks in chain order, every record before `in_use` seen in
// use (type not 0). Empty `blocks` means nothing is remembered.
struct ChainIndex {
    uint64_t epoch = 0;            // far_epoch() when it was built
    uint32_t first = 0;            // far address of the chain's first block
    std::vector<uint32_t> blocks;  // far address of every block, the first one first
    int in_use = 0;                // records 0 .. in_use-1 (over the chain) are in use
};

// The remembered chain of each kind: one atom chain, one bond chain.
template <class Block>
ChainIndex& remembered()
{
    static ChainIndex ix;
    return ix;
}

template <class Block>
void forget_chain()
{
    ChainIndex& ix = remembered<Block>();
    ix.blocks.clear();
    ix.epoch = 0;
}

// Block i of a remembered chain, when it is still live and still linked from the one
// before it (the first from the header, which the caller passed as `first`); else nullptr.
template <class Block>
Block* indexed_block(const ChainIndex& ix, size_t i)
{
    Block* b = far_block(Far<Block>{ix.blocks[i]});
    if (!b || i == 0)
        return b;
    Block* before = far_block(Far<Block>{ix.blocks[i - 1]});
    return before && before->next.off == ix.blocks[i] ? b : nullptr;
}

// The remembered chain that starts at `first`, walked afresh when nothing is remembered
// of it or host memory changed shape since. nullptr when the walk from the head ends at
// a damaged link: the caller's own walk then finds and reports it.
template <class Block>
ChainIndex* chain_index(Far<Block> first)
{
    ChainIndex& ix = remembered<Block>();
    uint64_t epoch = far_epoch();
    if (!ix.blocks.empty() && ix.epoch == epoch && ix.first == first.off)
        return &ix;
    forget_chain<Block>();
    FarChain chain = far_chain();
    for (Block* b = far_follow(&chain, first); b; b = far_follow(&chain, b->next))
        ix.blocks.push_back(far_of(b).off);
    if (chain.broken || ix.blocks.empty()) {
        forget_chain<Block>();
        return nullptr;
    }
    ix.epoch = epoch;
    ix.first = first.off;
    ix.in_use = 0;
    return &ix;
}

// The last block of a remembered chain when it still ends the chain, else nullptr.
template <class Block>
Block* indexed_last(const ChainIndex& ix)
{
    Block* last = indexed_block<Block>(ix, ix.blocks.size() - 1);
    return last && last->next.null() ? last : nullptr;
}

// ---- walks from the head ------------------------------------------------------------------

// A new block of free records linked after last, the chain's last block; nullptr, with
// the failure recorded for routine, when host memory has none.
template <class Block>
Block* chain_new_block(Block* last, const char* routine)
{
    Block* fresh = far_ptr(host_new<Block>(1));
    if (!fresh) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, routine);
        return nullptr;
    }
    fresh->next = Far<Block>{0};
    for (auto& r : fresh->rec)
        r.type = 0;
    last->next = far_of(fresh);
    return fresh;
}

// Appends a record to a chain: the first free record (type 0) in chain order, else record
// 0 of a new block linked after the last one. nullptr (recorded) on failure.
template <class Block>
RecordOf<Block>* append_by_walk(Far<Block> first, const char* routine)
{
    Block* last = nullptr;
    FarChain chain = far_chain();
    for (Block* b = far_follow(&chain, first); b; b = far_follow(&chain, b->next)) {
        last = b;
        for (auto& r : b->rec)
            if (r.type == 0)
                return &r;
    }
    if (chain.broken) {
        // A damaged chain (a loop, a link into another block) gets nothing appended.
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, routine);
        return nullptr;
    }
    if (!last) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, routine);
        return nullptr;
    }
    Block* fresh = chain_new_block(last, routine);
    return fresh ? &fresh->rec[0] : nullptr;
}

// Record k (from 1) of a chain, or nullptr when the chain is too short.
template <class Block>
RecordOf<Block>* record_by_walk(Far<Block> first, int16_t k)
{
    FarChain chain = far_chain();
    Block* b = k >= 1 ? far_follow(&chain, first) : nullptr;
    for (int links = (k - 1) / kRecordsPerBlock; b && links > 0; --links)
        b = far_follow(&chain, b->next);
    return b ? &b->rec[(k - 1) % kRecordsPerBlock] : nullptr;
}

// ---- through the remembered chain ---------------------------------------------------

// As append_by_walk, from the remembered chain: the search for a free record goes on
// from the first record not yet seen in use, and a new block goes after the last one.
template <class Block>
RecordOf<Block>* append_record(Far<Block> first, const char* routine)
{
    ChainIndex* ix = chain_index(first);
    Block* last = ix ? indexed_last<Block>(*ix) : nullptr;
    if (!last) {
        forget_chain<Block>();
        return append_by_walk(first, routine);
    }
    const int records = int(ix->blocks.size()) * kRecordsPerBlock;
    while (ix->in_use < records) {
        size_t i = size_t(ix->in_use / kRecordsPerBlock);
        Block* b = indexed_block<Block>(*ix, i);
        if (!b) {
            forget_chain<Block>();
            return append_by_walk(first, routine);
        }
        // The record found is where the caller writes; a type 0 written there leaves it
        // free, so it is looked at again next time.
        for (int r = ix->in_use % kRecordsPerBlock; r < kRecordsPerBlock; ++r, ++ix->in_use)
            if (b->rec[r].type == 0)
                return &b->rec[r];
    }
    Block* fresh = chain_new_block(last, routine);
    if (!fresh)
        return nullptr;
    ix->blocks.push_back(far_of(fresh).off);
    return &fresh->rec[0];
}

// Record k (from 1) of a chain, or nullptr when the chain is too short.
template <class Block>
RecordOf<Block>* chain_record(Far<Block> first, int16_t k)
{
    if (k < 1)
        return nullptr;
    size_t i = size_t((k - 1) / kRecordsPerBlock);
    if (ChainIndex* ix = chain_index(first)) {
        if (i < ix->blocks.size()) {
            if (Block* b = indexed_block<Block>(*ix, i))
                return &b->rec[(k - 1) % kRecordsPerBlock];
        } else if (indexed_last<Block>(*ix)) {
            return nullptr;  // the chain ends before block i
        }
        forget_chain<Block>();
    }
    return record_by_walk(first, k);
}

void copy_record(AtomRecord* to, const AtomRecord* from)
{
    to->x = from->x;
    to->y = from->y;
    to->z = from->z;
    to->type = from->type;
    to->color = from->color;
}

void copy_record(BondRecord* to, const BondRecord* from)
{
    to->atom1 = from->atom1;
    to->atom2 = from->atom2;
    to->type = from->type;
}

// Deletes `record` from the first `*count` records of a chain, moving the later records
// down by one. Releases the last block when it becomes empty (never the first block).
// The deleted record's number (from 1), or 0 when it was not among them.
template <class Block, class Record>
int16_t delete_record(Far<Block> first, int16_t* count, const Record* record)
{
    forget_chain<Block>();  // records move down and the last block may go
    int16_t number = 0;
    Record* prev = nullptr;
    FarChain chain = far_chain();
    Block* block = far_follow(&chain, first);
    Block* before = nullptr;      // the block before the one of `prev`
    Block* prev_block = nullptr;  // the block holding `prev`
    for (int i = 0; i < *count && block; ++i) {
        Record* r = &block->rec[i % kRecordsPerBlock];
        if (number != 0)
            copy_record(prev, r);
        else if (r == record)
            number = int16_t(i + 1);
        if (prev_block != block) {
            before = prev_block;
            prev_block = block;
        }
        prev = r;
        if (i % kRecordsPerBlock == kRecordsPerBlock - 1)
            block = far_follow(&chain, block->next);
    }
    if (number == 0)
        return 0;
    *count -= 1;
    prev->type = 0;
    if (*count > 0 && *count % kRecordsPerBlock == 0 && before) {
        // The last walked record was alone in its block: the block is empty now.
        Far<Block> empty = before->next;
        if (release_chain(empty))
            before->next = Far<Block>{0};
    }
    return number;
}

}  // namespace

int16_t PC_MOL_CREATE()
{
    CommArea* comm = pc_comm_checked("PC_MOL_CREATE");
    if (!comm)
        return 0;
    Far<MolHeader>* slot = nullptr;
    MolTableBlock* last = nullptr;
    MolTableBlock* in = nullptr;
    int index = 0;
    FarChain chain = far_chain();
    for (MolTableBlock* b = far_follow(&chain, pc_moltable_free_from(comm)); b && !slot;
         b = far_follow(&chain, b->next)) {
        last = b;
        for (int i = 0; i < kMolSlots && !slot; ++i)
            if (b->slot[i].null()) {
                slot = &b->slot[i];
                in = b;
                index = i;
            }
    }
    if (chain.broken) {
        // A damaged molecule table (a loop, a link into another block) is left alone.
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMolTable, "PC_MOL_CREATE");
        return 0;
    }
    if (!slot) {
        MolTableBlock* b = far_ptr(host_new<MolTableBlock>(1));
        if (!b) {
            UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_MOL_CREATE");
            return 0;
        }
        b->next = Far<MolTableBlock>{0};
        for (auto& s : b->slot)
            s = Far<MolHeader>{0};
        if (last)
            last->next = far_of(b);
        else
            comm->mol_table = far_of(b);
        slot = &b->slot[0];
        in = b;
        index = 0;
    }

    MolHeader* h = far_ptr(host_new_cleared_bytes<MolHeader>());
    AtomBlock* atoms = h ? far_ptr(host_new_cleared_bytes<AtomBlock>()) : nullptr;
    BondBlock* bonds = atoms ? far_ptr(host_new_cleared_bytes<BondBlock>()) : nullptr;
    if (!bonds) {
        if (atoms)
            release(far_of(atoms));
        if (h)
            release(far_of(h));
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_MOL_CREATE");
        return 0;
    }
    atoms->next = Far<AtomBlock>{0};
    bonds->next = Far<BondBlock>{0};
    h->atoms = far_of(atoms);
    h->bonds = far_of(bonds);
    h->id = host_new_number();
    *slot = far_of(h);
    pc_molptr_found(comm, in, index, h->id);
    comm->cur_mol = h->id;
    comm->n_mols += 1;
    return h->id;
}

int16_t PC_MOL_DELETE(int16_t n)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_ADD_TRACE("PC_MOL_DELETE");
        return 0;
    }
    forget_chain<AtomBlock>();
    forget_chain<BondBlock>();
    if (!release_chain(h->atoms) || !release_chain(h->bonds)) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrCantFree, "PC_MOL_DELETE");
        return 0;
    }
    h->atoms = Far<AtomBlock>{0};
    h->bonds = Far<BondBlock>{0};
    Far<MolHeader>* slot = PC_FIND_MOLPTR(n);
    if (!slot) {
        UTL_ERROR_ADD_TRACE("PC_MOL_DELETE");
        return 0;
    }
    *slot = Far<MolHeader>{0};
    pc_molptr_forget();
    // The name text belongs to the molecule as well; a name the host refuses to release
    // (not a block of its own) is simply left alone.
    if (!h->name.null())
        release(h->name);
    if (!release(far_of(h))) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrCantFree, "PC_MOL_DELETE");
        return 0;
    }
    CommArea* comm = pc_comm;
    comm->n_mols -= 1;
    if (comm->n_mols <= 0) {
        comm->n_mols = 0;
        release_chain(comm->mol_table);
        comm->mol_table = Far<MolTableBlock>{0};
    }
    if (comm->cur_mol == n)
        comm->cur_mol = 0;
    return 1;
}

int16_t PC_APPEND_ATOM(int16_t n, int16_t type, const float xyz[3])
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_ADD_TRACE("PC_APPEND_ATOM");
        return 0;
    }
    if (h->atoms.null() || !far_ptr(h->atoms)) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_APPEND_ATOM");
        return 0;
    }
    if (!xyz) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "PC_APPEND_ATOM");
        return 0;
    }
    // Atom numbers are int16: a 32768th atom would wrap the count and lose every atom.
    if (h->n_atoms >= INT16_MAX) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_APPEND_ATOM");
        return 0;
    }
    AtomRecord* r = append_record(h->atoms, "PC_APPEND_ATOM");
    if (!r)
        return 0;
    r->type = type;
    r->x = xyz[0];
    r->y = xyz[1];
    r->z = xyz[2];
    // A type outside the table gives colour 0; the display reports the bad type later.
    int8_t colour = 0;
    if (h->color != 0) {
        colour = int8_t(h->color & 0xFF);
    } else if (type >= 1 && type <= pc_comm->n_atom_types) {
        AtomTypeRecord* t = far_array(pc_comm->atom_types, uint32_t(pc_comm->n_atom_types));
        if (t)
            colour = t[type - 1].color;
    }
    r->color = colour;
    h->n_atoms += 1;
    return h->n_atoms;
}

int16_t PC_APPEND_BOND(int16_t n, int16_t type, int16_t atom1, int16_t atom2)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_ADD_TRACE("PC_APPEND_BOND");
        return 0;
    }
    if (h->bonds.null() || !far_ptr(h->bonds)) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_APPEND_BOND");
        return 0;
    }
    if (h->n_bonds >= INT16_MAX) {  // as for atoms: the count must not wrap
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "PC_APPEND_BOND");
        return 0;
    }
    BondRecord* r = append_record(h->bonds, "PC_APPEND_BOND");
    if (!r)
        return 0;
    r->type = type;
    r->atom1 = atom1;
    r->atom2 = atom2;
    h->n_bonds += 1;
    return h->n_bonds;
}

AtomRecord* PC_FIND_ATOM(int16_t n, int16_t k)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_ADD_TRACE("PC_FIND_ATOM");
        return nullptr;
    }
    // Any record of an existing block can be reached, but nothing before the first.
    AtomRecord* r = chain_record(h->atoms, k);
    if (!r) {
        char text[kFrameTextChars + 1];
        snprintf(text, sizeof text, "PC_FIND_ATOM> ATOMID = %d", k);
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, text);
    }
    return r;
}

BondRecord* PC_FIND_BOND(int16_t n, int16_t k)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_ADD_TRACE("PC_FIND_BOND");
        return nullptr;
    }
    BondRecord* r = (k >= 1 && k <= h->n_bonds) ? chain_record(h->bonds, k) : nullptr;
    if (!r) {
        char text[kFrameTextChars + 1];
        snprintf(text, sizeof text, "PC_FIND_BOND> BONDID = %d", k);
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, text);
    }
    return r;
}

int16_t PC_DELETE_ATOM(MolHeader* header, AtomRecord* atom)
{
    if (!header || !atom)
        return 0;
    int16_t number = delete_record(header->atoms, &header->n_atoms, atom);
    if (number == 0)
        return 0;
    // Bonds name atoms by number: those above the deleted atom move down by one.
    FarChain chain = far_chain();
    BondBlock* block = far_follow(&chain, header->bonds);
    for (int i = 0; i < header->n_bonds && block; ++i) {
        BondRecord* b = &block->rec[i % kRecordsPerBlock];
        if (b->atom1 > number)
            b->atom1 -= 1;
        if (b->atom2 > number)
            b->atom2 -= 1;
        if (i % kRecordsPerBlock == kRecordsPerBlock - 1)
            block = far_follow(&chain, block->next);
    }
    return 1;
}

int16_t PC_DELETE_BOND(MolHeader* header, BondRecord* bond)
{
    if (!header || !bond)
        return 0;
    return delete_record(header->bonds, &header->n_bonds, bond) != 0 ? 1 : 0;
}
