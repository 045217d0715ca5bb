// The configuration of a program's host: what configure() gave, else what the
// environment said at the first request (PCHOST_WS, PCHOST_EVENTS, PCHOST_LOG). After
// reset() the environment is not read again, so a test's host stays its own.
#include <cstdlib>

#include "platform/host/workspace.h"

namespace host {
namespace {

struct Setup {
    Config cfg;
    bool configured = false;  // configure() was called
    bool env_allowed = true;  // false after reset()
};

Setup& setup()
{
    static Setup s;
    return s;
}

std::string env_or_empty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

const Config& config() { return setup().cfg; }

void configure(const Config& config)
{
    setup().cfg = config;
    setup().configured = true;
}

void config_from_environment()
{
    Setup& s = setup();
    if (s.configured || !s.env_allowed)
        return;
    s.cfg.workspace = env_or_empty("PCHOST_WS");
    s.cfg.events = env_or_empty("PCHOST_EVENTS");
    s.cfg.log = env_or_empty("PCHOST_LOG");
    s.cfg.screen = env_or_empty("PCHOST_SCREEN");
    s.cfg.screen_style = env_or_empty("PCHOST_SCREEN_STYLE");
    s.cfg.save_at_exit = true;
}

void config_reset()
{
    setup() = Setup{};
    setup().env_allowed = false;
}

}  // namespace host
