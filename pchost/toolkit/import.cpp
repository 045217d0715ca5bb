// pchost import FILE: molecules of a standard file (SDF, MOL2, PDB, SMILES) into the
// workspace, each as getmol would leave it: typed by IMPORT.TAB, completed, displayed,
// the last one current.
//
// The file is read and every atom typed before the workspace changes; the workspace file
// is written only when every molecule is in, so a failure leaves it byte for byte as it
// was. A failure is one line on standard error naming the file and the reason.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pchost/chem/chem.h"
#include "pchost/common.h"
#include "pchost/limits/limits.h"
#include "pchost/listing.h"
#include "pchost/molio/molio.h"
#include "pchost/toolkit/toolkit.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace {


constexpr const char* kRulesName = "IMPORT.TAB";

bool format_of_word(const std::string& w, chem::Format* out)
{
    if (w == "sdf" || w == "sd" || w == "mol") {
        *out = chem::Format::kSdf;
    } else if (w == "mol2") {
        *out = chem::Format::kMol2;
    } else if (w == "pdb" || w == "ent") {
        *out = chem::Format::kPdb;
    } else if (w == "smi" || w == "smiles") {
        *out = chem::Format::kSmiles;
    } else {
        return false;
    }
    return true;
}

// The format that a file name's extension names (".mol" is left out: this suite's own
// molecule files carry it).
// True when the file name ends in .EXT, in any case.
bool has_extension(const std::string& path, const char* ext)
{
    std::string e = fs::path(path).extension().string();
    return e.size() > 1 && strcasecmp(e.c_str() + 1, ext) == 0;
}

bool format_of_name(const std::string& path, chem::Format* out)
{
    std::string ext = fs::path(path).extension().string();
    if (ext.size() < 2)
        return false;
    ext = ext.substr(1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext != "mol" && format_of_word(ext, out);
}

bool read_whole(const std::string& path, std::string* text, std::string* reason)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        *reason = "is a folder";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *reason = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) {
        *reason = "cannot read it";
        return false;
    }
    *text = s.str();
    return true;
}

struct Options {
    std::string file, smiles, name, ws = pchost::kWorkspaceName, rules, format;
    bool have_smiles = false;
    chem::ReadOptions read;
};

// What a file named .mol holds, by its content: an MDL molfile has a counts line (its
// fourth) that ends in V2000 or V3000; a molecule file of this suite starts with the
// number of atoms in columns 1-5.
enum class MolKind { kMolfile, kSuite, kNeither };

MolKind mol_kind(const std::string& text)
{
    std::istringstream in(text);
    std::string line, first;
    for (int k = 1; k <= 4 && std::getline(in, line); ++k) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (k == 1)
            first = line;
        if (k == 4 && line.size() >= 39 &&
            (line.compare(34, 5, "V2000") == 0 || line.compare(34, 5, "V3000") == 0))
            return MolKind::kMolfile;
    }
    std::string count = first.substr(0, 5);
    size_t b = count.find_first_not_of(' ');
    if (b == std::string::npos)
        return MolKind::kNeither;
    for (size_t k = b; k < count.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(count[k])))
            return MolKind::kNeither;
    return MolKind::kSuite;
}

}  // namespace

