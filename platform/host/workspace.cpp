// The workspace file: host memory kept between programs, and the attachment of a
// program to it.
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
// the old file stays whole until the new one is. A lock file "<file>.lock" beside it
// (never renamed) carries an exclusive flock while a program is attached.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/internal.h"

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

struct State {
    Config cfg;
    bool configured = false;  // configure() was called
    bool env_allowed = true;  // false after reset(): the environment is not read again
    bool started = false;     // ensure_attached has done its work (or attach/new did)
    std::string path;         // attached workspace file, empty = none
    int lock_fd = -1;
    std::string lock_path;
    bool save_at_exit = false;  // the exit handler saves `path`
    bool handler_registered = false;
};
State g;

// Checksum over 8-byte words in four independent lanes; each step is a bijection of the
// lane, so any change of a single word changes the result. It runs over a file's bytes
// piece by piece (pieces a multiple of 32 bytes but the last), while they are in cache.
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

struct Sum {
    uint64_t h[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                     0x082EFA98EC4E6C89ull};
    uint64_t bytes = 0;
};

inline uint64_t sum_step(uint64_t x, uint64_t w)
{
    x = (x ^ w) * kMul;
    return (x << 31) | (x >> 33);
}

void sum_add(Sum* s, const uint8_t* p, size_t n)
{
    size_t i = 0;
    // The lanes run in locals: the bytes may alias *s, so lanes kept in *s would be
    // stored and reloaded at every step.
    uint64_t h0 = s->h[0], h1 = s->h[1], h2 = s->h[2], h3 = s->h[3];
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        h0 = sum_step(h0, w[0]);
        h1 = sum_step(h1, w[1]);
        h2 = sum_step(h2, w[2]);
        h3 = sum_step(h3, w[3]);
    }
    s->h[0] = h0;
    s->h[1] = h1;
    s->h[2] = h2;
    s->h[3] = h3;
    for (int lane = 0; i < n; i += 8, ++lane) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, n - i < 8 ? n - i : 8);
        s->h[lane & 3] = sum_step(s->h[lane & 3], w);
    }
    s->bytes += n;
}

uint64_t sum_end(const Sum& s)
{
    uint64_t r = s.bytes * kMul;
    for (uint64_t x : s.h)
        r = sum_step(r, x);
    return r ^ (r >> 29);
}

uint64_t checksum(const uint8_t* p, size_t n)
{
    Sum s;
    sum_add(&s, p, n);
    return sum_end(s);
}

constexpr size_t kPiece = 1u << 20;  // read, write and sum in pieces of this size

std::string reason(const std::string& file, const std::string& why) { return file + ": " + why; }

std::string sys_reason(const std::string& file, const char* what, int err)
{
    return file + ": " + what + ": " + std::strerror(err);
}

void release_lock()
{
    if (g.lock_fd >= 0)
        close(g.lock_fd);  // the flock goes with the descriptor
    g.lock_fd = -1;
    g.lock_path.clear();
}

void detach()
{
    release_lock();
    g.path.clear();
    g.save_at_exit = false;
}

// Takes the exclusive lock of a workspace file. *busy when another program holds it.
bool take_lock(const std::string& path, bool* busy, std::string* error)
{
    *busy = false;
    std::string lock_path = path + ".lock";
    if (g.lock_fd >= 0 && g.lock_path == lock_path)
        return true;  // already ours
    release_lock();
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = sys_reason(path, "cannot open its lock file", errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) {
            *busy = true;
            *error = path + " is in use by another program";
        } else {
            *error = sys_reason(path, "cannot lock", e);
        }
        return false;
    }
    g.lock_fd = fd;
    g.lock_path = lock_path;
    return true;
}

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

