// The pchost commands, in the order 'pchost --help' lists them: each is a file NAME.cpp
// that defines `const pchost::Command pchost::command_NAME` (options.h) with its table of
// options beside its code. A new command is one more line here. A command that reads or
// writes standard formats through the chemistry toolkit runs in pchost-toolkit instead:
// its table here, its routine in pchost/toolkit/ (pchost/toolkit/main.cpp says how).
#pragma once

#include "pchost/options.h"

#define PCHOST_COMMANDS(X) \
    X(init)                \
    X(run)                 \
    X(set)                 \
    X(list)                \
    X(show)                \
    X(ff)                  \
    X(view)                \
    X(plot)                \
    X(import)              \
    X(export)              \
    X(pairs)               \
    X(history)             \
    X(undo)                \
    X(batch)               \
    X(batch_merge)

namespace pchost {

#define PCHOST_DECLARE_COMMAND(name) extern const Command command_##name;
PCHOST_COMMANDS(PCHOST_DECLARE_COMMAND)
#undef PCHOST_DECLARE_COMMAND

}  // namespace pchost