int pchost::run_import(const pchost::Args& args)
{
    Options o;
    o.file = args.value("FILE");
    o.have_smiles = args.has("--smiles");
    o.smiles = args.value("--smiles");
    o.name = args.value("--name");
    if (args.has("--ws"))
        o.ws = args.value("--ws");
    o.rules = args.value("--rules");
    o.format = args.value("--format");
    o.read.keep_coordinates = args.has("--keep-coordinates");
    o.read.largest_fragment = args.has("--largest-fragment");
    if (o.have_smiles == args.has("FILE"))
        return args.usage_error("give one FILE or --smiles SMILES");
    // Outside a workspace folder that is what is wrong, not the rules beside it.
    if (!pchost::workspace_usable("import", o.ws, o.ws != pchost::kWorkspaceName))
        return 1;

    chem::Format format = chem::Format::kSmiles;
    std::string label, fallback;
    chem::ReadResult read;
    std::string ws = pchost::absolute(o.ws);
    if (o.have_smiles) {
        // Messages name the string; a long one by its start.
        label = "SMILES '" + (o.smiles.size() > 40 ? o.smiles.substr(0, 40) + "..." : o.smiles) +
                "'";
        fallback = "SMILES";
        if (!o.format.empty())
            return args.usage_error("--format goes with a FILE, not with --smiles");
        if (!pchost::open_listing("import", ws))
            return 1;
        std::string why = pchost::smiles_precheck(o.smiles);
        if (!why.empty())
            return pchost::fail("import: %s: %s", label.c_str(), why.c_str());
        pchost::on_toolkit_stack([&] { read = chem::read_smiles(o.smiles, o.read); });
    } else {
        label = o.file;
        bool by_content = o.format.empty() && has_extension(o.file, "mol");
        if (!by_content && (!o.format.empty() ? !format_of_word(o.format, &format)
                                              : !format_of_name(o.file, &format))) {
            if (!o.format.empty())
                return args.usage_error("unknown format '%s': sdf, mol2, pdb or smi",
                                        o.format.c_str());
            if (has_extension(o.file, "kor"))
                // The suite's own molecule files are the loaders' work.
                pchost::fail("import: %s: a KORIX molecule file is loaded with 'pchost run "
                             "getkor'", o.file.c_str());
            else
                pchost::fail("import: %s: the name does not tell the format: give --format "
                             "sdf, mol2, pdb or smi", o.file.c_str());
            return 2;
        }
        std::string text, reason;
        if (!read_whole(o.file, &text, &reason))
            return pchost::fail("import: %s: %s", o.file.c_str(), reason.c_str());
        if (by_content) {
            switch (mol_kind(text)) {
            case MolKind::kMolfile:
                format = chem::Format::kSdf;
                break;
            case MolKind::kSuite:
                pchost::fail("import: %s: a molecule file of this suite (no V2000 or V3000 "
                             "counts line): it is loaded with 'pchost run getmol'",
                             o.file.c_str());
                return 2;
            case MolKind::kNeither:
                return pchost::fail("import: %s: neither an MDL molfile (its fourth line is "
                                    "no V2000 or V3000 counts line) nor a molecule file of "
                                    "this suite (no atom count in columns 1-5); give --format "
                                    "for another format", o.file.c_str());
            }
        }
        fallback = fs::path(o.file).filename().string();
        fallback = fallback.substr(0, fallback.find('.'));
        // What the file states about its size, against the workspace it goes into, before
        // the toolkit allocates what it states.
        if (!pchost::open_listing("import", ws))
            return 1;
        std::string why = pchost::import_precheck(text, format, size_t(pc_comm->n_mols));
        if (!why.empty())
            return pchost::fail("import: %s: %s", o.file.c_str(), why.c_str());
        pchost::on_toolkit_stack([&] { read = chem::read_text(text, format, o.read); });
    }
    if (!read.ok)
        return pchost::fail("import: %s: %s", label.c_str(), read.reason.c_str());

    std::string rules_path =
        !o.rules.empty() ? o.rules : (fs::path(ws).parent_path() / kRulesName).string();
    molio::ImportRules rules;
    std::string error;
    if (!molio::rules_read(rules_path, &rules, &error))
        return pchost::fail("import: %s", error.c_str());

    std::vector<int16_t> made;
    if (!molio::import_molecules(read.molecules, rules, o.name, fallback, &made, &error))
        return pchost::fail("import: %s: %s", label.c_str(), error.c_str());
    if (!host::save(ws, &error))
        return pchost::fail("import: cannot write %s: %s", ws.c_str(), error.c_str());

    for (size_t i = 0; i < made.size(); ++i) {
        const chem::Molecule& m = read.molecules[i];
        if (m.hydrogens_added > 0)
            std::fprintf(stderr, "pchost: note: %s: molecule %zu: %d hydrogens added (the file "
                         "left them implicit)\n", label.c_str(), i + 1, m.hydrogens_added);
        if (m.flat)
            std::fprintf(stderr, "pchost: note: %s: molecule %zu: the file gives 2D "
                         "coordinates (a drawing): the molecule is flat\n", label.c_str(), i + 1);
        if (m.embedded)
            std::fprintf(stderr, "pchost: note: %s: molecule %zu: the file gives 2D "
                         "coordinates (a drawing): embedded in 3D from a fixed seed, with the "
                         "stereo the drawing states (--keep-coordinates keeps it flat)\n",
                         label.c_str(), i + 1);
        if (!m.fragments_left.empty()) {
            std::string left;
            for (const std::string& f : m.fragments_left)
                left += (left.empty() ? "" : ", ") + f;
            std::fprintf(stderr, "pchost: note: %s: molecule %zu: the largest organic fragment "
                         "kept; left out: %s\n", label.c_str(), i + 1, left.c_str());
        }
        MolHeader* h = PC_MOL_FIND_HDR(made[i]);
        char name[64] = "";
        if (h)
            pc_copy_far_text(h->name, name, sizeof name);
        std::printf("Imported molecule %d \"%s\": %d atoms, %d bonds\n", made[i], name,
                    h ? h->n_atoms : 0, h ? h->n_bonds : 0);
    }
    return 0;
}
