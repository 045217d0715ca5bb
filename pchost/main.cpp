// pchost: makes workspace folders, runs the programs on them, changes host settings,
// lists and shows molecules. One command a file (commands.h); their arguments are read
// by one parser from each command's table of options (options.h). The commands that
// read or write standard formats run in pchost-toolkit, started from here
// (toolkit_command), so that pchost itself never loads the chemistry toolkit.
#include <cstdio>
#include <cstring>
#include <string>

#include "pchost/commands.h"

namespace {

using pchost::Command;

#define PCHOST_COMMAND_ENTRY(name) &pchost::command_##name,
constexpr const Command* kCommands[] = {PCHOST_COMMANDS(PCHOST_COMMAND_ENTRY)};
#undef PCHOST_COMMAND_ENTRY

constexpr size_t kSummaryColumn = 34;

void usage(FILE* out)
{
    std::fprintf(out, "usage: pchost COMMAND [ARGS]\n\ncommands:\n");
    for (const Command* c : kCommands) {
        std::string line = "  " + pchost::command_usage(*c);
        for (size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 3)
            line.insert(at + 1, "  ");
        size_t last = line.rfind('\n');
        size_t width = line.size() - (last == std::string::npos ? 0 : last + 1);
        line += width + 2 <= kSummaryColumn ? std::string(kSummaryColumn - width, ' ')
                                            : "\n" + std::string(kSummaryColumn, ' ');
        std::fprintf(out, "%s%s\n", line.c_str(), c->summary);
    }
    std::fprintf(out, "\n'pchost COMMAND --help' describes a command; 'pchost --version' "
                      "gives the version.\n");
}

const Command* find(const char* name)
{
    for (const Command* c : kCommands)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

int unknown(const char* word)
{
    std::fprintf(stderr, "pchost: unknown command '%s'\n", word);
    usage(stderr);
    return pchost::kUsageStatus;
}

}  // namespace

int pchost::toolkit_command(const Args& args) { return start_beside(kToolkitProgram, args); }

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage(stderr);
        return pchost::kUsageStatus;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--version") == 0) {
        std::fputs(pchost::version_line(), stdout);
        return 0;
    }
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 ||
        std::strcmp(word, "help") == 0) {
        if (argc > 2) {
            const Command* c = find(argv[2]);
            if (!c)
                return unknown(argv[2]);
            std::fputs(pchost::command_help(*c).c_str(), stdout);
            return 0;
        }
        usage(stdout);
        return 0;
    }
    const Command* c = find(word);
    if (!c)
        return unknown(word);
    return pchost::run_command(*c, argc - 1, argv + 1);
}
