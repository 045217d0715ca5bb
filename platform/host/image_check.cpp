// The check of a workspace image at attach: an image whose checksum is right can still
// hold damaged chains (a file from another machine, an old fault, a hand edit). Every
// record the host keeps, and the molecule table it reads, must be a whole live block of
// its kind, and every chain must end: a loop or a link into the middle of a block is
// refused here with its reason instead of being followed later.
//
// A picture's own chains (vertices, line ends, labels) and a menu's items follow the same
// rules, and their last links and the counts of line-end blocks must fit them.
// The molecules' atom and bond chains belong to the programs; the library walks those
// with the same rules and fails such a walk with a recorded failure.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/host/layout.h"
#include "platform/host/workspace.h"

namespace host {
namespace {

std::string at_text(const char* what, uint32_t off, const char* problem)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s at 0x%08X %s", what, unsigned(off), problem);
    return text;
}

// Walks the chain of records of type Rec linked by their `next` field from `first`.
// Every link must be a whole block holding a Rec (and pass `kind`); the chain must end.
// "" when sound; *count receives the records, *last the far address of the last one.
template <class Rec, class Kind>
std::string walk(uint32_t first, const char* what, Kind kind, uint32_t* count = nullptr,
                 uint32_t* last = nullptr)
{
    std::set<uint32_t> seen;
    uint32_t n = 0, prev = 0;
    for (uint32_t off = first; off != 0;) {
        auto* rec = static_cast<Rec*>(arena_block(off, sizeof(Rec)));
        if (!rec)
            return at_text(what, off, "is not a block of its own");
        if (!kind(*rec))
            return at_text(what, off, "is not of its kind");
        if (!seen.insert(off).second)
            return at_text(what, off, "links back into its chain");
        ++n;
        prev = off;
        off = rec->next;
    }
    if (count)
        *count = n;
    if (last)
        *last = prev;
    return "";
}

template <class Rec>
bool any(const Rec&) { return true; }

bool is_picture(const HostPicture& p) { return std::memcmp(p.magic, kPictureMagic, 4) == 0; }
bool is_menu(const HostMenu& m) { return std::memcmp(m.magic, kMenuMagic, 4) == 0; }

// The last link a record keeps of one of its chains must name the chain's last block
// (0 when the chain is empty): appends go to that block. The counts beside the chains
// are only counted up and never followed, so they need not match the chains, but they
// may not be negative.
std::string tail_problem(const char* what, uint32_t last_link, uint32_t last)
{
    if (last_link != last)
        return std::string(what) + " chain does not end where its last link says";
    return "";
}

std::string picture_problem(const HostPicture& p)
{
    if (p.n_vertices < 0 || p.n_ends < 0 || p.n_labels < 0)
        return "a picture counts fewer than no vertices, line ends or labels";
    uint32_t last = 0;
    std::string why = walk<HostVertexBlock>(p.vertices, "a vertex block", any<HostVertexBlock>,
                                            nullptr, &last);
    if (why.empty())
        why = tail_problem("a picture's vertex", p.last_vertices, last);
    if (why.empty()) {
        auto counted = [](const HostLineEndBlock& b) {
            return b.count >= 0 && b.count <= kHostEndsPerBlock;
        };
        why = walk<HostLineEndBlock>(p.ends, "a line-end block", counted, nullptr, &last);
        if (why.empty())
            why = tail_problem("a picture's line-end", p.last_ends, last);
    }
    if (why.empty()) {
        why = walk<HostLabel>(p.labels, "a label", any<HostLabel>, nullptr, &last);
        if (why.empty())
            why = tail_problem("a picture's label", p.last_label, last);
    }
    return why;
}

std::string molecules_problem(const HostRoot& r)
{
    if (r.comm == 0)
        return "";
    auto* comm = static_cast<HostComm*>(arena_block(r.comm, sizeof(HostComm)));
    if (!comm)
        return at_text("the workspace area", r.comm, "is not a block of its own");
    std::string slot_problem;
    auto slots = [&](const HostMolTableBlock& b) {
        for (uint32_t s : b.slot)
            if (s != 0 && slot_problem.empty() && !arena_block(s, sizeof(HostMolHeader)))
                slot_problem = at_text("a molecule header", s, "is not a block of its own");
        return true;
    };
    std::string why = walk<HostMolTableBlock>(comm->mol_table, "a molecule table block", slots);
    return why.empty() ? slot_problem : why;
}

}  // namespace

std::string image_problem()
{
    HostRoot* r = root();
    if (!r)
        return "no host root";
    if (!arena_block(r->scratch, kScratchBytes))
        return at_text("the request scratch block", r->scratch, "is not a block of its own");
    if (r->drives && !arena_block(r->drives, kDriveLetters * (kDriveFolderMax + 1)))
        return at_text("the drive folders", r->drives, "are not a block of their own");
    std::string why = molecules_problem(*r);
    if (!why.empty())
        return why;
    std::string pic_problem;
    auto picture = [&](const HostPicture& p) {
        if (!is_picture(p))
            return false;
        if (pic_problem.empty())
            pic_problem = picture_problem(p);
        return true;
    };
    why = walk<HostPicture>(r->pictures, "a picture", picture);
    if (why.empty())
        why = pic_problem;
    if (!why.empty())
        return why;
    std::string menu_problem;
    auto menu = [&](const HostMenu& m) {
        if (!is_menu(m))
            return false;
        uint32_t last = 0;
        if (m.n_items < 0 && menu_problem.empty())
            menu_problem = "a menu counts fewer than no items";
        if (menu_problem.empty())
            menu_problem = walk<HostMenuItem>(m.items, "a menu item", any<HostMenuItem>,
                                              nullptr, &last);
        if (menu_problem.empty())
            menu_problem = tail_problem("a menu's item", m.last_item, last);
        return true;
    };
    why = walk<HostMenu>(r->menus, "a menu", menu);
    return why.empty() ? menu_problem : why;
}

}  // namespace host
