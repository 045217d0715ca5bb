// The options of the pchost commands: each command declares what it takes in one table of
// descriptors beside its code, and one parser (options.cpp, over the CLI11 library) reads
// every command's arguments from its table. So every command answers a mistake with the
// same words and status 2, shows --help made from the same table, and takes --version.
//
// To add an option to a command: one row in its table (Takes says what it takes), then
// read it in the command's routine with args.has / args.value / args.values. To add a
// command: a file NAME.cpp defining `const pchost::Command pchost::command_NAME` (name,
// summary, table, text for --help, routine), and its line in PCHOST_COMMANDS (commands.h).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace pcscreen {
struct Routines;
}

namespace pchost {

// What an option or a word takes.
enum class Takes {
    kFlag,    // --terms: given or not
    kValue,   // --ws FILE (or --ws=FILE): one value; given twice, the last one counts
    kValues,  // --mol N: one value each time, every one kept in order
    kWord,    // a word that is no option, at most one (MOLECULE, [DIR])
    kWords,   // any number of such words (KEY=VALUE ...)
};

struct Option {
    const char* name;  // "--ws" or "-o" for an option; "MOLECULE" for a word
    Takes takes;
    // For a value: what it is in the help ("FILE"); choices separated by '|' ("main|aux|
    // both") are the only values taken when `choice` is true. For a word: nullptr.
    const char* value;
    const char* help;  // the help's text for it, lines after the first starting "\n"
    // A word that must be given: the question asked when it is missing ("which
    // molecule?"); nullptr when it may be left out.
    const char* missing = nullptr;
    bool choice = false;
};

// The option every command that reads a workspace takes, in the same words.
inline constexpr Option kWorkspaceOption = {"--ws", Takes::kValue, "FILE",
                                            "the workspace file (default: ./WORKSPACE.PCW)"};

class Args;

struct Command {
    const char* name;                // the command word
    const char* summary;             // one line for 'pchost --help'
    std::span<const Option> options; // its table (may be empty)
    const char* about;               // what --help says after the usage line(s)
    int (*run)(const Args& args);    // the routine; returns the exit status
    const char* forms = nullptr;     // more usage lines ("--smiles SMILES [--name NAME]")
    const char* more = nullptr;      // text --help shows after the options
};

// The arguments of one command as its table read them.
class Args {
public:
    Args(const Command& command) : command_(&command) {}
    const char* command() const;
    // True when the option (or word) was given.
    bool has(const char* name) const;
    // The value of an option or word ("" when not given; the last, given more than once).
    const std::string& value(const char* name) const;
    // Every value of a `values` option or every `words` word, in order.
    const std::vector<std::string>& values(const char* name) const;
    // A mistake in the use of the command: "pchost: COMMAND: <text> (see 'pchost COMMAND
    // --help')" on standard error; returns 2 (the usage status).
    int usage_error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    // The command's words as they were given, the command word first.
    const std::vector<std::string>& words() const { return words_; }

private:
    friend int run_command(const Command&, int, char**);
    struct Given {
        const Option* option;
        std::vector<std::string> values;
    };
    const Given* find(const char* name) const;
    // Reads the arguments by the table: 0, or the usage status after a message.
    int read(int argc, char** argv);
    // 0 when every value given is one the option takes, else the usage status.
    int check(const Given& given) const;
    const Command* command_;
    std::vector<Given> given_;
    std::vector<std::string> words_;
};

// Reads argv (argv[0] the command word) by the command's table and runs it: --help and
// --version print and return 0, a usage error is reported and returns 2.
int run_command(const Command& command, int argc, char** argv);

// The help of a command (its usage, text and options), and the version line.
std::string command_help(const Command& command);
std::string command_usage(const Command& command);
const char* version_line();

// The usage status: every mistake in the use of a command ends with it.
constexpr int kUsageStatus = 2;

// The routine of every command that reads or writes standard formats through the
// chemistry toolkit (import, export, pairs, batch). Such a command runs in pchost-toolkit,
// the program beside pchost that links the toolkit, so that the other commands start
// without loading it: in pchost this routine starts that program in pchost's place with
// the command's words, which pchost has read already (help and mistakes are answered by
// then); in pchost-toolkit it runs the command's own routine (pchost/toolkit/main.cpp
// says how a new such command is added).
int toolkit_command(const Args& args);
constexpr const char* kToolkitProgram = "pchost-toolkit";

// Starts `program`, which lies beside pchost, in pchost's place (exec) with the command's
// words, so that its status and signals are the command's. Returns 1 after a one-line
// message when it cannot be started.
int start_beside(const char* program, const Args& args);

// The host's screen in the browser (run --screen, --open) needs the HTTP library, which
// only pchost-screen links: its main sets this to the screen's routines. Where it is
// null (pchost), the run command starts pchost-screen in its place for the screen.
extern const pcscreen::Routines* screen_routines;
constexpr const char* kScreenProgram = "pchost-screen";

}  // namespace pchost
