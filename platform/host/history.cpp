// The generations of a workspace: before each save replaces the file, the file as it was
// is kept in a folder beside it, "<file>.history/", as NNNNNN.pcw (a second name of the
// old file: a save never writes a file in place, so the old one stays whole), with
// NNNNNN.txt saying what replaced it and when ("what=", "time=" lines, written through a
// temporary file and a rename). At most kHistoryGenerations are kept, and no more bytes
// than the workspace's setting allows; the oldest go first. Every step is one link,
// rename or unlink, so a kill at any moment leaves every generation whole: at worst a
// generation without its note, or one the same as the file it was kept from.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host/workspace.h"

namespace host {
namespace {

constexpr const char* kGenExt = ".pcw";
constexpr const char* kNoteExt = ".txt";

std::string gen_name(int n, const char* ext)
{
    char name[32];
    std::snprintf(name, sizeof name, "%06d%s", n, ext);
    return name;
}

// The generation numbers in the folder, oldest first.
std::vector<int> numbers(const std::string& dir)
{
    std::vector<int> out;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent* e = readdir(d)) {
        const char* s = e->d_name;
        if (std::strlen(s) == 10 && std::strcmp(s + 6, kGenExt) == 0 &&
            std::strspn(s, "0123456789") == 6)
            out.push_back(std::atoi(s));
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// What this process is, for the note: its command line, words joined ("minim",
// "pchost set iterations=7"), the folder of its program left out.
std::string what_runs()
{
    std::string what;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buf[512];
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        for (size_t at = 0; at < n;) {
            std::string word = buf + at;
            at += word.size() + 1;
            if (what.empty()) {
                size_t slash = word.rfind('/');
                word = slash == std::string::npos ? word : word.substr(slash + 1);
            }
            what += (what.empty() ? "" : " ") + word;
        }
    }
    for (char& c : what)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (what.size() > 120)
        what = what.substr(0, 117) + "...";
    return what.empty() ? "?" : what;
}

bool write_note(const std::string& dir, int n, const std::string& what)
{
    std::string path = dir + "/" + gen_name(n, kNoteExt);
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd fd(mkstemp(name.data()));
    if (!fd.valid())
        return false;
    fchmod(fd.get(), 0644);
    std::string text = "what=" + what + "\ntime=" + std::to_string(int64_t(std::time(nullptr))) + "\n";
    bool ok = write(fd.get(), text.data(), text.size()) == ssize_t(text.size()) &&
              fsync(fd.get()) == 0;
    ok = fd.reset() == 0 && ok && rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

uint64_t file_bytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

void drop(const std::string& dir, int n)
{
    unlink((dir + "/" + gen_name(n, kGenExt)).c_str());
    unlink((dir + "/" + gen_name(n, kNoteExt)).c_str());
}

// Copies a file into a new one, through a temporary file and a rename.
bool copy_whole(const std::string& from, const std::string& to)
{
    UniqueFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return false;
    std::string tmpl = to + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    UniqueFd out(mkstemp(name.data()));
    if (!out.valid())
        return false;
    char buf[1 << 16];
    bool ok = true;
    for (ssize_t n; ok && (n = read(in.get(), buf, sizeof buf)) != 0;)
        ok = n > 0 && write(out.get(), buf, size_t(n)) == n;
    ok = ok && fsync(out.get()) == 0;
    ok = out.reset() == 0 && ok && rename(name.data(), to.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

}  // namespace

std::string history_dir(const std::string& real_workspace)
{
    return real_workspace + ".history";
}

uint64_t history_limit_bytes()
{
    const HostRoot* r = root();
    uint32_t mb = r ? r->history_mb : 0;
    if (mb == 0)
        mb = kHistoryDefaultMb;
    return mb == kHistoryNone ? 0 : uint64_t(mb) << 20;
}

void history_keep(const std::string& real_ws, uint64_t limit, const std::string& what_given)
{
    struct stat st;
    if (stat(real_ws.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;  // nothing to set aside
    const std::string dir = history_dir(real_ws);
    std::vector<int> have = numbers(dir);
    if (limit == 0 || uint64_t(st.st_size) > limit) {
        // Nothing is kept; what was kept under a larger bound goes as the bound says.
        if (limit == 0)
            for (int n : have)
                drop(dir, n);
        return;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return;
    const std::string what = what_given.empty() ? what_runs() : what_given;
    struct stat newest;
    int n = have.empty() ? 1 : have.back() + 1;
    // A kill after the last generation was made and before the file was replaced left it
    // the same file as the workspace: that one is taken again, with this note.
    if (!have.empty() && stat((dir + "/" + gen_name(have.back(), kGenExt)).c_str(), &newest) == 0 &&
        newest.st_dev == st.st_dev && newest.st_ino == st.st_ino) {
        write_note(dir, have.back(), what);
    } else {
        std::string gen = dir + "/" + gen_name(n, kGenExt);
        if (link(real_ws.c_str(), gen.c_str()) != 0 && !copy_whole(real_ws, gen))
            return;
        write_note(dir, n, what);
        have.push_back(n);
    }
    // The oldest go while more than the count or the bytes are kept.
    uint64_t bytes = 0;
    for (int k : have)
        bytes += file_bytes(dir + "/" + gen_name(k, kGenExt));
    size_t first = 0;
    while (first + 1 < have.size() &&
           (have.size() - first > size_t(kHistoryGenerations) || bytes > limit)) {
        bytes -= file_bytes(dir + "/" + gen_name(have[first], kGenExt));
        drop(dir, have[first]);
        ++first;
    }
}

void history_remove_stale(const std::string& real_ws)
{
    const std::string dir = history_dir(real_ws);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d))
        if (std::strstr(e->d_name, ".tmp-"))
            unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

std::vector<Generation> history(const std::string& workspace)
{
    const std::string real = ws_real_path(workspace);
    const std::string dir = history_dir(real);
    std::vector<Generation> out;
    std::vector<int> have = numbers(dir);
    for (auto it = have.rbegin(); it != have.rend(); ++it) {
        Generation g;
        g.number = *it;
        g.file = dir + "/" + gen_name(*it, kGenExt);
        g.bytes = file_bytes(g.file);
        if (FILE* f = std::fopen((dir + "/" + gen_name(*it, kNoteExt)).c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) {
                std::string s = line;
                while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                    s.pop_back();
                if (s.rfind("what=", 0) == 0)
                    g.what = s.substr(5);
                else if (s.rfind("time=", 0) == 0)
                    g.time = std::atoll(s.c_str() + 5);
            }
            std::fclose(f);
        }
        out.push_back(g);
    }
    return out;
}

bool undo(const std::string& workspace, int back, std::string* error)
{
    const std::string real = ws_real_path(workspace);
    std::vector<Generation> gens = history(workspace);
    if (back < 1 || size_t(back) > gens.size()) {
        *error = gens.empty() ? workspace + ": no generation is kept to go back to"
                              : workspace + ": " + std::to_string(gens.size()) +
                                    " generations are kept, not " + std::to_string(back);
        return false;
    }
    bool busy = false;
    if (!lock_take(real, &busy, error))
        return false;
    const Generation& g = gens[size_t(back) - 1];
    // The generation is read and checked as any workspace is; then saved over the file,
    // which sets the file as it is now aside as the newest generation, so an undo too can
    // be taken back.
    if (!image_load(g.file, error)) {
        lock_release();
        return false;
    }
    set_change_name("pchost undo " + std::to_string(back));
    bool ok = save(real, error);
    set_change_name("");
    lock_release();
    return ok;
}

namespace {
std::string& change_name()
{
    static std::string s;
    return s;
}
}  // namespace

void set_change_name(const std::string& what)
{
    change_name() = what;
}

const std::string& current_change_name()
{
    return change_name();
}

}  // namespace host