// Reads and verifies the file into the arena. The lock is already held.
bool load(const std::string& path, std::string* error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = sys_reason(path, "cannot open", errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = reason(path, "not a regular file");
        return false;
    }
    uint64_t file_size = uint64_t(st.st_size);
    FileHeader h;
    if (file_size < sizeof h || !read_all(fd, reinterpret_cast<uint8_t*>(&h), sizeof h)) {
        close(fd);
        *error = reason(path, "truncated (no complete header)");
        return false;
    }
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
        close(fd);
        *error = reason(path, "not a workspace file (wrong magic word)");
        return false;
    }
    if (h.version > kVersion) {
        close(fd);
        char why[96];
        std::snprintf(why, sizeof why, "made by a newer host (format %u, this host reads %u)",
                      unsigned(h.version), unsigned(kVersion));
        *error = reason(path, why);
        return false;
    }
    if (checksum(reinterpret_cast<const uint8_t*>(&h), offsetof(FileHeader, header_sum)) !=
        h.header_sum) {
        close(fd);
        *error = reason(path, "corrupted (header checksum does not match)");
        return false;
    }
    if (h.version == 0 || h.header_bytes != sizeof h || h.arena_bytes > kArenaReserve) {
        close(fd);
        *error = reason(path, "corrupted (bad header)");
        return false;
    }
    if (file_size != uint64_t(sizeof h) + h.arena_bytes) {
        close(fd);
        char why[128];
        std::snprintf(why, sizeof why, "%s (%llu bytes, the header says %llu)",
                      file_size < uint64_t(sizeof h) + h.arena_bytes ? "truncated" : "corrupted",
                      (unsigned long long)file_size,
                      (unsigned long long)(uint64_t(sizeof h) + h.arena_bytes));
        *error = reason(path, why);
        return false;
    }
    arena_init();
    uint8_t* base = arena_base();
    if (!base) {
        close(fd);
        *error = reason(path, "no host memory");
        return false;
    }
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
    close(fd);
    if (!ok || sum_end(sum) != h.arena_sum) {
        std::memset(base, 0, h.arena_bytes);
        arena_adopt(0);  // refuses, and leaves an empty arena
        arena_clear();
        if (!ok)
            *error = sys_reason(path, "cannot read", e ? e : EIO);
        else
            *error = reason(path, "corrupted (checksum does not match)");
        return false;
    }
    if (!arena_adopt(h.arena_bytes) || !root()) {
        arena_clear();
        *error = reason(path, "corrupted (damaged host memory)");
        return false;
    }
    return true;
}

void exit_handler()
{
    if (!g.save_at_exit || g.path.empty())
        return;
    std::string error;
    if (!save(g.path, &error)) {
        std::fprintf(stderr, "pchost: %s\n", error.c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        _exit(74);
    }
}

// A transient arena with a fresh root: the host runs, request 62 gives 0.
void transient()
{
    arena_init();
    root_create();
}

}  // namespace

const Config& config() { return g.cfg; }

void configure(const Config& config)
{
    g.cfg = config;
    g.configured = true;
}

void ensure_attached()
{
    if (g.started)
        return;
    g.started = true;
    if (!g.configured && g.env_allowed) {
        const char* ws = std::getenv("PCHOST_WS");
        const char* ev = std::getenv("PCHOST_EVENTS");
        const char* lg = std::getenv("PCHOST_LOG");
        g.cfg.workspace = ws ? ws : "";
        g.cfg.events = ev ? ev : "";
        g.cfg.log = lg ? lg : "";
        g.cfg.save_at_exit = true;
    }
    if (g.cfg.workspace.empty()) {
        transient();
        return;
    }
    std::string error;
    bool busy = false;
    const std::string& path = g.cfg.workspace;
    bool ok = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = sys_reason(path, "cannot open", errno);
    } else if (take_lock(path, &busy, &error)) {
        ok = load(path, &error);
        if (!ok)
            release_lock();
    }
    if (busy) {
        std::fprintf(stderr, "pchost: %s\n", error.c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        _exit(75);
    }
    if (!ok) {
        std::fprintf(stderr, "pchost: %s\n", error.c_str());
        std::fflush(stderr);
        transient();
        return;
    }
    g.path = path;
    g.save_at_exit = g.cfg.save_at_exit;
    if (g.save_at_exit && !g.handler_registered) {
        std::atexit(exit_handler);
        g.handler_registered = true;
    }
}

bool attach(const std::string& path, std::string* error)
{
    std::string err;
    bool busy = false;
    struct stat st;
    g.started = true;
    if (stat(path.c_str(), &st) != 0) {
        err = sys_reason(path, "cannot open", errno);
    } else if (take_lock(path, &busy, &err)) {
        if (load(path, &err)) {
            g.path = path;
            g.save_at_exit = false;
            return true;
        }
    }
    // Nothing usable: detached, on a transient arena.
    detach();
    transient();
    if (error)
        *error = err;
    return false;
}

