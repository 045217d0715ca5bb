// Molecule files the loaders' menus cannot show: the directory search of DOS reports
// only names that fit 8.3, so a folder of "Benzene ring.mol" files looks empty from a
// program; and a menu holds the first 90 names of a kind in the search's (sorted) order.
// pchost run and pchost list say so on standard error, naming a few.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pchost/common.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"

namespace {

constexpr const char* kMoleculeKinds[] = {"MOL", "KOR", "FRG"};
constexpr size_t kNamed = 3;  // names shown at most
constexpr size_t kMenuFiles = 90;  // files a loader's menu lists at most

// The key the directory search sorts by: the 8-character name and the 3-character
// extension, blank padded, in upper case.
std::string search_key(const std::string& name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string key = base + std::string(8 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// The extension of a molecule file name in upper case ("MOL"), "" for other names.
std::string kind_of(const std::string& name)
{
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool molecule_kind(const std::string& name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* k : kMoleculeKinds)
        if (ext == k)
            return true;
    return false;
}

// The folder the loaders list: the molecules directory of the settings, else here.
std::string molecules_folder()
{
    std::string mol_dir = host::settings().mol_dir;
    if (!mol_dir.empty())
        return dos::to_posix(mol_dir.c_str());
    char here[4096];
    return getcwd(here, sizeof here) ? here : ".";
}

// Per kind, the names past the first 90 in the search's order (names that differ only in
// case are one file to the search).
void report_beyond_menu(std::vector<std::pair<std::string, std::string>> (&listed)[3],
                        const std::string& folder)
{
    for (size_t k = 0; k < std::size(kMoleculeKinds); ++k) {
        auto& files = listed[k];
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    files.end());
        if (files.size() <= kMenuFiles)
            continue;
        std::string names;
        for (size_t i = kMenuFiles; i < files.size() && i < kMenuFiles + kNamed; ++i)
            names += (i > kMenuFiles ? ", " : "") + files[i].second;
        if (files.size() > kMenuFiles + kNamed)
            names += ", ...";
        size_t n = files.size() - kMenuFiles;
        pchost::fail("%zu .%s file%s in %s %s not listed: a menu shows the first %zu: %s", n,
                     kMoleculeKinds[k], n == 1 ? "" : "s", folder.c_str(), n == 1 ? "is" : "are",
                     kMenuFiles, names.c_str());
    }
}

}  // namespace

namespace pchost {

void report_hidden_molecule_files()
{
    std::string folder = molecules_folder();
    DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> hidden;
    std::vector<std::pair<std::string, std::string>> listed[std::size(kMoleculeKinds)];
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (!molecule_kind(name) || stat((folder + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (!dos::fits_8_3(name)) {
            hidden.push_back(name);
            continue;
        }
        for (size_t k = 0; k < std::size(kMoleculeKinds); ++k)
            if (kind_of(name) == kMoleculeKinds[k])
                listed[k].emplace_back(search_key(name), name);
    }
    closedir(d);
    report_beyond_menu(listed, folder);
    if (hidden.empty())
        return;
    std::sort(hidden.begin(), hidden.end());
    std::string names;
    for (size_t k = 0; k < hidden.size() && k < kNamed; ++k)
        names += (k ? ", " : "") + hidden[k];
    if (hidden.size() > kNamed)
        names += ", ...";
    fail("%zu molecule file%s in %s %s not listed: the names do not fit DOS 8.3 "
         "(at most 8 characters, a dot and 3 more): %s",
         hidden.size(), hidden.size() == 1 ? "" : "s", folder.c_str(),
         hidden.size() == 1 ? "is" : "are", names.c_str());
}

}  // namespace pchost
