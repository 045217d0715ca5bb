// The DOS console poll: a character typed without waiting and without echo. The stand-in
// host owns the terminal (its mode, scripted keys), so the poll is the host's.
#include "platform/dos/dos.h"
#include "platform/host/host.h"

namespace dos {

int console_poll() { return host::console_poll(); }

}  // namespace dos
