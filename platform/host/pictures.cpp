// Views and pictures (requests 18-33, 39, 44-47, 72) and the numbers in use.
//
// A picture is an arena record chained from the host root, with its vertices in blocks of
// 50 (the layout the programs walk), its line ends in blocks of 32 and its labels chained
// one by one, all in the order added, so a renderer can walk them whole. A record pointer
// from a program is used only when it is the start of one of the host's picture records.
//
// An index beside the chain (native, rebuilt from the chain whenever the arena was replaced
// or an entry does not check out) finds a picture by number or by record in constant time
// and knows the chain's last record, so a workspace with thousands of pictures costs no
// walk per vertex added.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/host/services.h"

namespace host {

namespace {


// The record at a link of one of the host's chains: a link names a whole block.
template <class T>
T* at(uint32_t off)
{
    return static_cast<T*>(arena_block(off, sizeof(T)));
}

HostComm* comm()
{
    HostRoot* r = root();
    return r ? at<HostComm>(r->comm) : nullptr;
}

// The record that slot k names, or nullptr (noted in the log).
HostPicture* record_arg(const Request* rq, int k)
{
    HostPicture* pic = picture_at(rq->slot[k]);
    if (!pic)
        log_note("not a picture record");
    return pic;
}

// Releases a chain of arena records linked by their `next` field.
template <class Record>
void free_chain(uint32_t off)
{
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* r = at<Record>(off);
        if (!r)
            break;
        uint32_t next = r->next;
        arena_free(off);
        off = next;
    }
}

// The block to append to at the end of one of a picture's chains (first and last are the
// picture's links to it): its last block while `room` says that block has room, else a
// new cleared block linked after it. nullptr when host memory is short (noted).
template <class Block>
Block* chain_tail(HostPicture* pic, uint32_t HostPicture::*first, uint32_t HostPicture::*last,
                  bool room)
{
    Block* tail = at<Block>(pic->*last);
    if (tail && room)
        return tail;
    uint32_t off = arena_alloc(sizeof(Block), true);
    Block* fresh = at<Block>(off);
    if (!fresh) {
        log_note("no memory");
        return nullptr;
    }
    if (tail)
        tail->next = off;
    else
        pic->*first = off;
    pic->*last = off;
    return fresh;
}

void identity(HostPicture* pic)
{
    std::memset(&pic->placement, 0, sizeof pic->placement);
    pic->placement.rot[0] = pic->placement.rot[4] = pic->placement.rot[8] = 1.0f;
    pic->scale = 1.0f;
    std::memset(pic->state_spare, 0, sizeof pic->state_spare);
}

}  // namespace

// ---- the index of the picture chain --------------------------------------------------

namespace {

struct PictureIndex {
    uint64_t generation = 0;                      // arena generation it was built for
    std::unordered_map<int16_t, uint32_t> by_id;  // number -> record (the first in the chain)
    std::unordered_map<uint32_t, uint32_t> records;  // record -> the one linking to it, 0 = root
    uint32_t last = 0;        // the chain's last record, 0 = empty chain
    bool last_known = false;  // false when the chain ended on a damaged link
};

PictureIndex& pindex()
{
    static PictureIndex ix;
    return ix;
}

// A picture record of the host at off, else nullptr.
HostPicture* record_at(uint32_t off)
{
    auto* pic = at<HostPicture>(off);
    return pic && std::memcmp(pic->magic, kPictureMagic, 4) == 0 ? pic : nullptr;
}

// Walks the chain as it stands: what the walk reaches is what the index holds.
void pindex_rebuild()
{
    PictureIndex& ix = pindex();
    ix = PictureIndex{};
    ix.generation = arena_generation();
    HostRoot* r = root();
    uint32_t cur = r ? r->pictures : 0, pred = 0;
    ix.last_known = true;
    for (uint32_t guard = 0, limit = walk_limit(); cur; ++guard) {
        HostPicture* pic = guard < limit ? record_at(cur) : nullptr;
        if (!pic || ix.records.count(cur)) {
            ix.last_known = false;
            break;
        }
        ix.by_id.emplace(pic->id, cur);
        ix.records.emplace(cur, pred);
        ix.last = cur;
        pred = cur;
        cur = pic->next;
    }
}

// The indexed record at off when it is still a picture record and still linked from where
// the index saw its link (a link changed behind the host's back sends the caller to a new
// walk, which ends at the damage as every walk does).
HostPicture* indexed(const PictureIndex& ix, uint32_t off)
{
    auto it = ix.records.find(off);
    HostPicture* pic = it != ix.records.end() ? record_at(off) : nullptr;
    if (!pic)
        return nullptr;
    HostRoot* r = root();
    HostPicture* pred = it->second ? record_at(it->second) : nullptr;
    uint32_t link = it->second ? (pred ? pred->next : 0) : (r ? r->pictures : 0);
    return link == off ? pic : nullptr;
}

PictureIndex& pindex_current()
{
    if (pindex().generation != arena_generation())
        pindex_rebuild();
    return pindex();
}

void pindex_forget() { pindex().generation = 0; }

}  // namespace

