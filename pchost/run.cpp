// pchost run PROGRAM: starts a program of the suite on a workspace.
//
// The program is one lying beside pchost in its own folder, named plainly (never a
// path, never a search of PATH). It runs in the current folder with PCHOST_WS,
// PCHOST_EVENTS and PCHOST_LOG naming its workspace, event script and request log
// (absolute paths; unset when not given, so nothing stale leaks in from outside).
// pchost waits and exits with the program's status, 128 + signal when it was killed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"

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
    "  --log FILE      write one line per host request to FILE\n";

constexpr const char* kPrograms[] = {"getmol", "getkor", "mm2read", "minsetup", "minim", "fit"};

bool known(const std::string& name)
{
    for (const char* p : kPrograms)
        if (name == p)
            return true;
    return false;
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

}  // namespace

int pchost_run(int argc, char** argv)
{
    if (pchost::wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string program, ws, events, log;
    bool have_ws = false;
    for (int i = 1; i < argc;) {
        const char* a = argv[i];
        std::string* target = nullptr;
        const char* name = nullptr;
        for (auto [opt, dest] : {std::pair{"--ws", &ws}, {"--events", &events}, {"--log", &log}}) {
            size_t n = std::strlen(opt);
            if (std::strncmp(a, opt, n) == 0 && (a[n] == '\0' || a[n] == '=')) {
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
    std::string problem = pchost::workspace_problem(ws, have_ws);
    if (!problem.empty())
        return pchost::fail("%s", problem.c_str());
    struct stat st;
    if (!events.empty() && events != "-") {
        events = pchost::absolute(events);
        if (stat(events.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return pchost::fail("run: no event script %s", events.c_str());
    }
    if (!log.empty())
        log = pchost::absolute(log);
    set_env("PCHOST_WS", ws);
    set_env("PCHOST_EVENTS", events);
    set_env("PCHOST_LOG", log);

    std::fflush(nullptr);
    // While the program runs, the terminal's interrupt is the program's alone.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = fork();
    if (pid < 0) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        return pchost::fail("run: cannot start %s: %s", program.c_str(), std::strerror(errno));
    }
    if (pid == 0) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        char* args[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(path.c_str(), args);
        std::fprintf(stderr, "pchost: run: cannot start %s: %s\n", path.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (status == -1)
        return pchost::fail("run: lost track of %s", program.c_str());
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        pchost::fail("%s was killed by signal %d (%s)", program.c_str(), sig, strsignal(sig));
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