bool save(const std::string& path, std::string* error)
{
    std::string err;
    uint8_t* base = arena_base();
    if (!base || !root()) {
        if (error)
            *error = reason(path, "nothing to save (no host memory)");
        return false;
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
    int fd = mkstemp(name.data());
    if (fd < 0) {
        if (error)
            *error = sys_reason(path, "cannot save", errno);
        return false;
    }
    std::string tmp = name.data();
    fchmod(fd, 0644);
    // Host memory goes out piece by piece, summed while in cache; the header with the
    // sums is written last, in front of it.
    Sum sum;
    bool ok = lseek(fd, off_t(sizeof h), SEEK_SET) == off_t(sizeof h);
    for (size_t at = 0; ok && at < used; at += kPiece) {
        size_t n = used - at < kPiece ? used - at : kPiece;
        sum_add(&sum, base + at, n);
        ok = write_all(fd, base + at, n);
    }
    h.arena_sum = sum_end(sum);
    h.header_sum = checksum(reinterpret_cast<const uint8_t*>(&h), offsetof(FileHeader, header_sum));
    ok = ok && pwrite(fd, &h, sizeof h, 0) == ssize_t(sizeof h) && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        if (error)
            *error = sys_reason(path, "cannot save", e ? e : EIO);
        return false;
    }
    // Make the rename itself durable.
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

void reset()
{
    detach();
    if (arena_base())
        arena_clear();
    g.cfg = Config{};
    g.configured = false;
    g.env_allowed = false;
    g.started = false;
    services_reset();
}

bool workspace_new(const std::string& atom_types_file, const std::string& bond_types_file,
                   std::vector<std::string>* geom_symbols, std::string* error)
{
    TypeTables t;
    std::string err;
    if (!tables_read(atom_types_file, bond_types_file, &t, &err)) {
        if (error)
            *error = err;
        return false;
    }
    detach();
    g.started = true;
    if (!root_create()) {
        if (error)
            *error = "no host memory for a workspace";
        return false;
    }
    if (!tables_place(t, &err)) {
        root_create();
        if (error)
            *error = err;
        return false;
    }
    if (geom_symbols)
        *geom_symbols = t.geom_symbols;
    return true;
}

// The drive folders: kDriveLetters slots of kDriveSlot bytes, each NUL-terminated.
constexpr uint32_t kDriveSlot = kDriveFolderMax + 1;

static char* drive_folders(HostRoot* r)
{
    return r->drives ? static_cast<char*>(arena_ptr(r->drives, kDriveLetters * kDriveSlot))
                     : nullptr;
}

Settings settings()
{
    ensure_attached();
    Settings s{500, 0.001f, "", {}};
    if (HostRoot* r = root()) {
        s.iteration_limit = r->iteration_limit;
        s.tolerance = r->tolerance;
        s.mol_dir.assign(r->mol_dir, strnlen(r->mol_dir, sizeof r->mol_dir));
        if (const char* d = drive_folders(r))
            for (int k = 0; k < kDriveLetters; ++k)
                s.drives[k].assign(d + k * kDriveSlot, strnlen(d + k * kDriveSlot, kDriveSlot));
    }
    return s;
}

bool set_settings(const Settings& s, std::string* error)
{
    ensure_attached();
    HostRoot* r = root();
    const char* why = nullptr;
    if (!r)
        why = "no host memory";
    else if (s.mol_dir.size() > sizeof r->mol_dir - 1)
        why = "molecules directory is longer than 63 characters";
    else if (s.mol_dir.find('\0') != std::string::npos)
        why = "molecules directory holds a NUL character";
    else if (s.iteration_limit < 0)
        why = "iteration limit is negative";
    else if (!std::isfinite(s.tolerance) || !(s.tolerance > 0.0f))
        why = "tolerance is not a positive number";
    for (const std::string& d : s.drives)
        if (!why && !d.empty() && (d[0] != '/' || d.size() > kDriveFolderMax ||
                                   d.find('\0') != std::string::npos))
            why = "a drive folder must be an absolute path of at most 255 characters";
    bool any_drive = false;
    for (const std::string& d : s.drives)
        any_drive = any_drive || !d.empty();
    char* folders = r ? drive_folders(r) : nullptr;
    if (!why && any_drive && !folders) {
        r->drives = arena_alloc(kDriveLetters * kDriveSlot, true);
        folders = drive_folders(r);
        if (!folders)
            why = "no host memory for the drive folders";
    }
    if (why) {
        if (error)
            *error = why;
        return false;
    }
    r->iteration_limit = s.iteration_limit;
    r->tolerance = s.tolerance;
    std::memset(r->mol_dir, 0, sizeof r->mol_dir);
    std::memcpy(r->mol_dir, s.mol_dir.data(), s.mol_dir.size());
    if (folders) {
        std::memset(folders, 0, kDriveLetters * kDriveSlot);
        for (int k = 0; k < kDriveLetters; ++k)
            std::memcpy(folders + k * kDriveSlot, s.drives[k].data(), s.drives[k].size());
    }
    return true;
}

}  // namespace host
