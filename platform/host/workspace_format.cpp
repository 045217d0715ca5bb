// The workspace file: host memory kept between programs.
//
// File layout (little-endian):
//   offset size  meaning
//    0      8    magic word "PCHWKSP\x1a"
//    8      4    format version (1)
//   12      4    header bytes (40)
//   16      4    arena bytes that follow (the arena from its base to its last block)
//   20      4    reserved, 0
//   24      8    checksum of the arena bytes
//   32      8    checksum of bytes 0..31
//   40      -    the arena bytes
// Saving writes a temporary file beside the target, syncs it and renames it over, so
// the old file stays whole until the new one is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/workspace.h"

namespace host {
namespace {

constexpr char kMagic[8] = {'P', 'C', 'H', 'W', 'K', 'S', 'P', '\x1a'};
constexpr uint32_t kVersion = 1;

#pragma pack(push, 1)
struct FileHeader {
    char magic[8];
    uint32_t version;
    uint32_t header_bytes;
    uint32_t arena_bytes;
    uint32_t reserved;
    uint64_t arena_sum;
    uint64_t header_sum;  // over the 32 bytes before it
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == 40);
static_assert(offsetof(FileHeader, arena_bytes) == 16);
static_assert(offsetof(FileHeader, arena_sum) == 24);
static_assert(offsetof(FileHeader, header_sum) == 32);

constexpr size_t kPiece = 1u << 20;  // read, write and sum in pieces of this size

bool read_all(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = write(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0) {
            errno = ENOSPC;
            return false;
        }
        p += r;
        n -= size_t(r);
    }
    return true;
}

uint64_t header_checksum(const FileHeader& h)
{
    return checksum(reinterpret_cast<const uint8_t*>(&h), offsetof(FileHeader, header_sum));
}

// Checks a header against the size of its file; "" when it is sound, else the reason.
std::string header_problem(const FileHeader& h, uint64_t file_size)
{
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0)
        return "not a workspace file (wrong magic word)";
    char why[128];
    if (h.version > kVersion) {
        std::snprintf(why, sizeof why, "made by a newer host (format %u, this host reads %u)",
                      unsigned(h.version), unsigned(kVersion));
        return why;
    }
    if (header_checksum(h) != h.header_sum)
        return "corrupted (header checksum does not match)";
    if (h.version == 0 || h.header_bytes != sizeof h || h.arena_bytes > kArenaReserve)
        return "corrupted (bad header)";
    uint64_t want = uint64_t(sizeof h) + h.arena_bytes;
    if (file_size != want) {
        std::snprintf(why, sizeof why, "%s (%llu bytes, the header says %llu)",
                      file_size < want ? "truncated" : "corrupted",
                      (unsigned long long)file_size, (unsigned long long)want);
        return why;
    }
    return "";
}

// Reads the arena bytes of an open file into host memory and checks their sum and their
// blocks; "" on success, else the reason (the arena is then left empty).
std::string read_arena(int fd, const FileHeader& h)
{
    arena_init();
    uint8_t* base = arena_base();
    if (!base)
        return "no host memory";
    // Read over the old contents (no page is given back and faulted in again); the
    // adoption below zeroes whatever lies beyond the new end.
    Sum sum;
    bool ok = true;
    for (size_t at = 0; ok && at < h.arena_bytes; at += kPiece) {
        size_t n = h.arena_bytes - at < kPiece ? h.arena_bytes - at : kPiece;
        ok = read_all(fd, base + at, n);
        if (ok)
            sum_add(&sum, base + at, n);
    }
    int e = errno;
    if (!ok || sum_end(sum) != h.arena_sum) {
        std::memset(base, 0, h.arena_bytes);
        arena_adopt(0);  // refuses, and leaves an empty arena
        arena_clear();
        if (!ok)
            return std::string("cannot read: ") + std::strerror(e ? e : EIO);
        return "corrupted (checksum does not match)";
    }
    if (!arena_adopt(h.arena_bytes) || !root()) {
        arena_clear();
        return "corrupted (damaged host memory)";
    }
    std::string damage = image_problem();
    if (!damage.empty()) {
        arena_clear();
        return "corrupted (" + damage + ")";
    }
    return "";
}

// Makes the rename of a file inside its folder durable.
void sync_folder_of(const std::string& path)
{
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    UniqueFd dfd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.valid())
        fsync(dfd.get());
}

}  // namespace

std::string ws_reason(const std::string& file, const std::string& why)
{
    return file + ": " + why;
}

std::string ws_sys_reason(const std::string& file, const char* what, int err)
{
    return file + ": " + what + ": " + std::strerror(err);
}

bool image_load(const std::string& path, std::string* error)
{
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        *error = ws_sys_reason(path, "cannot open", errno);
        return false;
    }
    std::string why;
    struct stat st;
    FileHeader h;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (uint64_t(st.st_size) < sizeof h ||
             !read_all(fd.get(), reinterpret_cast<uint8_t*>(&h), sizeof h))
        why = "truncated (no complete header)";
    else
        why = header_problem(h, uint64_t(st.st_size));
    if (why.empty())
        why = read_arena(fd.get(), h);
    if (!why.empty()) {
        *error = ws_reason(path, why);
        return false;
    }
    return true;
}

bool save(const std::string& file, std::string* error)
{
    // Into the real file's folder, so a symbolic link keeps naming the workspace.
    const std::string path = ws_real_path(file);
    uint8_t* base = arena_base();
    if (!base || !root()) {
        if (error)
            *error = ws_reason(path, "nothing to save (no host memory)");
        return false;
    }
    // The file's own mode goes to the new file. A file its owner made read-only is not
    // replaced: the mode bits are what is asked, not whether this process could write it
    // (the owner or root could, and a rename needs only the folder).
    mode_t mode = 0644;
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        if ((mode & S_IWUSR) == 0) {
            if (error) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "%04o", unsigned(mode));
                *error = ws_reason(path, std::string("read-only (mode ") + octal +
                                             "): not saved; 'chmod u+w' makes it writable");
            }
            return false;
        }
    }
    uint32_t used = arena_used();
    FileHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.header_bytes = sizeof h;
    h.arena_bytes = used;

    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd fd(mkstemp(name.data()));
    if (!fd.valid()) {
        if (error)
            *error = ws_sys_reason(path, "cannot save", errno);
        return false;
    }
    std::string tmp = name.data();
    fchmod(fd.get(), mode);
    // Host memory goes out piece by piece, summed while in cache; the header with the
    // sums is written last, in front of it.
    Sum sum;
    bool ok = lseek(fd.get(), off_t(sizeof h), SEEK_SET) == off_t(sizeof h);
    for (size_t at = 0; ok && at < used; at += kPiece) {
        size_t n = used - at < kPiece ? used - at : kPiece;
        sum_add(&sum, base + at, n);
        ok = write_all(fd.get(), base + at, n);
    }
    h.arena_sum = sum_end(sum);
    h.header_sum = header_checksum(h);
    ok = ok && pwrite(fd.get(), &h, sizeof h, 0) == ssize_t(sizeof h) && fsync(fd.get()) == 0;
    int e = errno;
    if (fd.reset() != 0 && ok) {
        ok = false;
        e = errno;
    }
    // The file as it was becomes the newest generation, just before it is replaced.
    if (ok)
        history_keep(path, history_limit_bytes(), current_change_name());
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        if (error)
            *error = ws_sys_reason(path, "cannot save", e ? e : EIO);
        return false;
    }
    sync_folder_of(path);
    return true;
}

}  // namespace host
