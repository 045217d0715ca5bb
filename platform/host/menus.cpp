// Menus (requests 11-14). Menus and their items are arena records chained from the host
// root, so a menu that one program leaves open is still there for the next one to remove.
// The menu shown last (request 13) is the active one whose items `item K` events choose.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/services.h"

namespace host {

namespace {


// Gives nullptr unless off leads to a block that also starts with the menu magic, so every walk
// over the chain stops at a damaged link instead of reading other data as a menu.
HostMenu* menu_at(uint32_t off)
{
    auto* m = static_cast<HostMenu*>(arena_block(off, sizeof(HostMenu)));
    if (!m || std::memcmp(m->magic, kMenuMagic, 4) != 0)
        return nullptr;
    return m;
}

// Cuts src to cap characters and then adds the NUL, so dst needs room for cap + 1 bytes.
void copy_text(char* dst, size_t cap, const std::string& src)
{
    size_t n = src.size() < cap ? src.size() : cap;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Empties the menu but leaves its own record allocated and linked; serve_menu_remove frees that
// afterwards.
void free_items(HostMenu* m)
{
    uint32_t off = m->items;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* it = static_cast<HostMenuItem*>(arena_block(off, sizeof(HostMenuItem)));
        if (!it)
            break;
        // The link has to be read before the item that holds it is released.
        uint32_t next = it->next;
        arena_free(off);
        off = next;
    }
    m->items = m->last_item = 0;
    m->n_items = 0;
}

}  // namespace

// Handle 0 means no menu, so looking up active_menu while nothing is shown gives nullptr.
HostMenu* menu_find(int16_t handle)
{
    HostRoot* r = root();
    if (!r || handle == 0)
        return nullptr;
    uint32_t off = r->menus;
    // The guard ends the walk even if damaged links form a ring.
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        HostMenu* m = menu_at(off);
        if (!m)
            return nullptr;
        if (m->handle == handle)
            return m;
        off = m->next;
    }
    return nullptr;
}

// Items count from 1 in the order added. The 0 that menu_item_named returns for no match therefore
// gives nullptr here, which the pick code relies on to reject the event.
HostMenuItem* menu_item(HostMenu* menu, int k)
{
    if (!menu || k < 1 || k > menu->n_items)
        return nullptr;
    uint32_t off = menu->items;
    for (int i = 1; off; ++i) {
        auto* it = static_cast<HostMenuItem*>(arena_block(off, sizeof(HostMenuItem)));
        if (!it)
            return nullptr;
        if (i == k)
            return it;
        off = it->next;
    }
    return nullptr;
}

// Compares the whole text without regard to case; when two items share a text, the first one's
// number is returned.
int menu_item_named(HostMenu* menu, const std::string& text)
{
    if (!menu)
        return 0;
    uint32_t off = menu->items;
    for (int i = 1; off && i <= menu->n_items; ++i) {
        auto* it = static_cast<HostMenuItem*>(arena_block(off, sizeof(HostMenuItem)));
        if (!it)
            return 0;
        if (strcasecmp(it->text, text.c_str()) == 0)
            return i;
        off = it->next;
    }
    return 0;
}

void serve_menu_new(Request* rq)
{
    int16_t a = arg16(rq, 1), b = arg16(rq, 2);
    HostRoot* r = root();
    if (!r) {
        put_r16(rq, 0);
        return;
    }
    // The next free handle: unique among live menus, never 0.
    int16_t h = r->next_menu > 0 ? r->next_menu : 1;
    // With next_menu at 5 and menus 5 and 6 still live, the new menu gets 7; after 32767 the
    // search goes on at 1.
    for (int tries = 0; menu_find(h); ++tries) {
        if (tries > 32767) {
            log_note("no free handle");
            put_r16(rq, 0);
            return;
        }
        h = h >= 32767 ? 1 : int16_t(h + 1);
    }
    uint32_t off = arena_alloc(sizeof(HostMenu), true);
    auto* m = static_cast<HostMenu*>(arena_block(off, sizeof(HostMenu)));
    if (!m) {
        log_note("no memory");
        put_r16(rq, 0);
        return;
    }
    r = root();
    std::memcpy(m->magic, kMenuMagic, 4);
    m->handle = h;
    m->a = a;
    m->b = b;
    // Appended at the end of the chain, so menus are listed in the order made.
    uint32_t* link = &r->menus;
    for (uint32_t guard = 0, limit = walk_limit(); *link && guard < limit; ++guard) {
        HostMenu* cur = menu_at(*link);
        if (!cur)
            break;
        link = &cur->next;
    }
    *link = off;
    r->next_menu = h >= 32767 ? 1 : int16_t(h + 1);
    put_r16(rq, h);
}

// Answers 0 when the item was added, 1 for an unknown menu and 2 when memory is short.
void serve_menu_add(Request* rq)
{
    HostMenu* m = menu_find(arg16(rq, 1));
    if (!m) {
        log_note("unknown menu");
        put_r16(rq, 1);
        return;
    }
    // The block comes cleared, so the new item's next is already 0 and ends the chain.
    uint32_t off = arena_alloc(sizeof(HostMenuItem), true);
    auto* it = static_cast<HostMenuItem*>(arena_block(off, sizeof(HostMenuItem)));
    if (!it) {
        log_note("no memory");
        put_r16(rq, 2);
        return;
    }
    it->b = arg16(rq, 2);
    copy_text(it->text, kHostItemChars, arg_text(rq, 3, kHostItemChars));
    // The help text is optional: a zero slot 5 stores an empty one.
    copy_text(it->help, kHostHelpChars, rq->slot[5] ? arg_text(rq, 5, kHostHelpChars) : "");
    auto* last = static_cast<HostMenuItem*>(arena_block(m->last_item, sizeof(HostMenuItem)));
    if (last)
        last->next = off;
    else
        m->items = off;
    m->last_item = off;
    m->n_items++;
    put_r16(rq, 0);
}

// Writes no result; an unknown handle leaves the menu shown before active.
void serve_menu_show(Request* rq)
{
    int16_t h = arg16(rq, 1);
    HostRoot* r = root();
    if (!r || !menu_find(h)) {
        log_note("unknown menu");
        return;
    }
    r->active_menu = h;
}

void serve_menu_remove(Request* rq)
{
    int16_t h = arg16(rq, 1);
    HostRoot* r = root();
    if (!r) {
        put_r16(rq, 1);
        return;
    }
    // link points at the field that leads to the current menu, in the root or in the menu before,
    // so the first menu is unlinked like any other.
    uint32_t* link = &r->menus;
    for (uint32_t guard = 0, limit = walk_limit(); *link && guard < limit; ++guard) {
        uint32_t off = *link;
        HostMenu* m = menu_at(off);
        if (!m)
            break;
        if (m->handle == h) {
            *link = m->next;
            // The items go first, since their chain starts in the record that the next call frees.
            free_items(m);
            arena_free(off);
            // Handles are reused after the counter wraps, so a stale active_menu could make a
            // later menu active without being shown.
            if (r->active_menu == h)
                r->active_menu = 0;
            put_r16(rq, 0);
            return;
        }
        link = &m->next;
    }
    log_note("unknown menu");
    put_r16(rq, 1);
}

}  // namespace host
