// The person at the terminal: the host shows the active menu as a prompt (the message
// rows were printed as they were shown, so they are not repeated) and reads the same
// words a script would hold (a bare number or an item's text is taken as the menu item;
// before a pick the molecules shown are named with their numbers). Ctrl-Z is the DOS
// end-of-file character, as the programs' prompts say: while a line is read it ends the
// line at once and cancels it (a quit at a menu), and never suspends the job. The console
// key poll puts the terminal in raw mode (no echo, no waiting) and restores it before a
// line is read and when the program ends.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/host/services.h"

namespace host {

namespace {

constexpr char kDosEof = '\x1a';  // Ctrl-Z

struct TermState {
    bool saved = false;
    bool raw = false;
    termios original{};
};

// The terminal's settings while a line is read, restored by a signal that ends the
// program at the prompt (Ctrl-C) before it takes its course.
termios g_line_saved;
volatile sig_atomic_t g_line_mode = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_and_die(int sig)
{
    if (g_line_mode)
        tcsetattr(0, TCSANOW, &g_line_saved);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The answers that fit the question: an item only when the menu has items, a pick only
// when a molecule is shown.
std::string prompt_answers(Ask ask, bool items, bool shown)
{
    std::string s;
    auto add = [&](const char* part) { s += (s.empty() ? "[" : " | ") + std::string(part); };
    if (items)
        add("number | name");
    if (ask == Ask::kPick) {
        if (shown)
            add("pick MOL ATOM");
        add("miss VIEW | none");
    }
    add("quit");
    return s + "] > ";
}

void show_prompt(Ask ask)
{
    if (ask != Ask::kTyped) {
        std::fputs("\n", stdout);
        HostRoot* r = root();
        HostMenu* m = r ? menu_find(r->active_menu) : nullptr;
        bool items = false;
        for (int k = 1; m && k <= m->n_items; ++k) {
            HostMenuItem* it = menu_item(m, k);
            if (it) {
                std::printf("  %2d  %s\n", k, it->text);
                items = true;
            }
        }
        std::string shown;
        if (ask == Ask::kPick) {
            shown = shown_molecules_text();
            std::fputs(shown.c_str(), stdout);
        }
        std::fputs(prompt_answers(ask, items, !shown.empty()).c_str(), stdout);
    } else {
        std::fputs("[text, or Ctrl-Z to cancel] > ", stdout);
    }
    std::fflush(stdout);
}

// The prompt for `ask`, then one line from the terminal with Ctrl-Z read as a character
// that ends it; false at the end of input. The prompt is shown once the terminal is in
// that mode, so that a Ctrl-Z typed as soon as it appears is never taken as a suspension.
bool read_terminal_line(Ask ask, std::string* line, bool* from_page)
{
    termios line_mode{};
    bool changed = false;
    struct sigaction old[std::size(kEndingSignals)];
    if (tcgetattr(0, &g_line_saved) == 0) {
        line_mode = g_line_saved;
        line_mode.c_cc[VSUSP] = _POSIX_VDISABLE;
        line_mode.c_cc[VEOL] = static_cast<cc_t>(kDosEof);
        struct sigaction act {};
        act.sa_handler = restore_and_die;
        sigemptyset(&act.sa_mask);
        for (size_t k = 0; k < std::size(kEndingSignals); ++k)
            sigaction(kEndingSignals[k], &act, &old[k]);
        g_line_mode = 1;
        changed = tcsetattr(0, TCSANOW, &line_mode) == 0;
    }
    show_prompt(ask);
    bool any = false;
    *from_page = false;
    int page = screen_fd();
    for (;;) {
        // The terminal and the screen's page, whichever answers first.
        if (page < 0) {
            any = stdin_line(line, true);
            break;
        }
        pollfd p[2] = {{0, POLLIN, 0}, {page, POLLIN, 0}};
        if (!screen_waiting() && poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        if (screen_waiting() || (p[1].revents & (POLLIN | POLLHUP))) {
            if (screen_line(line, 0)) {
                // What the person had begun to type is dropped: the page answered.
                std::fputs("\n", stdout);
                tcflush(0, TCIFLUSH);
                any = *from_page = true;
                break;
            }
            page = screen_fd();  // -1 once pchost has gone
            continue;
        }
        if (p[0].revents) {
            any = stdin_line(line, true);
            break;
        }
    }
    if (g_line_mode) {
        if (changed)
            tcsetattr(0, TCSANOW, &g_line_saved);
        g_line_mode = 0;
        for (size_t k = 0; k < std::size(kEndingSignals); ++k)
            sigaction(kEndingSignals[k], &old[k], nullptr);
    }
    return any;
}

TermState& term()
{
    static TermState t;
    return t;
}

void restore()
{
    TermState& t = term();
    if (t.raw) {
        tcsetattr(0, TCSANOW, &t.original);
        t.raw = false;
    }
}

void enter_raw()
{
    TermState& t = term();
    if (t.raw)
        return;
    if (!t.saved) {
        if (tcgetattr(0, &t.original) != 0)
            return;
        t.saved = true;
        std::atexit(restore);
    }
    termios raw = t.original;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0)
        t.raw = true;
}

}  // namespace

bool terminal_read(Ask ask, std::string* line, bool* from_page)
{
    restore();
    bool got = read_terminal_line(ask, line, from_page);
    if (got && *from_page)
        return true;
    // A line ended by Ctrl-Z, or input ended by Ctrl-D, leaves the cursor after the prompt:
    // end the line there, so that what follows does not run on from it.
    if (!got || line->find(kDosEof) != std::string::npos) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    if (!got) {
        std::clearerr(stdin);
        return false;
    }
    // Ctrl-Z leaves a menu as it cancels a typed line.
    if (ask != Ask::kTyped && line->find(kDosEof) != std::string::npos) {
        *line = "quit";
        return true;
    }
    // A bare number answers a menu, and so does the text of an item ("benzene", "ready to
    // fit") that is no event of its own.
    if (ask != Ask::kTyped) {
        size_t b = line->find_first_not_of(" \t");
        if (b != std::string::npos && line->find_first_not_of("0123456789 \t") == std::string::npos) {
            *line = "item " + line->substr(b);
        } else if (b != std::string::npos && event_parse(*line).kind == EventKind::kBad) {
            size_t e = line->find_last_not_of(" \t");
            std::string text = line->substr(b, e - b + 1);
            HostRoot* r = root();
            if (menu_item_named(r ? menu_find(r->active_menu) : nullptr, text) != 0)
                *line = "item " + text;
        }
    }
    return true;
}

bool stdin_line(std::string* line, bool dos_eof_ends)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        *line += char(c);
        if ((dos_eof_ends && c == kDosEof) || line->size() > kEventLineMax)
            break;
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return any;
}

int terminal_poll()
{
    enter_raw();
    if (!term().raw)
        return -1;  // a terminal that stays in line mode would make the read wait
    unsigned char c;
    if (read(0, &c, 1) == 1)
        return c;
    return -1;
}

}  // namespace host
