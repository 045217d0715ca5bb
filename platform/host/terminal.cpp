// The person at the terminal: the host shows the message rows and the active menu as a
// prompt and reads the same words a script would hold (a bare number is taken as the menu
// item). The console key poll puts the terminal in raw mode (no echo, no waiting) and
// restores it before a line is read and when the program ends.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/services.h"

namespace host {

namespace {

struct TermState {
    bool saved = false;
    bool raw = false;
    termios original{};
};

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

void show_prompt(Ask ask)
{
    std::string rows = message_rows_text();
    std::fputs("\n", stdout);
    std::fputs(rows.c_str(), stdout);
    if (ask != Ask::kTyped) {
        HostRoot* r = root();
        HostMenu* m = r ? menu_find(r->active_menu) : nullptr;
        for (int k = 1; m && k <= m->n_items; ++k) {
            HostMenuItem* it = menu_item(m, k);
            if (it)
                std::printf("  %2d  %s\n", k, it->text);
        }
        std::fputs(ask == Ask::kMenu ? "[number | item K | quit] > "
                                     : "[number | item K | pick MOL ATOM | miss VIEW | none | quit] > ",
                   stdout);
    } else {
        std::fputs("[text, or Ctrl-Z to cancel] > ", stdout);
    }
    std::fflush(stdout);
}

}  // namespace

bool terminal_read(Ask ask, std::string* line)
{
    restore();
    show_prompt(ask);
    if (!stdin_line(line)) {
        std::clearerr(stdin);
        return false;
    }
    // A bare number answers a menu.
    if (ask != Ask::kTyped) {
        size_t b = line->find_first_not_of(" \t");
        if (b != std::string::npos && line->find_first_not_of("0123456789 \t") == std::string::npos)
            *line = "item " + line->substr(b);
    }
    return true;
}

bool stdin_line(std::string* line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        *line += char(c);
        if (line->size() > kEventLineMax)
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
