// pchost run PROGRAM: starts a program of the suite on a workspace.
//
// The program is one lying beside pchost in its own folder, named plainly (never a
// path, never a search of PATH). It runs in the current folder with PCHOST_WS,
// PCHOST_EVENTS and PCHOST_LOG naming its workspace, event script and request log
// (absolute paths; unset when not given, so nothing stale leaks in from outside).
// pchost waits and exits with the program's status, 128 + signal when it was killed.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/drawing.h"
#include "pchost/outcome.h"
#include "pchost/output.h"
#include "pchost/screen/screen.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"

const pcscreen::Routines* pchost::screen_routines = nullptr;

namespace {

// The programs of the suite, and what pchost says around a run of each. A program not
// named here (another one in pchost's folder) gets none of it.
struct Program {
    const char* name;
    // It shows a menu of the molecules folder's files: pchost names the files the menu
    // cannot list, and after status 1 says when the folder cannot be entered.
    bool lists_molecule_files;
    // Its status 255 may mean the workspace holds no force-field data: pchost names the
    // step left out.
    bool needs_setup;
    // After status 0 pchost says when the iteration limit ended the run short of the
    // tolerance (from MINIM.STA and the workspace's settings).
    bool tells_limit;
    // After it ends pchost measures its fit against the best superposition of the pairs,
    // read from its request log (one of pchost's own when none is asked for).
    bool measures_fit;
};

constexpr Program kPrograms[] = {
    {"getmol", true, false, false, false},   {"getkor", true, false, false, false},
    {"mm2read", false, false, false, false}, {"minsetup", false, false, false, false},
    {"minim", false, true, true, false},     {"fit", true, false, false, true},
};

// The programs as the help and the messages name them, checked against the table.
#define PCHOST_PROGRAM_NAMES "getmol, getkor, mm2read, minsetup, minim and fit"

constexpr bool names_match(const char* names)
{
    auto eq = [](const char* a, const char* b, size_t n) {
        for (size_t k = 0; k < n; ++k)
            if (a[k] != b[k])
                return false;
        return true;
    };
    size_t at = 0, count = std::size(kPrograms);
    for (size_t k = 0; k < count; ++k) {
        const char* sep = k == 0 ? "" : k + 1 == count ? " and " : ", ";
        size_t n = std::char_traits<char>::length(sep);
        size_t m = std::char_traits<char>::length(kPrograms[k].name);
        if (!eq(names + at, sep, n) || !eq(names + at + n, kPrograms[k].name, m))
            return false;
        at += n + m;
    }
    return names[at] == '\0';
}
static_assert(names_match(PCHOST_PROGRAM_NAMES), "the program names differ from kPrograms");

const Program kOtherProgram = {"", false, false, false, false};

const Program& program_entry(const std::string& name)
{
    for (const Program& p : kPrograms)
        if (name == p.name)
            return p;
    return kOtherProgram;
}

// Reads the workspace's settings (without keeping the workspace) to say which molecule
// files the program's menu will not show.
void report_hidden(const std::string& ws)
{
    std::string error;
    if (pchost::attach_unsaved(ws, &error))
        pchost::report_hidden_molecule_files();
    host::reset();
}

bool executable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

void set_env(const char* name, const std::string& value)
{
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

// ---- the request log must not be a file the run needs ---------------------------------

bool same_file(const struct stat& a, const std::string& path)
{
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the log would overwrite: a file of the workspace (output_clash) or the event
// script (compared as files, so a second name or a link is found too); "" when the log is
// a file of its own.
std::string log_clash(const std::string& log, const std::string& ws, const std::string& events)
{
    std::string clash = pchost::output_clash(log, ws);
    struct stat st;
    if (clash.empty() && !events.empty() && events != "-" && stat(log.c_str(), &st) == 0 &&
        same_file(st, events))
        clash = "the event script";
    return clash;
}

// ---- the request: what to run, on what, checked before anything starts ---------------

struct Request {
    std::string program;  // its plain name
    std::string path;     // the executable beside pchost
    std::string ws;       // absolute paths; events "-" for standard input, "" when not given
    std::string events;
    std::string log;
    std::string own_log;  // a log pchost asked for itself, removed after the run
    bool screen = false;  // the host's screen in the browser while the program runs
    pcscreen::Options screen_options;
};

// A request log of pchost's own, for a program it measures afterwards; removed with it.
struct OwnLog {
    std::string path;
    explicit OwnLog(bool wanted)
    {
        char name[] = "/tmp/pchost-log-XXXXXX";
        int fd = wanted ? mkstemp(name) : -1;
        if (fd >= 0) {
            close(fd);
            path = name;
        }
    }
    ~OwnLog()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    OwnLog(const OwnLog&) = delete;
    OwnLog& operator=(const OwnLog&) = delete;
};

// Fills the request from the arguments and checks it: the program, the workspace, the
// event script and the log; 0 when all is well, else the status after a message.
int check_request(const pchost::Args& args, Request* r)
{
    r->program = args.value("PROGRAM");
    const std::string& program = r->program;
    if (program == "." || program == ".." || program.find('/') != std::string::npos)
        return pchost::fail("run: '%s' is not a program name: give the plain name of a program "
                            "beside pchost, such as getmol", program.c_str());
    if (program == pchost::kToolkitProgram || program == pchost::kScreenProgram)
        return pchost::fail("run: %s is no program of the suite: pchost starts it for %s",
                            program.c_str(),
                            program == pchost::kScreenProgram ? "'pchost run --screen'"
                                                              : "import, export, pairs and batch");
    std::string dir = pchost::exe_dir();
    r->path = dir + "/" + program;
    if (dir.empty() || !executable(r->path)) {
        if (program_entry(program).name[0])
            return pchost::fail("run: %s is missing from %s", program.c_str(), dir.c_str());
        return pchost::fail("run: unknown program '%s': the programs are " PCHOST_PROGRAM_NAMES,
                            program.c_str());
    }
    bool have_ws = args.has("--ws");
    r->ws = pchost::absolute(have_ws ? args.value("--ws") : pchost::kWorkspaceName);
    if (!pchost::workspace_usable("run", r->ws, have_ws))
        return 1;
    r->events = args.value("--events");
    if (!r->events.empty() && r->events != "-") {
        r->events = pchost::absolute(r->events);
        struct stat st;
        if (stat(r->events.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return pchost::fail("run: no event script %s", r->events.c_str());
    }
    r->screen = args.has("--screen") || args.has("--open");
    for (const char* option : {"--port", "--labels", "--no-h", "--layout", "--colour"})
        if (!r->screen && args.has(option))
            return args.usage_error("%s is for the screen: give --screen too", option);
    r->screen_options.open = args.has("--open");
    r->screen_options.style = pchost::drawing_style(args);
    if (args.has("--port")) {
        const std::string& port = args.value("--port");
        char* end = nullptr;
        long n = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end || n < 1 || n > 65535)
            return args.usage_error("--port takes a port number, 1 to 65535, not '%s'",
                                    port.c_str());
        r->screen_options.port = int(n);
    }
    if (args.has("--log")) {
        r->log = pchost::absolute(args.value("--log"));
        std::string clash = log_clash(r->log, r->ws, r->events);
        if (!clash.empty()) {
            pchost::fail("run: --log %s is %s; the request log needs a file of its own",
                         r->log.c_str(), clash.c_str());
            return 2;
        }
    }
    return 0;
}

// The program finds its workspace, event script and request log by these names.
void set_environment(const Request& r)
{
    set_env("PCHOST_WS", r.ws);
    set_env("PCHOST_EVENTS", r.events);
    set_env("PCHOST_LOG", r.log.empty() ? r.own_log : r.log);
    unsetenv("PCHOST_SCREEN");  // set again by the screen, when there is one
    unsetenv("PCHOST_SCREEN_STYLE");
}

// ---- the terminal: as it was, after the program ---------------------------------------

// The terminal as it was: a program killed while it polled the keyboard (raw mode, no
// echo) cannot put it back itself. While the program runs Ctrl-Z is the DOS end-of-file
// character, which ends a line, or a key that stops a run: never the job's suspension,
// which would stop the program at any moment it is not reading a line (a Ctrl-Z typed as
// soon as a prompt shows).
class TerminalMode {
public:
    TerminalMode()
    {
        saved_ = isatty(0) && tcgetpgrp(0) == getpgrp() && tcgetattr(0, &mode_) == 0;
        if (saved_) {
            termios program_mode = mode_;
            program_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
            program_mode.c_cc[VEOL] = '\x1a';
            tcsetattr(0, TCSANOW, &program_mode);
        }
    }
    ~TerminalMode()
    {
        if (saved_)
            tcsetattr(0, TCSANOW, &mode_);
    }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

private:
    termios mode_{};
    bool saved_ = false;
};

// ---- signals: the program stops with pchost --------------------------------------------

volatile sig_atomic_t g_child = 0;

// A signal sent to pchost itself (by kill, a batch system, a closed session) goes on to
// the program; one from the terminal has reached the program already.
void pass_on(int sig, siginfo_t* info, void*)
{
    bool from_terminal = info && info->si_code == SI_KERNEL;
    if (g_child > 0 && !from_terminal)
        kill(pid_t(g_child), sig);
}

constexpr int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP};

// While the program runs, the terminal's interrupt reaches it directly; signals sent to
// pchost are passed on (pass_on), and the program dies with pchost. The handlers are
// pchost's from construction to destruction; the child puts the old ones back.
class SignalForwarding {
public:
    SignalForwarding()
    {
        struct sigaction forward {}, ignore {};
        forward.sa_sigaction = pass_on;
        forward.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&forward.sa_mask);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&block_);
        for (size_t k = 0; k < std::size(kPassedOn); ++k) {
            sigaction(kPassedOn[k], &forward, &old_[k]);
            sigaddset(&block_, kPassedOn[k]);
        }
        sigaction(SIGQUIT, &ignore, &old_quit_);
    }
    ~SignalForwarding()
    {
        g_child = 0;
        restore_handlers();
    }
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

    // The old handlers back (in the child, before exec).
    void restore_handlers() const
    {
        for (size_t k = 0; k < std::size(kPassedOn); ++k)
            sigaction(kPassedOn[k], &old_[k], nullptr);
        sigaction(SIGQUIT, &old_quit_, nullptr);
    }
    // No signal is handled between fork and the note of the child's number.
    void block() { sigprocmask(SIG_BLOCK, &block_, &saved_mask_); }
    void unblock() const { sigprocmask(SIG_SETMASK, &saved_mask_, nullptr); }

private:
    struct sigaction old_[std::size(kPassedOn)] {};
    struct sigaction old_quit_ {};
    sigset_t block_{}, saved_mask_{};
};

// ---- fork and exec ---------------------------------------------------------------------

// Starts the program and waits for it: its wait status, or -1 (after a message) when it
// could not be started or followed.
int start_and_wait(const Request& r, SignalForwarding* signals, pcscreen::Screen* screen)
{
    std::fflush(nullptr);
    signals->block();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        signals->unblock();
        pchost::fail("run: cannot start %s: %s", r.program.c_str(), std::strerror(e));
        return -1;
    }
    if (pid == 0) {
        signals->restore_handlers();
        // Killed when pchost goes; if it went already (before the call), go now.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(128 + SIGKILL);
        signals->unblock();
        if (screen)
            pchost::screen_routines->in_child(*screen);
        char* argv[] = {const_cast<char*>(r.program.c_str()), nullptr};
        execv(r.path.c_str(), argv);
        std::fprintf(stderr, "pchost: run: cannot start %s: %s\n", r.path.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    g_child = pid;
    signals->unblock();
    if (screen)
        pchost::screen_routines->started(*screen);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            pchost::fail("run: lost track of %s", r.program.c_str());
            return -1;
        }
    }
    if (screen)
        pchost::screen_routines->finished(*screen, status);
    return status;
}

