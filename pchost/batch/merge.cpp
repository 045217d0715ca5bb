// pchost batch-merge: the outputs of the shards of one library, each in input order,
// merged into one file in input order by the index every record carries. The parts are
// read side by side (one record of each at a time), so memory does not grow with them;
// the file is written beside its name and renamed over it when whole.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pchost/batch/batch.h"
#include "pchost/limits/limits.h"

namespace batch {
namespace {

struct Part {
    std::string path;
    FILE* f = nullptr;
    std::unique_ptr<RecordReader> reader;
    std::string rec;
    long index = -1;  // of rec; -1 at the end
    long number = 0;  // records read
};

// The next record of a part; false with *error on a record without its index or out of
// order.
bool advance(Part* p, std::string* error)
{
    bool too_long = false;
    long before = p->index;
    if (!p->reader->next(&p->rec, &too_long)) {
        p->index = -1;
        return true;
    }
    ++p->number;
    std::string v;
    if (too_long || !sdf_item(p->rec, kIndexItem, &v) || v.empty() ||
        v.find_first_not_of("0123456789") != std::string::npos) {
        *error = p->path + ": record " + std::to_string(p->number) + " has no " + kIndexItem +
                 " (not written by pchost batch?)";
        return false;
    }
    p->index = std::atol(v.c_str());
    if (p->index <= before) {
        *error = p->path + ": record " + std::to_string(p->number) + " (index " + v +
                 ") comes after index " + std::to_string(before) + ": not in input order";
        return false;
    }
    if (p->rec.size() < 5 || p->rec.compare(p->rec.size() - 5, 5, "$$$$\n") != 0)
        p->rec += p->rec.back() == '\n' ? "$$$$\n" : "\n$$$$\n";
    return true;
}

}  // namespace

int merge(const std::string& output, const std::vector<std::string>& paths)
{
    std::vector<Part> parts(paths.size());
    std::string error;
    auto fail = [&](const std::string& why) {
        for (Part& p : parts)
            if (p.f)
                std::fclose(p.f);
        std::fprintf(stderr, "pchost: batch-merge: %s\n", why.c_str());
        return 1;
    };
    for (size_t k = 0; k < paths.size(); ++k) {
        Part& p = parts[k];
        p.path = paths[k];
        p.f = std::fopen(p.path.c_str(), "rb");
        if (!p.f)
            return fail(p.path + ": cannot open it: " + std::strerror(errno));
        p.reader = std::make_unique<RecordReader>(p.f, chem::Format::kSdf,
                                                  pchost::kMaxRecordBytes * 2);
        if (!advance(&p, &error))
            return fail(error);
    }
    std::string tmp = output + ".merging";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out)
        return fail(tmp + ": cannot write it: " + std::strerror(errno));
    long records = 0, last = 0;
    for (;;) {
        Part* best = nullptr;
        for (Part& p : parts)
            if (p.index >= 0 && (!best || p.index < best->index))
                best = &p;
        if (!best)
            break;
        if (best->index == last) {
            std::fclose(out);
            unlink(tmp.c_str());
            return fail("index " + std::to_string(last) + " is in more than one part (" +
                        best->path + " among them): the parts overlap");
        }
        last = best->index;
        std::fwrite(best->rec.data(), 1, best->rec.size(), out);
        ++records;
        if (!advance(best, &error)) {
            std::fclose(out);
            unlink(tmp.c_str());
            return fail(error);
        }
    }
    bool ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), output.c_str()) != 0) {
        unlink(tmp.c_str());
        return fail(output + ": cannot write it: " + std::strerror(errno));
    }
    for (Part& p : parts)
        std::fclose(p.f);
    std::printf("%ld records from %zu parts merged into %s\n", records, parts.size(),
                output.c_str());
    return 0;
}

}  // namespace batch
