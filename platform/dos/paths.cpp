// DOS paths on a POSIX file system: a DOS path resolved against its drive, each
// component found on disk with its exact case first, else case-insensitively (the first
// entry in directory order whose upper-case name equals the one asked for); files opened
// and created by DOS names; the POSIX and DOS forms of a path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/internal.h"

namespace dos {
namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_dir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> split(const char* p)
{
    std::vector<std::string> parts;
    std::string cur;
    for (; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// Drive number (0 = A) of a path's "X:" prefix, -1 when it has none, -2 for a letter
// outside A-L. *rest receives the path after the prefix.
int drive_of(const char* path, const char** rest)
{
    *rest = path;
    if (!path[0] || path[1] != ':')
        return -1;
    int c = std::toupper(static_cast<unsigned char>(path[0]));
    *rest = path + 2;
    if (c < 'A' || c >= 'A' + kDrives)
        return -2;
    return c - 'A';
}

// The POSIX path a DOS file name opens: its folder resolved, its name as found on disk
// (any case), else as given. Empty when the folder does not resolve.
std::string file_path(const char* name)
{
    sync();
    State& s = state();
    std::string n = name;
    size_t cut = n.find_last_of("\\/:");
    std::string dir_part = cut == std::string::npos ? "" : n.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? n : n.substr(cut + 1);
    if (base.empty())
        return "";
    int drive = s.drive;
    std::string rel = s.cwd[s.drive];
    if (!dir_part.empty()) {
        // "X:" alone names the current directory of drive X; otherwise resolve the folder.
        std::string d = dir_part;
        if (d.back() == ':')
            d += ".";
        else if (d.size() > 1 && !(d.size() == 3 && d[1] == ':'))
            d.pop_back();
        if (resolve(d.c_str(), true, &drive, &rel) != kOk)
            return "";
    }
    std::string dir = join(s.root[drive], rel);
    std::string hit = find_entry(dir, base, false);
    return join(dir, hit.empty() ? base : hit);
}

}  // namespace

bool under(const std::string& root, const std::string& path, std::string* rel)
{
    if (root == "/") {
        if (path.empty() || path[0] != '/')
            return false;
        *rel = path.substr(1);
        return true;
    }
    if (path == root) {
        rel->clear();
        return true;
    }
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/') {
        *rel = path.substr(root.size() + 1);
        return true;
    }
    return false;
}

std::string join(const std::string& root, const std::string& rel)
{
    if (rel.empty())
        return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

std::string find_entry(const std::string& dir, const std::string& name, bool want_dir)
{
    std::string exact = join(dir, name);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0 && (!want_dir || is_dir(exact)))
        return name;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string want = upper(name), hit;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (upper(n) == want && (!want_dir || is_dir(join(dir, n)))) {
            hit = n;
            break;
        }
    }
    closedir(d);
    return hit;
}

int resolve(const char* path, bool must_exist, int* drive_out, std::string* rel_out)
{
    State& s = state();
    const char* rest;
    int drive = drive_of(path, &rest);
    if (drive == -2)
        return kInvalidDrive;
    if (drive == -1)
        drive = s.drive;
    if (s.root[drive].empty())
        return kInvalidDrive;
    std::vector<std::string> parts;
    if (rest[0] != '\\' && rest[0] != '/' && !s.cwd[drive].empty())
        parts = split(s.cwd[drive].c_str());
    bool missing = false;
    for (const std::string& c : split(rest)) {
        if (c == ".")
            continue;
        if (c == "..") {
            if (parts.empty())
                return kPathNotFound;
            parts.pop_back();
            continue;
        }
        std::string here = s.root[drive];
        for (const std::string& p : parts)
            here = join(here, p);
        std::string hit = missing ? "" : find_entry(here, c, must_exist);
        if (hit.empty()) {
            if (must_exist)
                return kPathNotFound;
            missing = true;
            hit = c;
        }
        parts.push_back(hit);
    }
    std::string rel;
    for (const std::string& p : parts)
        rel += (rel.empty() ? "" : "/") + p;
    *drive_out = drive;
    *rel_out = rel;
    return kOk;
}

FILE* open_file(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    std::string path = file_path(name);
    return path.empty() ? nullptr : std::fopen(path.c_str(), mode);
}

bool file_exists(const char* name)
{
    std::string path = name ? file_path(name) : "";
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

FILE* open_regular_path(const std::string& path, std::string* kind)
{
    kind->clear();
    // Without waiting: opening a FIFO for reading would wait for a writer for ever.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EISDIR)
            *kind = "a directory";
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *kind = S_ISDIR(st.st_mode)                           ? "a directory"
                : S_ISFIFO(st.st_mode)                        ? "a FIFO"
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                : S_ISSOCK(st.st_mode)                        ? "a socket"
                                                              : "not a regular file";
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : fdopen(fd, "r");
    if (!f)
        close(fd);
    return f;
}

FILE* open_regular_file(const char* name, std::string* kind)
{
    kind->clear();
    std::string path = name ? file_path(name) : "";
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular_path(path, kind);
}

FILE* create_file(const char* name)
{
    if (!name)
        return nullptr;
    std::string path = file_path(name);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // A directory (or anything else that is no file and no link) is not replaced.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
        return nullptr;
    }
    // A new file beside the old name, then renamed over it: a link there is replaced, not
    // followed, and a file that shares the old name's inode is never truncated.
    std::string tmp = path + ".XXXXXX";
    std::vector<char> buf(tmp.begin(), tmp.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0)
        return nullptr;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (rename(buf.data(), path.c_str()) != 0) {
        int err = errno;
        close(fd);
        unlink(buf.data());
        errno = err;
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

std::string to_posix(const char* dos_path)
{
    if (!dos_path)
        return "";
    sync();
    int drive;
    std::string rel;
    if (resolve(dos_path, false, &drive, &rel) != kOk)
        return "";
    return join(state().root[drive], rel);
}

std::string to_dos(const std::string& posix_path)
{
    sync();
    State& s = state();
    std::string p = canonical_dir(posix_path.empty() ? "." : posix_path);
    if (p.empty())
        return "";
    // The drive with the deepest root that holds the path.
    int best = -1;
    std::string best_rel;
    for (int d = 0; d < kDrives; ++d) {
        std::string rel;
        if (s.root[d].empty() || !under(s.root[d], p, &rel))
            continue;
        if (best < 0 || s.root[d].size() > s.root[best].size()) {
            best = d;
            best_rel = rel;
        }
    }
    if (best < 0)
        return "";
    std::string out = std::string(1, char('A' + best)) + ":\\" + best_rel;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    if (out.size() > size_t(kPathBytes - 1))
        return "";
    return out;
}

}  // namespace dos
