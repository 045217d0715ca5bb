// Pictures (requests 20, 21, 23, 26, 28, 30, 33, 44-47, 72): records, their vertices, line
// ends and labels, placement state and the selected picture.
//
// A picture is an arena record chained from the host root, with its vertices in blocks of
// 50 (the layout the programs walk), its line ends in blocks of 32 and its labels chained
// one by one, all in the order added, so a renderer can walk them whole. A record pointer
// from a program is used only when it is the start of one of the host's picture records.
// The chain's index (picture_index.h) finds them without a walk.
#include <cstring>

#include "platform/host/picture_index.h"

namespace host {

namespace {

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
        auto* r = arena_record<Record>(off);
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
    Block* tail = arena_record<Block>(pic->*last);
    if (tail && room)
        return tail;
    uint32_t off = arena_alloc(sizeof(Block), true);
    Block* fresh = arena_record<Block>(off);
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

HostVertex* picture_vertex(HostPicture* pic, int32_t k)
{
    if (!pic || k < 0 || k >= pic->n_vertices)
        return nullptr;
    uint32_t off = pic->vertices;
    if (uint32_t(k / kHostVerticesPerBlock) >= walk_limit())
        return nullptr;  // more blocks than host memory has: a damaged count
    for (int32_t skip = k / kHostVerticesPerBlock; skip > 0; --skip) {
        auto* b = arena_record<HostVertexBlock>(off);
        if (!b)
            return nullptr;
        off = b->next;
    }
    auto* b = arena_record<HostVertexBlock>(off);
    return b ? &b->v[k % kHostVerticesPerBlock] : nullptr;
}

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
    auto* pic = arena_record<HostPicture>(off);
    if (!pic) {
        log_note("no memory");
        return;
    }
    std::memcpy(pic->magic, kPictureMagic, 4);
    pic->id = id;
    identity(pic);
    PictureIndex& ix = picture_index();
    HostPicture* last = ix.last ? picture_record_at(ix.last) : nullptr;
    if (ix.last_known && (ix.last == 0 ? r->pictures == 0 : last && last->next == 0)) {
        (last ? last->next : r->pictures) = off;
        ix.by_id.emplace(id, off);
        ix.records.emplace(off, ix.last);
        ix.last = off;
    } else {
        // The index does not know the chain's end: walk to it, as the index is rebuilt.
        uint32_t* link = &r->pictures;
        for (uint32_t guard = 0, limit = walk_limit(); *link && guard < limit; ++guard) {
            auto* cur = arena_record<HostPicture>(*link);
            if (!cur)
                break;
            link = &cur->next;
        }
        *link = off;
        picture_index_forget();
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
        auto* pic = arena_record<HostPicture>(off);
        if (!pic)
            break;
        if (pic->id == id) {
            *link = pic->next;
            free_chain<HostVertexBlock>(pic->vertices);
            free_chain<HostLineEndBlock>(pic->ends);
            free_chain<HostLabel>(pic->labels);
            arena_free(off);
            picture_index_forget();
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
    auto* tail = arena_record<HostLineEndBlock>(pic->last_ends);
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
        auto* b = arena_record<HostVertexBlock>(off);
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
