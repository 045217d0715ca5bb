// A small program for the workspace tests: attaches through its first request, as every
// program of the suite does, and then does one thing to host memory.
//   probe comm            prints "comm=<far address>" (request 62)
//   probe write TEXT      keeps TEXT in a new block, its far address in CommArea byte 34
//   probe kill TEXT       as write, then dies by SIGKILL
//   probe full TEXT KB    as write with a block of KB kilobytes, then the file size limit
//                         makes the save at exit fail
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pclib/host/host.h"
#include "pclib/mol/records.h"

static int write_text(const char* text, int kb)
{
    auto* comm = far_ptr(host_comm_area());
    if (!comm)
        return 3;
    uint32_t bytes = kb > 0 ? uint32_t(kb) * 1024 : uint32_t(std::strlen(text) + 1);
    uint32_t block = host_alloc_cleared(int16_t((bytes + 15) / 16), 16);
    char* p = static_cast<char*>(far_resolve(block, bytes));
    if (!p)
        return 4;
    std::snprintf(p, bytes, "%s", text);
    std::memcpy(comm->unused34, &block, 4);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (!std::strcmp(argv[1], "comm")) {
        std::printf("comm=%u\n", unsigned(host_get_comm()));
        return 0;
    }
    if (argc < 3)
        return 2;
    if (!std::strcmp(argv[1], "write"))
        return write_text(argv[2], 0);
    if (!std::strcmp(argv[1], "kill")) {
        int r = write_text(argv[2], 0);
        if (r)
            return r;
        std::raise(SIGKILL);
    }
    if (!std::strcmp(argv[1], "full") && argc >= 4) {
        int r = write_text(argv[2], std::atoi(argv[3]));
        if (r)
            return r;
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        return 0;  // the save at exit runs into the limit
    }
    return 2;
}
