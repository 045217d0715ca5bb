// pchost: makes workspace folders, runs the programs on them, changes host settings,
// lists and shows molecules. One routine per command (commands.h).
#include <cstdio>
#include <cstring>

#include "pchost/commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

constexpr Command kCommands[] = {
    {"init", pchost_init, "init [DIR]              make DIR (default: here) a workspace folder"},
    {"run", pchost_run, "run PROGRAM [options]   run a program on the workspace here"},
    {"set", pchost_set, "set KEY=VALUE ...       change host settings (alone: list them)"},
    {"list", pchost_list, "list                    the molecules of the workspace"},
    {"show", pchost_show, "show MOLECULE           the atoms and bonds of a molecule"},
    {"ff", pchost_ff, "ff [--terms]            the force-field data minsetup left"},
    {"view", pchost_view,
     "view [--view main|aux|both] [--mol N,...] [--html] [-o FILE]\n"
     "                                 the views as SVG, or as a page to turn"},
    {"plot", pchost_plot, "plot [MINIM.STA]        the energy of a minimization plotted"},
    {"import", pchost_import, "import FILE             molecules of an SDF, MOL2, PDB or SMILES file"},
    {"export", pchost_export, "export MOLECULE FILE    a molecule as an SDF or XYZ file"},
};

void usage(FILE* out)
{
    std::fprintf(out, "usage: pchost COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  pchost %s\n", c.summary);
    std::fprintf(out, "\n'pchost COMMAND --help' describes a command.\n");
}

const Command* find(const char* name)
{
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 ||
        std::strcmp(word, "help") == 0) {
        if (argc > 2 && find(argv[2])) {
            char help[] = "--help";
            char* args[] = {argv[2], help, nullptr};
            return find(argv[2])->run(2, args);
        }
        if (argc > 2) {
            std::fprintf(stderr, "pchost: unknown command '%s'\n", argv[2]);
            usage(stderr);
            return 2;
        }
        usage(stdout);
        return 0;
    }
    const Command* c = find(word);
    if (!c) {
        std::fprintf(stderr, "pchost: unknown command '%s'\n", word);
        usage(stderr);
        return 2;
    }
    return c->run(argc - 1, argv + 1);
}
