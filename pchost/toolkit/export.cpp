// pchost export MOLECULE FILE: one molecule of the workspace (or, with --all, every
// molecule) written as SDF, MOL2, PDB or XYZ.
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
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/molio/molio.h"
#include "pchost/output.h"
#include "pchost/toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {


enum class Out { kSdf, kMol2, kPdb, kXyz };

bool out_format(const std::string& path, Out* out)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".sdf" || ext == ".sd")
        *out = Out::kSdf;
    else if (ext == ".mol2")
        *out = Out::kMol2;
    else if (ext == ".pdb" || ext == ".ent")
        *out = Out::kPdb;
    else if (ext == ".xyz")
        *out = Out::kXyz;
    else
        return false;
    return true;
}

}  // namespace

int pchost::run_export(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    bool all = args.has("--all");
    std::vector<std::string> words;
    for (const char* word : {"MOLECULE", "FILE"})
        if (args.has(word))
            words.push_back(args.value(word));
    if (words.size() != (all ? 1u : 2u))
        return args.usage_error(all ? "--all takes one FILE.sdf or FILE.mol2"
                                    : "give MOLECULE and FILE");
    const std::string& path = words.back();
    Out format;
    if (!out_format(path, &format))
        return args.usage_error("%s: the name must end in .sdf, .mol2, .pdb or .xyz",
                                path.c_str());
    if (all && format != Out::kSdf && format != Out::kMol2)
        return args.usage_error("--all writes an SDF or a MOL2: %s ends in neither",
                                path.c_str());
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
    std::string text = format == Out::kSdf    ? chem::write_sdf(mols, &error)
                       : format == Out::kMol2 ? chem::write_mol2(mols, &error)
                       : format == Out::kPdb  ? chem::write_pdb(mols[0], &error)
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