HostPicture* picture_at(uint32_t off)
{
    if (!root() || off == 0)
        return nullptr;
    for (int tries = 0; tries < 2; ++tries) {
        PictureIndex& ix = pindex_current();
        if (!ix.records.count(off))
            return nullptr;
        if (HostPicture* pic = indexed(ix, off))
            return pic;
        pindex_forget();  // the record or its link changed behind the index: walk again
    }
    return nullptr;
}

HostPicture* picture_find(int16_t id)
{
    if (!root() || id == 0)
        return nullptr;
    for (int tries = 0; tries < 2; ++tries) {
        PictureIndex& ix = pindex_current();
        auto it = ix.by_id.find(id);
        if (it == ix.by_id.end())
            return nullptr;
        HostPicture* pic = indexed(ix, it->second);
        if (pic && pic->id == id)
            return pic;
        pindex_forget();
    }
    return nullptr;
}

HostVertex* picture_vertex(HostPicture* pic, int32_t k)
{
    if (!pic || k < 0 || k >= pic->n_vertices)
        return nullptr;
    uint32_t off = pic->vertices;
    if (uint32_t(k / kHostVerticesPerBlock) >= walk_limit())
        return nullptr;  // more blocks than host memory has: a damaged count
    for (int32_t skip = k / kHostVerticesPerBlock; skip > 0; --skip) {
        auto* b = at<HostVertexBlock>(off);
        if (!b)
            return nullptr;
        off = b->next;
    }
    auto* b = at<HostVertexBlock>(off);
    return b ? &b->v[k % kHostVerticesPerBlock] : nullptr;
}

HostMolHeader* molecule_find(int16_t id)
{
    HostComm* c = comm();
    if (!c || id == 0)
        return nullptr;
    uint32_t off = c->mol_table;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* b = at<HostMolTableBlock>(off);
        if (!b)
            return nullptr;
        for (uint32_t s : b->slot) {
            auto* h = s ? at<HostMolHeader>(s) : nullptr;
            if (h && h->id == id)
                return h;
        }
        off = b->next;
    }
    return nullptr;
}

std::string shown_molecules_text()
{
    constexpr int kNamed = 12;  // more would push the prompt's question off the screen
    std::string text;
    int count = 0;
    HostComm* c = comm();
    uint32_t off = c ? c->mol_table : 0;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* b = at<HostMolTableBlock>(off);
        if (!b)
            break;
        for (uint32_t s : b->slot) {
            auto* h = s ? at<HostMolHeader>(s) : nullptr;
            if (!h || h->view < 1 || h->view > 2 || h->picture == 0)
                continue;
            if (++count > kNamed)
                continue;
            // The name is a far text of at most 20 characters, read byte by byte.
            uint32_t name_off;
            std::memcpy(&name_off, h->other2, sizeof name_off);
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
            std::snprintf(line, sizeof line, "  mol %5d  %-20s  %s, %d atoms\n", h->id,
                          name.c_str(), h->view == 1 ? "main" : "aux ", h->n_atoms);
            text += line;
        }
        off = b->next;
    }
    if (count > kNamed)
        text += "  and " + std::to_string(count - kNamed) + " more ('pchost list')\n";
    return text;
}

bool number_in_use(int16_t n)
{
    if (n == 0)
        return false;
    if (molecule_find(n) || picture_find(n))
        return true;
    // A header that carries n as its picture number (given before the picture exists).
    HostComm* c = comm();
    uint32_t off = c ? c->mol_table : 0;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* b = at<HostMolTableBlock>(off);
        if (!b)
            break;
        for (uint32_t s : b->slot) {
            auto* h = s ? at<HostMolHeader>(s) : nullptr;
            if (h && h->picture == n)
                return true;
        }
        off = b->next;
    }
    return false;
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
    for (const auto& [id, off] : pindex_current().by_id)
        high = id > high ? id : high;
    HostComm* c = comm();
    uint32_t off = c ? c->mol_table : 0;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* b = at<HostMolTableBlock>(off);
        if (!b)
            break;
        for (uint32_t s : b->slot)
            if (auto* h = s ? at<HostMolHeader>(s) : nullptr) {
                high = h->id > high ? h->id : high;
                high = h->picture > high ? h->picture : high;
            }
        off = b->next;
    }
    r->number_high = high;
    r->number_high_known = 1;
}

