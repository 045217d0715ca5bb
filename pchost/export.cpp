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

int export_command(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    bool all = args.has("--all");
    std::vector<std::string> words;
    for (const char* word : {"MOLECULE", "FILE.sdf|FILE.xyz"})
        if (args.has(word))
            words.push_back(args.value(word));
    if (words.size() != (all ? 1u : 2u))
        return args.usage_error(all ? "--all takes one FILE.sdf" : "give MOLECULE and FILE");
    const std::string& path = words.back();
    Out format;
    if (!out_format(path, &format))
        return args.usage_error("%s: the name must end in .sdf or .xyz", path.c_str());
    if (all && format != Out::Sdf)
        return args.usage_error("--all writes an SDF: %s does not end in .sdf", path.c_str());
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

constexpr pchost::Option kOptions[] = {
    {"MOLECULE", pchost::Takes::word, nullptr, ""},
    {"FILE.sdf|FILE.xyz", pchost::Takes::word, nullptr, ""},
    {"--all", pchost::Takes::flag, nullptr, "every molecule, into one FILE.sdf"},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_export = {
    "export",
    "a molecule as an SDF or XYZ file",
    kOptions,
    "Writes a molecule of the workspace (./WORKSPACE.PCW, or --ws FILE) as an SDF or XYZ\n"
    "file (by the extension), or with --all every molecule into one SDF. MOLECULE is its\n"
    "number or its name (any case), when no other molecule has that name.\n"
    "Atoms of the types ~ and DU are left out, with a note. Coordinates are written to\n"
    "four decimals (SDF) or six (XYZ); bond orders: SINGLE and AMIDE 1, DOUBLE 2,\n"
    "TRIPLE 3, AROMATIC as aromatic (4). 'pchost list' gives the numbers.\n",
    export_command,
    "--all FILE.sdf [--ws FILE]",
};
