// pchost-screen: 'pchost run' with the host's screen in the browser (--screen, --open),
// in a program of its own: the screen's server links the HTTP library and its TLS and
// compression libraries, which no other command should load at start.
//
// pchost starts it in its own place (exec) once it has read the run command's words;
// this program reads them again by the same table and runs the command with the screen.
// It lies beside pchost and is started by it alone.
#include <cstdio>
#include <cstring>

#include "pchost/commands.h"
#include "pchost/screen/screen.h"

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], pchost::command_run.name) != 0) {
        std::fprintf(stderr, "pchost-screen: runs 'pchost run --screen' for pchost; use that\n");
        return pchost::kUsageStatus;
    }
    pchost::screen_routines = &pcscreen::routines();
    return pchost::run_command(pchost::command_run, argc - 1, argv + 1);
}
