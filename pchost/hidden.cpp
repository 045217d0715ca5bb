// Molecule files the loaders' menus cannot show: the directory search of DOS reports
// only names that fit 8.3, so a folder of "Benzene ring.mol" files looks empty from a
// program. pchost run and pchost list say so on standard error, naming a few.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "pchost/common.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"

namespace {

constexpr const char* kMoleculeKinds[] = {"MOL", "KOR", "FRG"};
constexpr size_t kNamed = 3;  // names shown at most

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

}  // namespace

namespace pchost {

void report_hidden_molecule_files()
{
    std::string folder = molecules_folder();
    DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> hidden;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (!molecule_kind(name) || dos::fits_8_3(name) ||
            stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        hidden.push_back(name);
    }
    closedir(d);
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