// ---- views --------------------------------------------------------------------------

void serve_view_aux(Request*)
{
    if (HostRoot* r = root())
        r->current_view = 2;
}

void serve_view_main(Request*)
{
    if (HostRoot* r = root())
        r->current_view = 1;
}

void serve_current_view(Request* rq)
{
    HostRoot* r = root();
    put_r16(rq, r ? r->current_view : 0);
}

void serve_view_show(Request* rq)
{
    int16_t view = arg16(rq, 1), id = arg16(rq, 2);
    HostPicture* pic = picture_find(id);
    if (!pic || (view != 1 && view != 2)) {
        log_note(pic ? "no such view" : "unknown picture");
        put_r16(rq, 1);
        return;
    }
    pic->view = view;
    put_r16(rq, 0);
}

void serve_view_take_out(Request* rq)
{
    int16_t view = arg16(rq, 1), id = arg16(rq, 2);
    HostPicture* pic = picture_find(id);
    if (!pic) {
        log_note("unknown picture");
        return;
    }
    if (pic->view != view) {
        log_note("not in that view");
        return;
    }
    pic->view = 0;
}

// ---- pictures -----------------------------------------------------------------------

void serve_picture_new(Request* rq)
{
    rq->slot[0] = 0;
    int16_t id = arg16(rq, 1);
    HostRoot* r = root();
    if (!r || id <= 0 || picture_find(id)) {
        log_note(id <= 0 ? "bad number" : "number taken");
        return;
    }
    uint32_t off = arena_alloc(sizeof(HostPicture), true);
    auto* pic = at<HostPicture>(off);
    if (!pic) {
        log_note("no memory");
        return;
    }
    std::memcpy(pic->magic, kPictureMagic, 4);
    pic->id = id;
    identity(pic);
    PictureIndex& ix = pindex_current();
    HostPicture* last = ix.last ? record_at(ix.last) : nullptr;
    if (ix.last_known && (ix.last == 0 ? r->pictures == 0 : last && last->next == 0)) {
        (last ? last->next : r->pictures) = off;
        ix.by_id.emplace(id, off);
        ix.records.emplace(off, ix.last);
        ix.last = off;
    } else {
        // The index does not know the chain's end: walk to it, as the index is rebuilt.
        uint32_t* link = &r->pictures;
        for (uint32_t guard = 0, limit = walk_limit(); *link && guard < limit; ++guard) {
            auto* cur = at<HostPicture>(*link);
            if (!cur)
                break;
            link = &cur->next;
        }
        *link = off;
        pindex_forget();
    }
    number_taken(id);
    rq->slot[0] = off;
}

void serve_picture_find(Request* rq)
{
    HostPicture* pic = picture_find(arg16(rq, 1));
    rq->slot[0] = pic ? offset_of(pic) : 0;
}

void serve_picture_delete(Request* rq)
{
    int16_t id = arg16(rq, 1);
    HostRoot* r = root();
    if (!r || id == 0) {
        log_note("unknown picture");
        return;
    }
    uint32_t* link = &r->pictures;
    for (uint32_t guard = 0, limit = walk_limit(); *link && guard < limit; ++guard) {
        uint32_t off = *link;
        auto* pic = at<HostPicture>(off);
        if (!pic)
            break;
        if (pic->id == id) {
            *link = pic->next;
            free_chain<HostVertexBlock>(pic->vertices);
            free_chain<HostLineEndBlock>(pic->ends);
            free_chain<HostLabel>(pic->labels);
            arena_free(off);
            pindex_forget();
            if (r->selected_picture == id)
                r->selected_picture = 0;
            return;
        }
        link = &pic->next;
    }
    log_note("unknown picture");
}

void serve_add_vertex(Request* rq)
{
    HostPicture* pic = record_arg(rq, 1);
    if (!pic)
        return;
    int16_t x = arg16(rq, 2), y = arg16(rq, 3), z = arg16(rq, 4);
    int32_t k = pic->n_vertices;
    if (k < 0) {
        log_note("damaged picture");
        return;
    }
    auto* block = chain_tail<HostVertexBlock>(pic, &HostPicture::vertices,
                                              &HostPicture::last_vertices,
                                              k % kHostVerticesPerBlock != 0);
    if (!block)
        return;
    HostVertex& v = block->v[k % kHostVerticesPerBlock];
    v.x = x;
    v.y = y;
    v.z = z;
    v.mark = 0;
    pic->n_vertices = k + 1;
}

