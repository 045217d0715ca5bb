// pchost list: the molecules of a workspace, one line each, then the current molecule
// and whether force-field data and the MM2 type table are held.
//
// The workspace is read through the library's records and never saved again. Names are
// printed between quotes exactly as stored, so trailing blanks stay visible.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/output.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace {


constexpr int kNameChars = 40;  // a longer name is cut, with "..." after the quote

const char* view_name(int16_t view)
{
    switch (view) {
    case 0: return "-";
    case 1: return "main";
    case 2: return "aux";
    default: return "?";
    }
}

// The name column of a molecule: its name between quotes, "-" when it has none.
std::string quoted_name(const MolHeader* h)
{
    char name[kNameChars + 2];
    int16_t len = pc_copy_far_text(h->name, name, sizeof name);
    if (len < 0)
        return "-";
    if (len > kNameChars)
        return "\"" + std::string(name, kNameChars) + "\"...";
    return "\"" + std::string(name) + "\"";
}

void print_molecule(const MolHeader* h, int width)
{
    char picture[8];
    if (h->picture != 0)
        snprintf(picture, sizeof picture, "%d", h->picture);
    else
        snprintf(picture, sizeof picture, "-");
    std::printf("%5d  %-*s %6d %6d  %-4s %7s\n", h->id, width, quoted_name(h).c_str(),
                h->n_atoms, h->n_bonds, view_name(h->view), picture);
}

// Every filled slot of the table, in table order; a damaged link ends the walk.
std::vector<const MolHeader*> molecules(const CommArea* comm)
{
    std::vector<const MolHeader*> out;
    FarChain chain = far_chain();
    for (const MolTableBlock* b = far_follow(&chain, comm->mol_table); b;
         b = far_follow(&chain, b->next))
        for (const Far<MolHeader>& slot : b->slot)
            if (const MolHeader* h = far_block(slot))
                out.push_back(h);
    return out;
}

}  // namespace

namespace pchost {

bool open_listing(const char* command, const std::string& path)
{
    if (!workspace_usable(command, path, path != kWorkspaceName))
        return false;
    utl_error_reset();
    std::string error;
    if (!attach_unsaved(path, &error)) {
        fail("%s: %s", command, error.c_str());
        return false;
    }
    pc_comm = nullptr;
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        fail("%s: %s holds no workspace area", command, path.c_str());
        return false;
    }
    return true;
}

namespace {

// A molecule's name without the trailing blanks it is stored with, in upper case; ""
// when it has none.
std::string name_key(const MolHeader* h)
{
    char name[256];
    if (pc_copy_far_text(h->name, name, sizeof name) < 0)
        return "";
    std::string s = name;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int16_t named_molecule(const char* command, const std::string& word, int* status)
{
    int16_t n = 0;
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
        if (!molecule_number(word.c_str(), &n)) {
            *status = 2;
            fail("%s: '%s' is not a molecule number (1 to 32767)", command, word.c_str());
            return 0;
        }
        if (!PC_MOL_FIND_HDR(n)) {
            UTL_ERROR_CLEAR();
            *status = 1;
            fail("%s: the workspace has no molecule %d (see 'pchost list')", command, n);
            return 0;
        }
        return n;
    }
    // Any other word is a name, compared without trailing blanks and in any case.
    std::string key = word;
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::vector<int16_t> found;
    if (!key.empty())
        for (const MolHeader* h : molecules(pc_comm))
            if (name_key(h) == key)
                found.push_back(h->id);
    *status = 1;
    if (found.empty()) {
        fail("%s: no molecule is named '%s' (see 'pchost list')", command, word.c_str());
        return 0;
    }
    if (found.size() > 1) {
        std::string list;
        for (int16_t k : found)
            list += (list.empty() ? "" : ", ") + std::to_string(k);
        fail("%s: %zu molecules are named '%s' (%s): give the number", command, found.size(),
             word.c_str(), list.c_str());
        return 0;
    }
    *status = 0;
    return found[0];
}

}  // namespace pchost

namespace {

int list(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    if (!pchost::output_allowed("list", "-", ws))
        return 2;
    if (!pchost::open_listing("list", ws))
        return 1;
    pchost::report_hidden_molecule_files();

    const CommArea* comm = pc_comm;
    std::vector<const MolHeader*> mols = molecules(comm);
    int listed = int(mols.size());
    if (listed > 0) {
        int width = 4;
        for (const MolHeader* h : mols)
            width = std::max(width, int(quoted_name(h).size()));
        std::printf("%5s  %-*s %6s %6s  %-4s %7s\n", "MOL", width, "NAME", "ATOMS", "BONDS",
                    "VIEW", "PICTURE");
        for (const MolHeader* h : mols)
            print_molecule(h, width);
    }
    if (listed == 0)
        std::printf("No molecules.\n");
    if (listed != comm->n_mols)
        std::printf("Warning: the table counts %d molecules but holds %d.\n", comm->n_mols,
                    listed);
    if (comm->cur_mol != 0)
        std::printf("Current molecule: %d\n", comm->cur_mol);
    else
        std::printf("Current molecule: none\n");
    std::printf("Force-field data: %s\n", comm->ff_data.null() ? "none" : "held");
    const Mm2TypeTable* mm2 = far_ptr(comm->mm2_types);
    if (comm->mm2_types.null())
        std::printf("MM2 type table: none\n");
    else if (mm2)
        std::printf("MM2 type table: held (%d types)\n", mm2->count);
    else
        std::printf("MM2 type table: held (unreadable)\n");
    return pchost::finish_stdout("list") ? 0 : 1;
}

constexpr pchost::Option kOptions[] = {pchost::kWorkspaceOption};

}  // namespace

const pchost::Command pchost::command_list = {
    "list",
    "the molecules of the workspace",
    kOptions,
    "Lists the molecules of the workspace (./WORKSPACE.PCW, or FILE): number, name,\n"
    "atoms, bonds, view and picture of each; then the current molecule and whether\n"
    "force-field data (left by minsetup) and the MM2 type table (read by mm2read) are\n"
    "held. The workspace is only read.\n",
    list,
};
