// pchost-toolkit: the pchost commands that read or write standard formats through the
// chemistry toolkit (import, export, pairs, batch), in a program of their own, so that no other
// command pays for loading the toolkit and its libraries at start.
//
// pchost starts it in its own place (the same process, by exec) once it has read the
// command's arguments: help, --version and every mistake the table finds are answered by
// pchost. This program reads the same arguments again by the same table and runs the
// command's routine. It lies beside pchost and is started by it alone.
#include <cstdio>
#include <cstring>

#include "pchost/commands.h"
#include "pchost/toolkit/toolkit.h"

namespace {

struct Routine {
    const pchost::Command* command;
    int (*run)(const pchost::Args& args);
};

// A new command that reads or writes standard formats goes here: its table and help in
// pchost/NAME.cpp with `pchost::toolkit_command` as its routine, its line in
// PCHOST_COMMANDS (commands.h), and its routine in pchost/toolkit/NAME.cpp, named below.
constexpr Routine kRoutines[] = {
    {&pchost::command_import, pchost::run_import},
    {&pchost::command_export, pchost::run_export},
    {&pchost::command_pairs, pchost::run_pairs},
    {&pchost::command_batch, pchost::run_batch},
    {&pchost::command_batch_merge, pchost::run_batch_merge},
};

const Routine* find(const char* name)
{
    for (const Routine& r : kRoutines)
        if (std::strcmp(r.command->name, name) == 0)
            return &r;
    return nullptr;
}

}  // namespace

int pchost::toolkit_command(const Args& args)
{
    const Routine* r = find(args.command());
    return r ? r->run(args) : 1;
}

int main(int argc, char** argv)
{
    const Routine* r = argc >= 2 ? find(argv[1]) : nullptr;
    if (!r) {
        std::fprintf(stderr, "pchost-toolkit: runs the commands 'pchost import', 'export', "
                             "'pairs', 'batch' and 'batch-merge' for pchost; use those\n");
        return pchost::kUsageStatus;
    }
    return pchost::run_command(*r->command, argc - 1, argv + 1);
}
