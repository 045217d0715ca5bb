// DOS drives, directories, directory search and console poll on a POSIX file system.
//
// Drive C: is "/" unless mapped; A-L can be mapped to directories. Each drive keeps its
// current directory as a relative POSIX path (components in their case on disk) under
// the drive's root; the process's working directory follows the current directory of
// the current drive, so plain file names opened by the programs land there. When the
// process changed its directory behind our back, the state is taken from getcwd again.
// Names are looked up with their exact case first, else case-insensitively (the first
// entry in directory order whose upper-case name equals the upper-case name asked for).
#include "platform/dos/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace dos {
namespace {

constexpr int kDrives = 12;  // A to L
constexpr int kDriveC = 2;

struct State {
    bool ready = false;
    std::array<std::string, kDrives> root;  // POSIX root of each drive, "" = not mapped
    std::array<std::string, kDrives> cwd;   // relative POSIX directory under the root
    int drive = kDriveC;
    std::string last_cwd;                   // the process directory we last set or saw
    std::vector<std::array<char, 11>> found;  // matches of the last find_first
    size_t next = 0;
};

State& state()
{
    static State s;
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string process_cwd()
{
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string canonical_dir(const std::string& p)
{
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec)
        return "";
    fs::path c = fs::weakly_canonical(a, ec);
    std::string s = (ec ? a.lexically_normal() : c).string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The relative part of `path` under `root` ("" for the root itself); false when outside.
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

// Longest directory a drive's current directory may be: "X:\" and the directory fit the
// 64-byte path buffers of the programs.
constexpr size_t kDirMax = size_t(kPathBytes) - 4;

// A program started in a folder too deep for drive C: starts on a drive whose root holds
// the folder in few enough characters (the deepest mapped one), or else on a free letter
// (D to H, then A and B: the letters a path may name) mapped to the folder itself for
// this run; so the programs see a short DOS path, and the user never has to know.
void start_on_short_drive(const std::string& cwd)
{
    State& s = state();
    std::string rel;
    if (cwd.empty() || (under(s.root[kDriveC], cwd, &rel) && rel.size() <= kDirMax))
        return;
    int best = -1;
    for (int d = 0; d < kDrives; ++d)
        if (d != kDriveC && !s.root[d].empty() && under(s.root[d], cwd, &rel) &&
            rel.size() <= kDirMax && (best < 0 || s.root[d].size() > s.root[best].size()))
            best = d;
    for (int d : {3, 4, 5, 6, 7, 0, 1}) {
        if (best >= 0)
            break;
        if (s.root[d].empty()) {
            s.root[d] = canonical_dir(cwd);
            best = d;
        }
    }
    if (best < 0 || !under(s.root[best], cwd, &rel))
        return;
    s.drive = best;
    s.cwd[best] = rel;
    s.last_cwd = cwd;
}

// Takes the current drive and directory from the process's working directory when it
// changed since we last looked.
void sync()
{
    State& s = state();
    if (!s.ready) {
        s.ready = true;
        // Drive letters the host maps to folders (pchost set drive.D=FOLDER); a letter
        // mapped here before (map_drive) keeps its mapping.
        host::Settings settings = host::settings();
        for (int d = 0; d < kDrives && d < host::kDriveLetters; ++d)
            if (s.root[d].empty() && !settings.drives[d].empty())
                s.root[d] = canonical_dir(settings.drives[d]);
        if (s.root[kDriveC].empty())
            s.root[kDriveC] = "/";
        start_on_short_drive(process_cwd());
    }
    std::string now = process_cwd();
    if (now.empty() || now == s.last_cwd)
        return;
    s.last_cwd = now;
    std::string rel;
    if (!s.root[s.drive].empty() && under(s.root[s.drive], now, &rel)) {
        s.cwd[s.drive] = rel;
        return;
    }
    if (under(s.root[kDriveC], now, &rel)) {
        s.drive = kDriveC;
        s.cwd[kDriveC] = rel;
    }
}

bool is_dir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of `dir` named `name`: exact case first, else the first one (in directory
// order) whose upper-case name equals it; "" when there is none. With want_dir, only
// directories count.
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

// Resolves a DOS path against the drive it names (or the current one) to a drive and a
// relative POSIX path in the case on disk. With must_exist, every component must be an
// existing directory; otherwise missing components are kept as given. Returns kOk or
// a DOS error code.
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

// Makes the process's working directory that of the current drive.
int follow()
{
    State& s = state();
    std::string dir = join(s.root[s.drive], s.cwd[s.drive]);
    if (chdir(dir.c_str()) != 0)
        return errno == EACCES ? kAccessDenied : kPathNotFound;
    s.last_cwd = process_cwd();
    return kOk;
}

bool dos_char(unsigned char c)
{
    if (std::isalnum(c))
        return c < 0x80;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The 11-character blank-padded form of an 8.3 name; false when the name does not fit.
bool fcb_name(const std::string& name, std::array<char, 11>* out)
{
    out->fill(' ');
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8)
        return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3))
        return false;
    for (char c : base + ext)
        if (!dos_char(static_cast<unsigned char>(c)))
            return false;
    for (size_t i = 0; i < base.size(); ++i)
        (*out)[i] = char(std::toupper(static_cast<unsigned char>(base[i])));
    for (size_t i = 0; i < ext.size(); ++i)
        (*out)[8 + i] = char(std::toupper(static_cast<unsigned char>(ext[i])));
    return true;
}

}  // namespace

bool fits_8_3(const std::string& name)
{
    std::array<char, 11> fcb;
    return fcb_name(name, &fcb);
}

int current_drive()
{
    sync();
    return state().drive;
}

int select_drive(int drive)
{
    sync();
    State& s = state();
    if (drive < 0 || drive >= kDrives || s.root[drive].empty())
        return kInvalidDrive;
    int old = s.drive;
    s.drive = drive;
    int r = follow();
    if (r != kOk)
        s.drive = old;
    return r;
}

int current_directory(int drive1, char* buf, size_t size)
{
    sync();
    State& s = state();
    int drive = drive1 == 0 ? s.drive : drive1 - 1;
    if (drive < 0 || drive >= kDrives || s.root[drive].empty())
        return kInvalidDrive;
    std::string d = s.cwd[drive];
    for (char& c : d)
        if (c == '/')
            c = '\\';
    if (!buf || d.size() + 1 > size)
        return kBufferTooSmall;
    std::memcpy(buf, d.c_str(), d.size() + 1);
    return kOk;
}

int change_directory(const char* path)
{
    sync();
    if (!path || !path[0])
        return kPathNotFound;
    State& s = state();
    int drive;
    std::string rel;
    int r = resolve(path, true, &drive, &rel);
    if (r != kOk)
        return r;
    if (drive != s.drive) {
        s.cwd[drive] = rel;
        return kOk;
    }
    std::string old = s.cwd[drive];
    s.cwd[drive] = rel;
    r = follow();
    if (r != kOk)
        s.cwd[drive] = old;
    return r;
}

int find_first(const char pattern[11], char match[11])
{
    sync();
    State& s = state();
    s.found.clear();
    s.next = 0;
    std::string dir = join(s.root[s.drive], s.cwd[s.drive]);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return kNoMoreFiles;
    std::set<std::string> seen;
    while (struct dirent* e = readdir(d)) {
        std::array<char, 11> fcb;
        if (!fcb_name(e->d_name, &fcb) || !is_regular(join(dir, e->d_name)))
            continue;
        bool ok = true;
        for (int i = 0; i < 11 && ok; ++i) {
            char p = char(std::toupper(static_cast<unsigned char>(pattern[i])));
            ok = p == '?' || p == fcb[i];
        }
        if (ok && seen.insert(std::string(fcb.data(), 11)).second)
            s.found.push_back(fcb);
    }
    closedir(d);
    // Sorted by name, then extension, so menus (and scripts that pick by number) are the
    // same on every machine and file system.
    std::sort(s.found.begin(), s.found.end());
    return find_next(match);
}

int find_next(char match[11])
{
    State& s = state();
    if (s.next >= s.found.size())
        return kNoMoreFiles;
    std::memcpy(match, s.found[s.next++].data(), 11);
    return kOk;
}

namespace {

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

FILE* open_file(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    std::string path = file_path(name);
    return path.empty() ? nullptr : std::fopen(path.c_str(), mode);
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

int console_poll() { return host::console_poll(); }

void map_drive(char letter, const std::string& posix_dir)
{
    sync();
    State& s = state();
    int c = std::toupper(static_cast<unsigned char>(letter));
    if (c < 'A' || c >= 'A' + kDrives)
        return;
    int drive = c - 'A';
    std::string root = posix_dir.empty() ? (drive == kDriveC ? "/" : "") : canonical_dir(posix_dir);
    s.root[drive] = root;
    s.cwd[drive].clear();
    if (drive == s.drive) {
        if (root.empty())
            s.drive = kDriveC;
        s.last_cwd.clear();  // take the directory from the process again
        sync();
        if (state().drive == drive)
            follow();
    }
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