// ---- the explanation afterwards --------------------------------------------------------

// What became of the work when the program did not end normally.
void tell_outcome(const std::string& program, int status, bool ws_replaced)
{
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (ws_replaced)
            pchost::fail("%s was stopped (%s) after it had saved its work", program.c_str(),
                         strsignal(sig));
        else
            pchost::fail("%s was stopped; the workspace is as it was before this run.",
                         program.c_str());
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == host::kExitSaveFailed) {
        pchost::fail("%s could not save its work; the workspace is as it was before this run.",
                     program.c_str());
    }
}

// The user's way to change the molecules folder, after the program said it is bad.
void tell_moldir(const std::string& ws)
{
    std::string error;
    if (!pchost::attach_unsaved(ws, &error))
        return;
    std::string dir = host::settings().mol_dir;
    // With the workspace's drive letters in force.
    std::string posix = dir.empty() ? "" : dos::to_posix(dir.c_str());
    host::reset();
    if (dir.empty())
        return;
    struct stat st;
    if (!posix.empty() && stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    std::string where = posix.empty() ? dir : dir + " (" + posix + ")";
    pchost::fail("the molecules folder %s cannot be entered; change it with 'pchost set "
                 "moldir=FOLDER'", where.c_str());
}

// After minim ended with 255: when the workspace holds no force-field data, the step the
// user left out (minsetup builds the data, and a run of minim uses it up).
void tell_setup(const std::string& ws)
{
    std::string error;
    if (!pchost::attach_unsaved(ws, &error))
        return;
    utl_error_reset();
    pc_comm = nullptr;
    bool none = PC_GET_COMM_PTR(&pc_comm) && pc_comm->ff_data.null();
    UTL_ERROR_CLEAR();
    pc_comm = nullptr;
    host::reset();
    if (none)
        pchost::fail("run 'pchost run minsetup' first, to set up the molecule");
}

// The exit status of pchost run for the program's wait status, after saying what became of
// the work and what the user may do next.
int explain(const Request& r, int status, bool ws_replaced)
{
    tell_outcome(r.program, status, ws_replaced);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    const Program& p = program_entry(r.program);
    if (code == 1 && p.lists_molecule_files)
        tell_moldir(r.ws);
    if (code == 255 && p.needs_setup)
        tell_setup(r.ws);
    if (code == 0 && p.tells_limit)
        pchost::tell_minim_outcome(r.ws);
    if (p.measures_fit)
        pchost::tell_fit_measure(r.ws, r.log.empty() ? r.own_log : r.log);
    return code;
}

int run(const pchost::Args& args)
{
    Request r;
    if (int status = check_request(args, &r))
        return status;
    // The screen is served by pchost-screen, which runs this command with it (the words
    // are checked here first, so a mistake is answered without it).
    if (r.screen && !pchost::screen_routines)
        return pchost::start_beside(pchost::kScreenProgram, args);
    if (program_entry(r.program).lists_molecule_files)
        report_hidden(r.ws);
    OwnLog own_log(program_entry(r.program).measures_fit && r.log.empty());
    r.own_log = own_log.path;
    set_environment(r);
    std::unique_ptr<pcscreen::Screen, void (*)(pcscreen::Screen*)> screen(nullptr, nullptr);
    if (r.screen) {
        std::string error;
        screen = pchost::screen_routines->open(r.screen_options, r.program, pchost::absolute("."),
                                              &error);
        if (!screen)
            return pchost::fail("run: --screen: %s", error.c_str());
        pchost::screen_routines->environment(*screen);
    }
    struct stat before {};
    stat(r.ws.c_str(), &before);
    int status;
    {
        TerminalMode terminal;
        SignalForwarding signals;
        status = start_and_wait(r, &signals, screen.get());
    }
    if (status == -1)
        return 1;
    struct stat after {};
    bool replaced = stat(r.ws.c_str(), &after) == 0 && after.st_ino != before.st_ino;
    return explain(r, status, replaced);
}

constexpr pchost::Option kOptions[] = {
    {"PROGRAM", pchost::Takes::kWord, nullptr, "", "which program?"},
    pchost::kWorkspaceOption,
    {"--events", pchost::Takes::kValue, "FILE",
     "answer the program's questions from an event script, one event\n"
     "a line (\"-\": standard input); without it the program is\n"
     "interactive at a terminal"},
    {"--log", pchost::Takes::kValue, "FILE", "write one line per host request to FILE"},
    {"--screen", pchost::Takes::kFlag, nullptr,
     "show the host's screen in the browser while PROGRAM runs: the\n"
     "views, message lines, menus and prompt; click atoms and menu\n"
     "items to answer (the terminal answers too); the page's address\n"
     "is printed on standard error"},
    {"--port", pchost::Takes::kValue, "N", "the screen's port on 127.0.0.1 (default: a free one)"},
    {"--open", pchost::Takes::kFlag, nullptr, "--screen, and start the desktop's browser on it"},
    pchost::kLabelsOption,
    pchost::kNoHydrogensOption,
    pchost::kLayoutOption,
    pchost::kColourOption,
};

}  // namespace

const pchost::Command pchost::command_run = {
    "run",
    "run a program on the workspace here",
    kOptions,
    "Runs PROGRAM (" PCHOST_PROGRAM_NAMES ",\n"
    "or another program in pchost's own folder) in the current folder on the workspace\n"
    "there. Programs take no arguments.\n",
    run,
};
