// The DOS directory search by file control block: the names of the current directory
// that fit 8.3, in upper case, matched against an 11-character pattern and reported
// sorted by name, then extension, so menus (and scripts that pick by number) are the same
// on every machine and file system.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/dos/internal.h"

namespace dos {
namespace {

bool is_regular(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

}  // namespace dos
