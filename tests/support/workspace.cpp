// A fresh in-memory workspace for tests of the library, as pchost init makes one.
#include <gtest/gtest.h>

#include <set>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace pctest {

// Geometry symbols of the atom types of the last fresh workspace, in type order.
std::vector<std::string> g_geom_symbols;

// The ASSERT macros return from this function only. A caller that is not a fixture's SetUp goes on
// after a failure here unless it checks for one itself.
void fresh_workspace(const std::string& events)
{
    host::keep_lines(kKeptLines);
    host::reset();
    utl_error_reset();
    std::string error;
    g_geom_symbols.clear();
    ASSERT_TRUE(host::workspace_new(data_dir() + "/ATOMTYPE.TAB", data_dir() + "/BONDTYPE.TAB",
                                    &g_geom_symbols, &error))
        << error;
    host::events_from_text(events);
    // Cleared first, so a pointer left from an earlier workspace cannot pass the check below.
    pc_comm = nullptr;
    ASSERT_EQ(PC_GET_COMM_PTR(&pc_comm), 1);
    ASSERT_NE(pc_comm, nullptr);
}

namespace {

// Takes the block at far address off (when it is the start of a live block, once) off u.
void take_block(host::MemoryUse* u, std::set<uint32_t>* seen, uint32_t off)
{
    uint32_t bytes = off ? host::block_bytes(off) : 0;
    // A block reached by two paths must be subtracted once only; otherwise the remainder would
    // come out too small and could hide a leak.
    if (bytes == 0 || !seen->insert(off).second)
        return;
    u->blocks -= 1;
    u->bytes -= bytes;
}

template <class Block>
void take_chain(host::MemoryUse* u, std::set<uint32_t>* seen, Far<Block> first)
{
    // The walk only lowers the counts in u; the blocks themselves stay allocated and unchanged.
    FarChain chain = far_chain();
    for (Block* b = far_follow(&chain, first); b; b = far_follow(&chain, b->next))
        take_block(u, seen, far_of(b).off);
}

}  // namespace

// Starts from the total in use and subtracts each block reachable from the CommArea. What remains
// is comparable before and after a read, even when the read added molecules. Without a CommArea
// the plain total is returned.
host::MemoryUse memory_besides_workspace_data()
{
    host::MemoryUse u = host::memory_in_use();
    if (!pc_comm)
        return u;
    std::set<uint32_t> seen;
    FarChain chain = far_chain();
    for (MolTableBlock* t = far_follow(&chain, pc_comm->mol_table); t;
         t = far_follow(&chain, t->next)) {
        take_block(&u, &seen, far_of(t).off);
        for (Far<MolHeader> slot : t->slot) {
            MolHeader* h = far_block(slot);
            // An empty slot has no header to follow.
            if (!h)
                continue;
            take_block(&u, &seen, slot.off);
            take_block(&u, &seen, h->name.off);
            take_block(&u, &seen, h->labels.off);
            take_chain(&u, &seen, h->atoms);
            take_chain(&u, &seen, h->bonds);
        }
    }
    int16_t n = pc_comm->n_geom_types;
    // With no geometry types g stays null and the loop below is skipped, while the table block
    // itself is still subtracted.
    GeomDescriptor* g = n > 0 ? far_array(pc_comm->geom_table, uint32_t(n)) : nullptr;
    take_block(&u, &seen, pc_comm->geom_table.off);
    for (int16_t k = 0; g && k < n; ++k) {
        take_block(&u, &seen, g[k].positions.off);
        take_block(&u, &seen, g[k].description.off);
    }
    return u;
}

std::vector<std::string> trace()
{
    std::vector<std::string> names;
    const ErrorTrace* t = utl_error_state();
    // The names are copied into strings, so the result outlasts a later utl_error_reset.
    for (int k = 0; k < t->count; ++k)
        names.push_back(t->names[k]);
    return names;
}

std::array<int16_t, 3> failure()
{
    // UTL_ERROR_GET fills four values; the library number is dropped because the tests compare
    // only the other three.
    int16_t lib, fac, sev, code;
    UTL_ERROR_GET(&lib, &fac, &sev, &code);
    return {fac, sev, code};
}

}  // namespace pctest
