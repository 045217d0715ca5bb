// pchost history and pchost undo [N]: the generations of the workspace that every save
// keeps (the file as it was before each change), and going back to one of them.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace {

// "3: ETHANOL (9 atoms), PROPANE (11 atoms), ..." of a generation's file; the reason when
// it does not load.
std::string molecules_of(const std::string& file)
{
    // The host's loaded workspace and the library's error state are shared by the whole process,
    // so each file starts from a reset host. Every return below resets it again, which lets
    // history call this once per generation without one file showing through in the next.
    host::reset();
    utl_error_reset();
    std::string error, out;
    if (!host::inspect(file, &error)) {
        host::reset();
        return "(does not load: " + error + ")";
    }
    // Cleared before the lookup, so that a pointer into a workspace loaded earlier cannot outlive
    // a lookup that fails.
    pc_comm = nullptr;
    if (!PC_GET_COMM_PTR(&pc_comm)) {
        UTL_ERROR_CLEAR();
        host::reset();
        return "(no workspace area)";
    }
    int n = 0;
    FarChain chain = far_chain();
    for (const MolTableBlock* b = far_follow(&chain, pc_comm->mol_table); b;
         b = far_follow(&chain, b->next))
        for (const Far<MolHeader>& slot : b->slot) {
            // The null test comes first, so n counts only slots that hold a molecule. After the
            // fourth one the walk goes on but adds no more names.
            const MolHeader* h = far_block(slot);
            if (!h || ++n > 4)
                continue;
            char name[64] = "";
            pc_copy_far_text(h->name, name, sizeof name);
            std::string s = name;
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            out += (n > 1 ? ", " : "") + s + " (" + std::to_string(h->n_atoms) + " atoms)";
        }
    // The count has to be read while the workspace is still loaded. The global pointer is dropped
    // before the reset, so nothing keeps pointing into a workspace that is gone.
    int total = pc_comm->n_mols;
    pc_comm = nullptr;
    host::reset();
    if (total == 0)
        return "no molecules";
    // The total is the workspace's own n_mols, not the n of the walk. With 6 molecules the text is
    // "6: ", four names and then ", ...".
    return std::to_string(total) + ": " + out + (total > 4 ? ", ..." : "");
}

int history(const pchost::Args& args)
{
    bool named = args.has("--ws");
    std::string ws = pchost::absolute(named ? args.value("--ws") : pchost::kWorkspaceName);
    if (!pchost::workspace_usable("history", ws, named))
        return 1;
    std::vector<host::Generation> gens = host::history(ws);
    if (gens.empty()) {
        std::printf("No generations kept: every change from now on keeps one.\n");
        return 0;
    }
    std::printf("%4s  %-19s  %-24s  %s\n", "BACK", "REPLACED", "BY", "MOLECULES");
    // BACK is i + 1, the number undo takes as N, so the first row is what a plain undo goes back
    // to. Each row loads its generation's file into the host to name the molecules.
    for (size_t i = 0; i < gens.size(); ++i) {
        const host::Generation& g = gens[i];
        char when[32] = "?";
        if (g.time > 0) {
            time_t t = time_t(g.time);
            struct tm tm;
            localtime_r(&t, &tm);
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        }
        std::printf("%4zu  %-19s  %-24s  %s\n", i + 1, when, g.what.empty() ? "?" : g.what.c_str(),
                    molecules_of(g.file).c_str());
    }
    return 0;
}

int undo(const pchost::Args& args)
{
    bool named = args.has("--ws");
    std::string ws = pchost::absolute(named ? args.value("--ws") : pchost::kWorkspaceName);
    int back = 1;
    if (args.has("N")) {
        const std::string& word = args.value("N");
        char* end = nullptr;
        // The range is checked on the long, before the cast to int, so a huge number cannot be cut
        // down to a valid one: strtol returns LONG_MAX for it. "3x" is refused because end stops
        // at the x.
        long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || v < 1 || v > host::kHistoryGenerations)
            return args.usage_error("N is how many changes to go back, 1 to %d, not '%s'",
                                    host::kHistoryGenerations, word.c_str());
        back = int(v);
    }
    if (!pchost::workspace_usable("undo", ws, named))
        return 1;
    host::reset();
    std::string error;
    if (!host::undo(ws, back, &error))
        return pchost::fail("undo: %s", error.c_str());
    // molecules_of runs after the undo has succeeded, so the names come from the file just put
    // back.
    std::printf("The workspace is as it was %d change%s ago (%s); what it was until now is "
                "kept: 'pchost undo' takes this back.\n",
                back, back == 1 ? "" : "s", molecules_of(ws).c_str());
    return 0;
}

constexpr pchost::Option kHistoryOptions[] = {pchost::kWorkspaceOption};
// The name N is the key undo looks up with args.has and args.value; change it in both places.
constexpr pchost::Option kUndoOptions[] = {
    {"N", pchost::Takes::kWord, nullptr, ""},
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_history = {
    "history",
    "the generations of the workspace that undo goes back to",
    kHistoryOptions,
    "Lists the generations kept of the workspace (./WORKSPACE.PCW, or FILE), newest\n"
    "first: each is the workspace as it was before a change, with when it was replaced,\n"
    "by which program or command, and the molecules it held. Every program run and\n"
    "every pchost command that changes the workspace keeps one; the last ten are kept,\n"
    "within 'pchost set history=MB' (default 64 MB).\n",
    history,
};

const pchost::Command pchost::command_undo = {
    "undo",
    "the workspace as it was before the last change (or N changes)",
    kUndoOptions,
    "Puts the workspace back as it was N changes ago (default 1: before the last one),\n"
    "as 'pchost history' lists them. The workspace as it is now is kept as a generation\n"
    "too, so an undo can itself be taken back with 'pchost undo'.\n",
    undo,
};