void serve_add_line_end(Request* rq)
{
    rq->slot[0] = 0;
    HostPicture* pic = record_arg(rq, 1);
    if (!pic)
        return;
    int16_t flags = arg16(rq, 2);
    int32_t vertex = arg32(rq, 3);
    if (vertex < 0 || vertex >= pic->n_vertices) {
        log_note("no such vertex");
        return;
    }
    // A last block whose count is out of range (a damaged image) counts as full.
    auto* tail = at<HostLineEndBlock>(pic->last_ends);
    bool room = tail && tail->count >= 0 && tail->count < kHostEndsPerBlock;
    auto* block = chain_tail<HostLineEndBlock>(pic, &HostPicture::ends, &HostPicture::last_ends,
                                               room);
    if (!block)
        return;
    HostLineEnd& e = block->e[block->count++];
    e.flags = flags;
    e.vertex = vertex;
    pic->n_ends++;
    rq->slot[0] = offset_of(&e);
}

void serve_add_label(Request* rq)
{
    rq->slot[0] = 0;
    HostPicture* pic = record_arg(rq, 1);
    if (!pic)
        return;
    int16_t colour = arg16(rq, 2);
    int32_t vertex = arg32(rq, 3);
    std::string text = arg_text(rq, 4, kHostLabelChars);
    if (vertex < 0 || vertex >= pic->n_vertices) {
        log_note("no such vertex");
        return;
    }
    // Every label is a block of its own.
    auto* l = chain_tail<HostLabel>(pic, &HostPicture::labels, &HostPicture::last_label, false);
    if (!l)
        return;
    l->colour = colour;
    l->vertex = vertex;
    size_t n = text.size() < size_t(kHostLabelChars) ? text.size() : size_t(kHostLabelChars);
    std::memcpy(l->text, text.data(), n);
    l->text[n] = '\0';
    pic->n_labels++;
    rq->slot[0] = offset_of(l);
}

void serve_colour_vertex(Request* rq)
{
    HostPicture* pic = record_arg(rq, 1);
    if (!pic)
        return;
    int16_t colour = arg16(rq, 2);
    HostVertex* v = picture_vertex(pic, arg32(rq, 3));
    if (!v) {
        log_note("no such vertex");
        return;
    }
    v->mark = colour;
}

void serve_picture_unmark(Request* rq)
{
    HostPicture* pic = picture_find(arg16(rq, 1));
    if (!pic) {
        log_note("unknown picture");
        return;
    }
    uint32_t off = pic->vertices;
    int32_t left = pic->n_vertices;
    for (uint32_t guard = 0, limit = walk_limit(); off && left > 0 && guard < limit; ++guard) {
        auto* b = at<HostVertexBlock>(off);
        if (!b)
            break;
        for (int i = 0; i < kHostVerticesPerBlock && left > 0; ++i, --left)
            b->v[i].mark = 0;
        off = b->next;
    }
}

void serve_get_state(Request* rq)
{
    auto* buf = static_cast<uint8_t*>(resolve(rq->slot[2], kHostStateBytes));
    HostPicture* pic = picture_find(arg16(rq, 1));
    if (!buf) {
        log_note("bad buffer");
        return;
    }
    if (!pic) {
        log_note("unknown picture");
        std::memset(buf, 0, kHostStateBytes);
        return;
    }
    std::memcpy(buf, &pic->placement, kHostStateBytes);
}

void serve_set_state(Request* rq)
{
    auto* buf = static_cast<const uint8_t*>(resolve(rq->slot[2], kHostStateBytes));
    HostPicture* pic = picture_find(arg16(rq, 1));
    if (!buf || !pic) {
        log_note(buf ? "unknown picture" : "bad buffer");
        return;
    }
    std::memcpy(&pic->placement, buf, kHostStateBytes);
}

void serve_get_selected(Request* rq)
{
    void* out = resolve(rq->slot[1], sizeof(int16_t));
    HostRoot* r = root();
    if (!out) {
        log_note("bad pointer");
        return;
    }
    int16_t id = r ? r->selected_picture : 0;
    std::memcpy(out, &id, sizeof id);
}

void serve_set_selected(Request* rq)
{
    int16_t id = arg16(rq, 1);
    HostRoot* r = root();
    if (!r || (id != 0 && !picture_find(id))) {
        log_note("unknown picture");
        return;
    }
    r->selected_picture = id;
}

}  // namespace host
