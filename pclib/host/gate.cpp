// The gate: the one door from a program to its host (what INT 2Fh, AX = C181h was).
//
// The block is copied into the host's own request record, served, and copied back, so
// the host never holds a pointer into the program's frame.
#include <cstring>

#include "pclib/host/host.h"
#include "platform/host/host.h"

static_assert(sizeof(HostRequest) == sizeof(host::Request), "request blocks agree");

void host_call(HostRequest* rq)
{
    host::Request r;
    std::memcpy(&r, rq, sizeof r);
    host::serve(&r);
    std::memcpy(rq, &r, sizeof r);
}
