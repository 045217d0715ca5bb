// The index of the host's picture chain (picture_index.h): built by a walk of the chain,
// checked entry by entry before use, and the two lookups through it, by record and by
// number. A walk ends at a damaged link and after as many blocks as host memory has.
#include "platform/host/picture_index.h"

#include <cstring>

namespace host {

namespace {

PictureIndex& pindex()
{
    static PictureIndex ix;
    return ix;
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
        HostPicture* pic = guard < limit ? picture_record_at(cur) : nullptr;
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
    HostPicture* pic = it != ix.records.end() ? picture_record_at(off) : nullptr;
    if (!pic)
        return nullptr;
    HostRoot* r = root();
    HostPicture* pred = it->second ? picture_record_at(it->second) : nullptr;
    uint32_t link = it->second ? (pred ? pred->next : 0) : (r ? r->pictures : 0);
    return link == off ? pic : nullptr;
}

}  // namespace

HostPicture* picture_record_at(uint32_t off)
{
    auto* pic = arena_record<HostPicture>(off);
    return pic && std::memcmp(pic->magic, kPictureMagic, 4) == 0 ? pic : nullptr;
}

PictureIndex& picture_index()
{
    if (pindex().generation != arena_generation())
        pindex_rebuild();
    return pindex();
}

void picture_index_forget() { pindex().generation = 0; }

HostPicture* picture_at(uint32_t off)
{
    if (!root() || off == 0)
        return nullptr;
    for (int tries = 0; tries < 2; ++tries) {
        PictureIndex& ix = picture_index();
        if (!ix.records.count(off))
            return nullptr;
        if (HostPicture* pic = indexed(ix, off))
            return pic;
        picture_index_forget();  // the record or its link changed behind the index: walk again
    }
    return nullptr;
}

HostPicture* picture_find(int16_t id)
{
    if (!root() || id == 0)
        return nullptr;
    for (int tries = 0; tries < 2; ++tries) {
        PictureIndex& ix = picture_index();
        auto it = ix.by_id.find(id);
        if (it == ix.by_id.end())
            return nullptr;
        HostPicture* pic = indexed(ix, it->second);
        if (pic && pic->id == id)
            return pic;
        picture_index_forget();
    }
    return nullptr;
}

}  // namespace host
