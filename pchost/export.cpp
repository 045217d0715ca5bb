// pchost export MOLECULE FILE: one molecule of the workspace (or, with --all, every
// molecule) written as SDF or XYZ.
//
// Elements come from the atomic numbers that the host keeps per atom type; "~" and "DU"
// atoms (no element) are left out with a note. Bond orders: SINGLE and AMIDE 1, DOUBLE 2,
// TRIPLE 3, AROMATIC aromatic. The file is written beside its final name and renamed
// over it, so a failed export never leaves half a file. The workspace is only read.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pchost/chem/chem.h"
#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/molio/molio.h"
#include "pchost/output.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp =
    "usage: pchost export MOLECULE FILE.sdf|FILE.xyz [--ws FILE]\n"
    "       pchost export --all FILE.sdf [--ws FILE]\n"
    "\n"
    "Writes a molecule of the workspace (./WORKSPACE.PCW, or --ws FILE) as an SDF or XYZ\n"
    "file (by the extension), or with --all every molecule into one SDF. MOLECULE is its\n"
    "number or its name (any case), when no other molecule has that name.\n"
    "Atoms of the types ~ and DU are left out, with a note. Coordinates are written to\n"
    "four decimals (SDF) or six (XYZ); bond orders: SINGLE and AMIDE 1, DOUBLE 2,\n"
    "TRIPLE 3, AROMATIC as aromatic (4). 'pchost list' gives the numbers.\n";

enum class Out { Sdf, Xyz };

bool out_format(const std::string& path, Out* out)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".sdf" || ext == ".sd")
        *out = Out::Sdf;
    else if (ext == ".xyz")
        *out = Out::Xyz;
    else
        return false;
    return true;
}

}  // namespace

int pchost_export(int argc, char** argv)
{
    if (pchost::wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string ws = pchost::kWorkspaceName;
    bool all = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc;) {
        if (pchost::is_option(argv[i], "--ws")) {
            if (!pchost::option_value(argc, argv, &i, "--ws", &ws))
                return 2;
        } else if (std::strcmp(argv[i], "--all") == 0) {
            all = true;
            ++i;
        } else if (argv[i][0] != '-' || argv[i][1] == '\0') {
            words.push_back(argv[i++]);
        } else {
            pchost::fail("export: unexpected argument '%s' (see 'pchost export --help')", argv[i]);
            return 2;
        }
    }
    if (words.size() != (all ? 1u : 2u)) {
        pchost::fail(all ? "export: --all takes one FILE.sdf (see 'pchost export --help')"
                         : "export: give MOLECULE and FILE (see 'pchost export --help')");
        return 2;
    }
    const std::string& path = words.back();
    Out format;
    if (!out_format(path, &format)) {
        pchost::fail("export: %s: the name must end in .sdf or .xyz", path.c_str());
        return 2;
    }
    if (all && format != Out::Sdf) {
        pchost::fail("export: --all writes an SDF: %s does not end in .sdf", path.c_str());
        return 2;
    }
    if (!pchost::output_allowed("export", path, ws))
        return 2;
    if (!pchost::open_listing("export", pchost::absolute(ws)))
        return 1;
    int16_t n = 0;
    if (!all) {
        int status = 0;
        n = pchost::named_molecule("export", words[0], &status);
        if (n == 0)
            return status;
    }

    std::vector<int16_t> numbers = all ? molio::molecule_numbers() : std::vector<int16_t>{n};
    if (numbers.empty())
        return pchost::fail("export: the workspace has no molecules");
    std::vector<chem::Molecule> mols;
    for (int16_t k : numbers) {
        chem::Molecule m;
        int left = 0;
        std::vector<std::string> types;
        std::string error;
        if (!molio::take_molecule(k, &m, &left, &types, &error))
            return pchost::fail("export: %s", error.c_str());
        if (left > 0) {
            std::string list;
            for (const std::string& t : types)
                list += (list.empty() ? "" : ", ") + t;
            std::fprintf(stderr, "pchost: note: molecule %d: %d atom%s of type %s left out\n",
                         k, left, left == 1 ? "" : "s", list.c_str());
        }
        mols.push_back(std::move(m));
    }
    std::string error;
    std::string text = format == Out::Sdf ? chem::write_sdf(mols, &error)
                                          : chem::write_xyz(mols[0], &error);
    if (text.empty())
        return pchost::fail("export: %s: %s", path.c_str(), error.c_str());
    if (int err = pchost::write_whole_file(path, text); err != 0)
        return pchost::fail("export: %s: cannot write it: %s", path.c_str(),
                            std::strerror(err));
    for (size_t i = 0; i < mols.size(); ++i)
        std::printf("Wrote molecule %d \"%s\" (%zu atoms, %zu bonds) to %s\n", numbers[i],
                    mols[i].name.c_str(), mols[i].atoms.size(), mols[i].bonds.size(),
                    path.c_str());
    return 0;
}
