// The index of the host's picture chain (picture_index.cpp), for the host's own files.
//
// Native, beside the chain in host memory: rebuilt from the chain whenever the arena was
// replaced or an entry does not check out, it finds a picture by number or by record in
// constant time and knows the chain's last record, so a workspace with thousands of
// pictures costs no walk per vertex added.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/host/services.h"

namespace host {

struct PictureIndex {
    uint64_t generation = 0;                      // arena generation it was built for
    std::unordered_map<int16_t, uint32_t> by_id;  // number -> record (the first in the chain)
    std::unordered_map<uint32_t, uint32_t> records;  // record -> the one linking to it, 0 = root
    uint32_t last = 0;        // the chain's last record, 0 = empty chain
    bool last_known = false;  // false when the chain ended on a damaged link
};

// The index of the chain as it stands now (rebuilt first when the arena was replaced).
PictureIndex& picture_index();
// Makes the next use of the index walk the chain again (after a change it did not follow).
void picture_index_forget();
// A picture record of the host at off, else nullptr.
HostPicture* picture_record_at(uint32_t off);

}  // namespace host
