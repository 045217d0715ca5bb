// The programs beside pchost that run a command in its place: pchost-toolkit (the
// commands of standard formats, with the chemistry toolkit) and pchost-screen (run with
// the host's screen, with the HTTP library). pchost has read the command's words by the
// command's table; the program reads them again by the same table.
#include <errno.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pchost/common.h"
#include "pchost/options.h"

int pchost::start_beside(const char* program, const Args& args)
{
    // The program lies beside pchost, as the suite's programs do.
    std::string dir = exe_dir();
    if (dir.empty())
        return fail("%s: cannot tell the folder pchost lies in, where %s is", args.command(),
                    program);
    std::string path = dir + "/" + program;
    // The program's command line is pchost's own (what a workspace generation notes as
    // having made it, what ps shows): the user typed 'pchost import ...'.
    std::vector<char*> argv;
    argv.push_back(program_invocation_name);
    for (const std::string& w : args.words())
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(path.c_str(), argv.data());
    return fail("%s: cannot start %s: %s", args.command(), path.c_str(), std::strerror(errno));
}
