// The host's screen in the browser, served by pchost while a program runs.
//
// pchost opens it before the program starts (a socket pair to the program's host and a
// listening socket on 127.0.0.1), names the program's end in its environment, and once
// the program runs serves the page, the stream of scenes the program's host publishes
// and the answers the page posts, which go to the program's host as event lines. The
// address, with its token, is printed on standard error. Everything ends with the
// program: the server stops and no thread or process is left.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/view/view.h"

namespace pcscreen {

struct Options {
    int port = 0;          // 0: a free port
    bool open = false;     // start the desktop's browser on the address
    view::Style style;     // how the views are drawn
};

struct Screen;

// Opens the screen for `program` run in `folder` (where its MINIM.STA is written);
// nullptr with *error when the port cannot be had.
std::unique_ptr<Screen, void (*)(Screen*)> screen_open(const Options& options,
                                                       const std::string& program,
                                                       const std::string& folder,
                                                       std::string* error);
// The address of the page, token included.
std::string screen_address(const Screen& s);
// Sets PCHOST_SCREEN and PCHOST_SCREEN_STYLE for the program (before it is started).
void screen_environment(const Screen& s);
// In the started program's process, before it execs: keeps its end of the socket across
// the exec. Only async-signal-safe calls.
void screen_in_child(const Screen& s);
// In pchost once the program runs: starts serving (and the browser with --open).
void screen_started(Screen& s);
// After the program ended with `status` (as waitpid gave it): the last plot and the end
// go to the pages, then the server stops.
void screen_finished(Screen& s, int status);

// The routines above as a table. pchost's run command reaches the screen through it and
// does not link the server: the HTTP library and its TLS and compression libraries would
// otherwise be loaded by every pchost command. pchost-screen (main.cpp), the one program
// that links the server, hands routines() to the run command; pchost starts it in its
// place for --screen and --open.
struct Routines {
    decltype(&screen_open) open;
    decltype(&screen_environment) environment;
    decltype(&screen_in_child) in_child;
    decltype(&screen_started) started;
    decltype(&screen_finished) finished;
};
const Routines& routines();

}  // namespace pcscreen
