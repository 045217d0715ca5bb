// A small program for the terminal test: with no event script and a terminal on its
// standard input, the host asks the person there. It shows a message, polls the
// keyboard until a key is pressed, then reads a typed line, and ends normally.
#include <unistd.h>

#include <cstdio>

#include "pclib/host/host.h"
#include "platform/dos/dos.h"

int main()
{
    host_show_text(5, 23, "PRESS A KEY");
    int c = -1;
    for (int tries = 0; c < 0 && tries < 1000; ++tries) {
        c = dos::console_poll();
        if (c < 0)
            usleep(10000);
    }
    std::printf("key %d\n", c);
    std::fflush(stdout);
    char line[41];
    int16_t n = host_read_line(line, 40);
    std::printf("line %d [%s]\n", n, n >= 0 ? line : "");
    return 0;
}
