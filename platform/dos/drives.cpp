// DOS drives on a POSIX file system: the drive letters and their roots, the current drive
// and each drive's current directory, which the process's working directory follows.
// When the process changed its directory behind our back, the state is taken from getcwd
// again. A program started in a folder too deep for C: starts on a drive letter.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/internal.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace dos {
namespace {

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

}  // namespace

State& state()
{
    static State s;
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

int follow()
{
    State& s = state();
    std::string dir = join(s.root[s.drive], s.cwd[s.drive]);
    if (chdir(dir.c_str()) != 0)
        return errno == EACCES ? kAccessDenied : kPathNotFound;
    s.last_cwd = process_cwd();
    return kOk;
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

}  // namespace dos
