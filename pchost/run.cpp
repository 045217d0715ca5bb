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
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/screen/screen.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"

namespace {

constexpr const char* kHelp =
    "usage: pchost run PROGRAM [--ws FILE] [--events FILE] [--log FILE]\n"
    "\n"
    "Runs PROGRAM (getmol, getkor, mm2read, minsetup, minim, fit, or another program\n"
    "in pchost's own folder) in the current folder on the workspace there.\n"
    "\n"
    "  --ws FILE       the workspace file (default: ./WORKSPACE.PCW)\n"
    "  --events FILE   answer the program's questions from an event script, one event\n"
    "                  a line (\"-\": standard input); without it the program is\n"
    "                  interactive at a terminal\n"
    "  --log FILE      write one line per host request to FILE\n"
    "  --screen        show the host's screen in the browser while PROGRAM runs: the\n"
    "                  views, message lines, menus and prompt; click atoms and items\n"
    "                  to answer (the terminal answers too); the address is printed\n"
    "  --port N        the screen's port on 127.0.0.1 (default: a free one)\n"
    "  --open          start the desktop's browser on the screen's address\n"
    "  --labels WHICH, --no-h, --layout grid, --colour molecule\n"
    "                  how the screen draws the views, as for 'pchost view'\n";

constexpr const char* kPrograms[] = {"getmol", "getkor", "mm2read", "minsetup", "minim", "fit"};

bool known(const std::string& name)
{
    for (const char* p : kPrograms)
        if (name == p)
            return true;
    return false;
}

// The programs that show a menu of the molecule files of the molecules folder.
bool lists_molecule_files(const std::string& name)
{
    return name == "getmol" || name == "getkor" || name == "fit";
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

// What the log would overwrite: the workspace, its lock, a temporary file of its save, or
// the event script (compared as files, so a second name or a link is found too); "" when
// the log is a file of its own.
std::string log_clash(const std::string& log, const std::string& ws, const std::string& events)
{
    std::string real_ws = ws;
    if (char* r = realpath(ws.c_str(), nullptr)) {
        real_ws = r;
        std::free(r);
    }
    struct stat st;
    if (stat(log.c_str(), &st) == 0) {
        if (same_file(st, real_ws))
            return "the workspace";
        if (same_file(st, real_ws + ".lock"))
            return "the workspace's lock file";
        if (!events.empty() && events != "-" && same_file(st, events))
            return "the event script";
    }
    // A file not made yet can still be the lock or a temporary file of the save, by its
    // place and name.
    std::string real_log = log;
    size_t slash = log.rfind('/');
    std::string dir = slash == std::string::npos ? "." : log.substr(0, slash == 0 ? 1 : slash);
    if (char* r = realpath(dir.c_str(), nullptr)) {
        real_log = std::string(r) + (std::string(r) == "/" ? "" : "/") + log.substr(slash + 1);
        std::free(r);
    }
    if (real_log == real_ws + ".lock")
        return "the workspace's lock file";
    if (real_log.rfind(real_ws + ".tmp-", 0) == 0)
        return "a temporary file of the workspace";
    return "";
}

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

}  // namespace

int pchost_run(int argc, char** argv)
{
    if (pchost::wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string program, ws, events, log;
    bool have_ws = false, screen = false;
    pcscreen::Options screen_options;
    for (int i = 1; i < argc;) {
        const char* a = argv[i];
        if (std::strcmp(a, "--screen") == 0 || std::strcmp(a, "--open") == 0 ||
            std::strcmp(a, "--no-h") == 0) {
            if (a[2] == 'n') {
                screen_options.style.no_h = true;
            } else {
                screen = true;
                screen_options.open = screen_options.open || a[2] == 'o';
            }
            ++i;
            continue;
        }
        std::string style_value, style_error;
        bool styled = false;
        for (const char* opt : {"--labels", "--layout", "--colour", "--port"})
            if (pchost::is_option(a, opt)) {
                if (!pchost::option_value(argc, argv, &i, opt, &style_value))
                    return 1;
                if (std::strcmp(opt, "--port") == 0) {
                    char* end = nullptr;
                    long port = std::strtol(style_value.c_str(), &end, 10);
                    if (style_value.empty() || *end || port < 1 || port > 65535)
                        return pchost::fail("run: --port takes a port number, 1 to 65535");
                    screen_options.port = int(port);
                } else if (!view::style_option(opt + 2, style_value, &screen_options.style,
                                               &style_error)) {
                    return pchost::fail("run: %s", style_error.c_str());
                }
                styled = true;
            }
        if (styled)
            continue;
        std::string* target = nullptr;
        const char* name = nullptr;
        for (auto [opt, dest] : {std::pair{"--ws", &ws}, {"--events", &events}, {"--log", &log}}) {
            if (pchost::is_option(a, opt)) {
                target = dest;
                name = opt;
            }
        }
        if (target) {
            if (!pchost::option_value(argc, argv, &i, name, target))
                return 1;
            if (target->empty())
                return pchost::fail("run: %s needs a value", name);
            if (target == &ws)
                have_ws = true;
            continue;
        }
        if (a[0] == '-' && a[1])
            return pchost::fail("run: unknown option %s (see 'pchost run --help')", a);
        if (!program.empty())
            return pchost::fail("run: unexpected argument '%s' (programs take no arguments)", a);
        program = a;
        ++i;
    }
    if (program.empty())
        return pchost::fail("run: which program? (see 'pchost run --help')");
    if (program == "." || program == ".." || program.find('/') != std::string::npos)
        return pchost::fail("run: '%s' is not a program name: give the plain name of a program "
                            "beside pchost, such as getmol", program.c_str());

    std::string dir = pchost::exe_dir();
    std::string path = dir + "/" + program;
    if (dir.empty() || !executable(path)) {
        if (known(program))
            return pchost::fail("run: %s is missing from %s", program.c_str(), dir.c_str());
        return pchost::fail("run: unknown program '%s': the programs are getmol, getkor, "
                            "mm2read, minsetup, minim and fit", program.c_str());
    }

    ws = pchost::absolute(have_ws ? ws : pchost::kWorkspaceName);
    if (!pchost::workspace_usable("run", ws, have_ws))
        return 1;
    struct stat st;
    if (!events.empty() && events != "-") {
        events = pchost::absolute(events);
        if (stat(events.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return pchost::fail("run: no event script %s", events.c_str());
    }
    if (!log.empty()) {
        log = pchost::absolute(log);
        std::string clash = log_clash(log, ws, events);
        if (!clash.empty()) {
            pchost::fail("run: --log %s is %s; the request log needs a file of its own",
                         log.c_str(), clash.c_str());
            return 2;
        }
    }
    if (lists_molecule_files(program))
        report_hidden(ws);
    set_env("PCHOST_WS", ws);
    set_env("PCHOST_EVENTS", events);
    set_env("PCHOST_LOG", log);
    unsetenv("PCHOST_SCREEN");
    unsetenv("PCHOST_SCREEN_STYLE");
    std::unique_ptr<pcscreen::Screen, void (*)(pcscreen::Screen*)> shown(nullptr, nullptr);
    if (screen) {
        std::string error;
        shown = pcscreen::screen_open(screen_options, program, pchost::absolute("."), &error);
        if (!shown)
            return pchost::fail("run: --screen: %s", error.c_str());
        pcscreen::screen_environment(*shown);
    }

    struct stat before {};
    stat(ws.c_str(), &before);
    // The terminal as it was: a program killed while it polled the keyboard (raw mode, no
    // echo) cannot put it back itself.
    termios tty_mode{};
    bool tty_saved = isatty(0) && tcgetpgrp(0) == getpgrp() && tcgetattr(0, &tty_mode) == 0;
    // While the program runs Ctrl-Z is the DOS end-of-file character, which ends a line,
    // or a key that stops a run: never the job's suspension, which would stop the program
    // at any moment it is not reading a line (a Ctrl-Z typed as soon as a prompt shows).
    if (tty_saved) {
        termios program_mode = tty_mode;
        program_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
        program_mode.c_cc[VEOL] = '\x1a';
        tcsetattr(0, TCSANOW, &program_mode);
    }
    std::fflush(nullptr);
    // While the program runs, the terminal's interrupt reaches it directly; signals sent
    // to pchost are passed on (pass_on), and the program dies with pchost.
    struct sigaction forward {}, ignore {}, old_quit {};
    struct sigaction old[std::size(kPassedOn)];
    forward.sa_sigaction = pass_on;
    forward.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&forward.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigset_t block, saved_mask;
    sigemptyset(&block);
    for (size_t k = 0; k < std::size(kPassedOn); ++k) {
        sigaction(kPassedOn[k], &forward, &old[k]);
        sigaddset(&block, kPassedOn[k]);
    }
    sigaction(SIGQUIT, &ignore, &old_quit);
    auto restore = [&] {
        g_child = 0;
        for (size_t k = 0; k < std::size(kPassedOn); ++k)
            sigaction(kPassedOn[k], &old[k], nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    };
    // No signal is handled between fork and the note of the child's number.
    sigprocmask(SIG_BLOCK, &block, &saved_mask);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
        restore();
        if (tty_saved)
            tcsetattr(0, TCSANOW, &tty_mode);
        return pchost::fail("run: cannot start %s: %s", program.c_str(), std::strerror(e));
    }
    if (pid == 0) {
        for (size_t k = 0; k < std::size(kPassedOn); ++k)
            sigaction(kPassedOn[k], &old[k], nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        // Killed when pchost goes; if it went already (before the call), go now.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(128 + SIGKILL);
        sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
        if (shown)
            pcscreen::screen_in_child(*shown);
        char* args[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(path.c_str(), args);
        std::fprintf(stderr, "pchost: run: cannot start %s: %s\n", path.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    g_child = pid;
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    if (shown)
        pcscreen::screen_started(*shown);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (shown)
        pcscreen::screen_finished(*shown, status);
    restore();
    if (tty_saved)
        tcsetattr(0, TCSANOW, &tty_mode);
    if (status == -1)
        return pchost::fail("run: lost track of %s", program.c_str());
    struct stat after {};
    bool replaced = stat(ws.c_str(), &after) == 0 && after.st_ino != before.st_ino;
    tell_outcome(program, status, replaced);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 1 && (program == "getmol" || program == "getkor" || program == "fit"))
        tell_moldir(ws);
    if (code == 255 && program == "minim")
        tell_setup(ws);
    return code;
}
