// The numbers molecules and pictures carry: the molecule headers of the CommArea's table
// found by number, the molecules the views show (for the pick prompt), and the survey that
// keeps request 5 from handing out a number still in use.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/picture_index.h"

namespace host {

namespace {

HostComm* comm()
{
    HostRoot* r = root();
    return r ? arena_record<HostComm>(r->comm) : nullptr;
}

// The first molecule header of the table for which `hit` is true, nullptr when none; the
// walk ends at a damaged link and after as many blocks as host memory has.
template <class Hit>
HostMolHeader* header_where(Hit hit)
{
    HostComm* c = comm();
    uint32_t off = c ? c->mol_table : 0;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* b = arena_record<HostMolTableBlock>(off);
        if (!b)
            return nullptr;
        for (uint32_t s : b->slot) {
            auto* h = s ? arena_record<HostMolHeader>(s) : nullptr;
            if (h && hit(*h))
                return h;
        }
        off = b->next;
    }
    return nullptr;
}

}  // namespace

HostMolHeader* molecule_find(int16_t id)
{
    if (id == 0)
        return nullptr;
    return header_where([id](const HostMolHeader& h) { return h.id == id; });
}

std::string shown_molecules_text()
{
    constexpr int kNamed = 12;  // more would push the prompt's question off the screen
    std::string text;
    int count = 0;
    header_where([&](const HostMolHeader& h) {
        if (h.view < 1 || h.view > 2 || h.picture == 0 || ++count > kNamed)
            return false;
        // The name is a far text of at most 20 characters, read byte by byte.
        uint32_t name_off;
        std::memcpy(&name_off, h.other2, sizeof name_off);
        std::string name;
        for (uint32_t i = 0; name_off && i < 20; ++i) {
            const char* ch = static_cast<const char*>(arena_ptr(name_off + i, 1));
            if (!ch || *ch == '\0')
                break;
            name.push_back(*ch >= 0x20 && *ch < 0x7F ? *ch : '?');
        }
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        char line[96];
        std::snprintf(line, sizeof line, "  mol %5d  %-20s  %s, %d atoms\n", h.id,
                      name.c_str(), h.view == 1 ? "main" : "aux ", h.n_atoms);
        text += line;
        return false;  // every header
    });
    if (count > kNamed)
        text += "  and " + std::to_string(count - kNamed) + " more ('pchost list')\n";
    return text;
}

bool number_in_use(int16_t n)
{
    if (n == 0)
        return false;
    if (picture_find(n))
        return true;
    // A molecule numbered n, or a header that carries n as its picture number (given
    // before the picture exists).
    return header_where([n](const HostMolHeader& h) { return h.id == n || h.picture == n; });
}

void number_taken(int16_t n)
{
    HostRoot* r = root();
    if (r && n > r->number_high)
        r->number_high = n;
}

void numbers_survey()
{
    HostRoot* r = root();
    if (!r)
        return;
    int16_t high = 0;
    for (const auto& [id, off] : picture_index().by_id)
        high = id > high ? id : high;
    header_where([&high](const HostMolHeader& h) {
        high = h.id > high ? h.id : high;
        high = h.picture > high ? h.picture : high;
        return false;  // every header
    });
    r->number_high = high;
    r->number_high_known = 1;
}

}  // namespace host
