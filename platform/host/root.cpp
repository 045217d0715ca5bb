// The host root: the block at a fixed far address that holds everything the host keeps
// for itself (settings, number counter, views, message rows, the gate's scratch block).
//
// It is the first block of an arena, so its far address is the same in every workspace;
// a saved image is recognised as a host's by the root's magic word.
#include <cstring>

#include "platform/host/internal.h"

namespace host {
namespace {

constexpr uint32_t kRootOffset = 32;  // payload of the arena's first block
constexpr char kRootMagic[8] = {'P', 'C', 'H', 'R', 'O', 'O', 'T', '1'};

}  // namespace

HostRoot* root()
{
    auto* r = static_cast<HostRoot*>(arena_ptr(kRootOffset, sizeof(HostRoot)));
    if (!r || std::memcmp(r->magic, kRootMagic, sizeof kRootMagic) != 0)
        return nullptr;
    return r;
}

HostRoot* root_create()
{
    arena_init();
    arena_clear();
    uint32_t off = arena_alloc(sizeof(HostRoot), true);
    if (off != kRootOffset)
        return nullptr;
    uint32_t scratch = arena_alloc(kScratchBytes, true);
    if (!scratch) {
        arena_clear();
        return nullptr;
    }
    auto* r = static_cast<HostRoot*>(arena_ptr(off, sizeof(HostRoot)));
    std::memcpy(r->magic, kRootMagic, sizeof kRootMagic);
    r->comm = 0;
    r->next_number = 1;
    r->current_view = 1;
    r->selected_picture = 0;
    r->iteration_limit = 500;
    r->tolerance = 0.001f;
    r->mol_dir[0] = '\0';
    r->pictures = 0;
    r->menus = 0;
    r->active_menu = 0;
    r->next_menu = 1;
    r->scratch = scratch;
    r->number_high = 0;
    r->number_high_known = 1;
    return r;
}

uint32_t scratch(uint32_t* size)
{
    ensure_attached();
    HostRoot* r = root();
    uint32_t off = r ? r->scratch : 0;
    if (off && !arena_block(off, kScratchBytes))
        off = 0;
    if (size)
        *size = off ? kScratchBytes : 0;
    return off;
}

}  // namespace host
