// The event source of the host's interactive requests (next pick, typed line) and of the
// console key poll: a script (file, standard input or a text given by a test), one event
// a line, or the person at the terminal, or the screen's page that pchost serves (alone,
// or beside the terminal: whichever answers first).
//
// A script is read line by line as the requests come, so standard input can be a pipe
// that answers as the program asks. When it ends, every further pick is a quit, every
// typed line a cancel, and the key poll finds nothing waiting. A line is at most
// kEventLineMax characters and holds no NUL byte; event words are read in any case. A
// wrong event in a script ends the run unsaved (events_wrong).
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/services.h"

namespace host {

namespace {

enum class Mode { kUnset, kLines, kFile, kStream, kTerminal, kScreen };

struct Source {
    Mode mode = Mode::kUnset;
    std::vector<std::string> lines;  // kLines: the whole script given as text
    FILE* file = nullptr;            // kFile: the script, read a line at a time
    size_t next = 0;
    int line_no = 0;
    bool have_peek = false;  // an event read but not yet taken
    Event peek;
    int32_t polls_left = -1;   // polls still to answer for the peeked `polls N`
    int pending_xkey = -1;     // second byte of an extended key
    bool from_text = false;    // events_from_text() was called since the last reset
    std::string text;
};

Source& src()
{
    static Source s;
    return s;
}

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void open_source()
{
    Source& s = src();
    if (s.mode != Mode::kUnset)
        return;
    if (s.from_text) {
        s.mode = Mode::kLines;
        s.lines = split(s.text);
        return;
    }
    const std::string& path = config().events;
    if (path == "-") {
        s.mode = Mode::kStream;
    } else if (!path.empty()) {
        s.mode = Mode::kFile;
        s.file = std::fopen(path.c_str(), "rb");
        if (!s.file)
            std::fprintf(stderr, "pchost: cannot open the event script %s: %s\n", path.c_str(),
                         std::strerror(errno));
    } else if (isatty(0)) {
        s.mode = Mode::kTerminal;
    } else {
        // With a screen and no script, the page is the one to ask.
        s.mode = screen_on() ? Mode::kScreen : Mode::kStream;
    }
}

// One line of a script file without its line end, at most kEventLineMax + 1 characters
// (a longer line is cut there, and is then too long for an event); false at its end.
bool file_line(FILE* f, std::string* line)
{
    line->clear();
    if (!f)
        return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        *line += char(c);
        if (line->size() > kEventLineMax)
            break;
    }
    return any;
}

// The next raw line of a script, false at its end.
bool read_line(std::string* line)
{
    Source& s = src();
    if (s.mode == Mode::kLines) {
        if (s.next >= s.lines.size())
            return false;
        *line = s.lines[s.next++];
    } else if (s.mode == Mode::kFile) {
        if (!file_line(s.file, line))
            return false;
    } else if (s.mode == Mode::kStream) {
        if (!stdin_line(line))
            return false;
    } else {
        return false;
    }
    s.line_no++;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

// Makes the next script event the peeked one (kEnd when the script has ended).
void peek_event()
{
    Source& s = src();
    if (s.have_peek)
        return;
    std::string line;
    Event ev;
    ev.kind = EventKind::kEnd;
    while (read_line(&line)) {
        ev = event_parse(line);
        if (ev.kind != EventKind::kEnd) {
            ev.line = s.line_no;
            break;
        }
    }
    s.peek = ev;
    s.have_peek = true;
    s.polls_left = -1;
}

void take_peek()
{
    Source& s = src();
    // The end stays peeked: every later question finds it again.
    if (s.peek.kind != EventKind::kEnd)
        s.have_peek = false;
    s.polls_left = -1;
}

bool parse_int(const std::string& tok, long lo, long hi, int32_t* out)
{
    if (tok.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(tok.c_str(), &end, 10);
    if (errno || *end != '\0' || v < lo || v > hi)
        return false;
    *out = int32_t(v);
    return true;
}

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    std::string t;
    while (in >> t)
        w.push_back(t);
    return w;
}

// What follows an event's word.
enum class Shape {
    kBare,   // nothing
    kInts,   // `count` integers in lo..hi
    kItem,   // one integer in lo..hi, or the text of an item
    kText,   // the rest of the line as it stands
    kChar,   // exactly one character
};

struct EventName {
    const char* word;
    EventKind kind;
    Shape shape;
    int count;  // kInts
    long lo, hi;
};

// Every event a script may hold, by its word.
constexpr EventName kEventNames[] = {
    {"item", EventKind::kItem, Shape::kItem, 1, 1, SHRT_MAX},
    {"quit", EventKind::kQuit, Shape::kBare, 0, 0, 0},
    {"pick", EventKind::kPick, Shape::kInts, 2, 1, SHRT_MAX},
    {"miss", EventKind::kMiss, Shape::kInts, 1, SHRT_MIN, SHRT_MAX},
    {"none", EventKind::kNone, Shape::kBare, 0, 0, 0},
    {"type", EventKind::kType, Shape::kText, 0, 0, 0},
    {"cancel", EventKind::kCancel, Shape::kBare, 0, 0, 0},
    {"key", EventKind::kKey, Shape::kChar, 0, 0, 0},
    {"xkey", EventKind::kXkey, Shape::kInts, 1, 0, 255},
    {"polls", EventKind::kPolls, Shape::kInts, 1, 0, INT_MAX},
};

// The event of a word, in any case ("ITEM", "Quit").
const EventName* event_name(std::string word)
{
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const EventName& n : kEventNames)
        if (word == n.word)
            return &n;
    return nullptr;
}

// Reads what follows the word into ev; false when it does not fit the event's shape.
bool event_args(const EventName& name, const std::string& rest, Event* ev)
{
    std::vector<std::string> args = words(rest);
    switch (name.shape) {
    case Shape::kBare:
        return args.empty();
    case Shape::kText:
        ev->text = rest;
        return true;
    case Shape::kChar:
        if (rest.size() != 1)
            return false;
        ev->a = static_cast<unsigned char>(rest[0]);
        return true;
    case Shape::kItem:
        // An item by its number, or by its text ("item BENZENE"), so that a script need
        // not know the order in which a directory lists its files.
        if (args.size() == 1 && parse_int(args[0], name.lo, name.hi, &ev->a))
            return true;
        if (args.empty() || std::isdigit(static_cast<unsigned char>(args[0][0])) ||
            args[0][0] == '-' || args[0][0] == '+')
            return false;
        {
            ev->a = 0;
            size_t first = rest.find_first_not_of(" \t");
            size_t last = rest.find_last_not_of(" \t");
            ev->text = rest.substr(first, last - first + 1);
        }
        return true;
    case Shape::kInts:
        if (args.size() != size_t(name.count))
            return false;
        if (name.count >= 1 && !parse_int(args[0], name.lo, name.hi, &ev->a))
            return false;
        if (name.count >= 2 && !parse_int(args[1], name.lo, name.hi, &ev->b))
            return false;
        return true;
    }
    return false;
}

}  // namespace

Event event_parse(const std::string& line)
{
    Event ev;
    ev.raw = line;
    if (line.size() > kEventLineMax || line.find('\0') != std::string::npos) {
        ev.kind = EventKind::kBad;
        ev.why = line.size() > kEventLineMax ? "is longer than 4096 characters"
                                             : "holds a NUL byte";
        return ev;
    }
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') {
        ev.kind = EventKind::kEnd;
        return ev;
    }
    size_t e = line.find_first_of(" \t", b);
    std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    std::string rest = e == std::string::npos ? "" : line.substr(e + 1);
    ev.kind = EventKind::kBad;
    const EventName* name = event_name(word);
    if (name && event_args(*name, rest, &ev))
        ev.kind = name->kind;
    return ev;
}

bool events_interactive()
{
    open_source();
    return src().mode == Mode::kTerminal || src().mode == Mode::kScreen;
}

bool events_from_page()
{
    open_source();
    return src().mode == Mode::kScreen || (src().mode == Mode::kTerminal && screen_on());
}

namespace {

std::string key_echo(int c)
{
    char text[48];
    if (c > 0x20 && c < 0x7F)
        std::snprintf(text, sizeof text, "pressed the key '%c'", c);
    else
        std::snprintf(text, sizeof text, "pressed a key (code %d)", c);
    return text;
}

const char* ask_word(Ask ask)
{
    return ask == Ask::kPick ? "pick" : ask == Ask::kMenu ? "menu" : "typed";
}

// An event line the page sent; kEnd for a blank one.
Event page_event(const std::string& line)
{
    Event ev = event_parse(line);
    ev.from_page = true;
    return ev;
}

}  // namespace

Event events_next(Ask ask)
{
    open_source();
    Source& s = src();
    screen_ask(ask_word(ask));
    if (s.mode == Mode::kScreen) {
        std::string line;
        for (;;) {
            if (!screen_line(&line, -1))
                return Event{};  // pchost has gone: as at the end of a script
            Event ev = page_event(line);
            if (ev.kind != EventKind::kEnd)
                return ev;
        }
    }
    if (s.mode == Mode::kTerminal) {
        std::string line;
        for (;;) {
            bool from_page = false;
            if (!terminal_read(ask, &line, &from_page))
                return Event{};
            if (from_page) {
                Event ev = page_event(line);
                if (ev.kind != EventKind::kEnd)
                    return ev;
                continue;
            }
            if (ask == Ask::kTyped) {
                Event ev;
                ev.raw = line;
                ev.kind = line.find('\x1a') != std::string::npos ? EventKind::kCancel
                                                                  : EventKind::kType;
                ev.text = line;
                return ev;
            }
            Event ev = event_parse(line);
            if (ev.kind == EventKind::kEnd)
                continue;
            return ev;
        }
    }
    peek_event();
    Event ev = s.peek;
    take_peek();
    return ev;
}

namespace {

// The line as a message shows it: control characters as "?", at most 60 characters.
std::string shown(const std::string& raw)
{
    std::string out;
    for (unsigned char c : raw.substr(0, 60))
        out += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    if (raw.size() > 60)
        out += "...";
    return out;
}

}  // namespace

void events_echo(const std::string& text, const Event& ev)
{
    if (ev.line > 0 || !events_interactive())
        return;  // a script's answers are its own record
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    screen_answered(text);
}

void events_wrong(const Event& ev, const std::string& why, Ask ask)
{
    std::string text = shown(ev.raw);
    const std::string& reason = ev.kind == EventKind::kBad && ev.why ? std::string(ev.why) : why;
    if (ev.from_page) {
        // Asked again: a wrong click is never taken as a quit.
        std::string note = "'" + text + "' " + reason;
        std::fprintf(stderr, "pchost: the page's %s\n", note.c_str());
        std::fflush(stderr);
        screen_refused(note);
        return;
    }
    if (ev.line > 0 && !events_interactive() && !config().wrong_event_ends_run) {
        std::fprintf(stderr, "pchost: events line %d: '%s' %s (taken as %s)\n", ev.line,
                     text.c_str(), reason.c_str(), ask == Ask::kTyped ? "cancel" : "quit");
        std::fflush(stderr);
        return;
    }
    if (ev.line > 0 && !events_interactive()) {
        // What the script's author meant did not happen: the run ends here, unsaved.
        std::fprintf(stderr,
                     "pchost: events line %d: '%s' %s; the run ends and the workspace is not "
                     "saved\n",
                     ev.line, text.c_str(), reason.c_str());
        std::fflush(nullptr);
        _exit(kExitWrongEvent);
    }
    std::fprintf(stderr, "pchost: '%s' %s\n", text.c_str(), reason.c_str());
    std::fflush(stderr);
}

void events_reset()
{
    if (src().file)
        std::fclose(src().file);
    src() = Source{};
}

void events_from_text(const std::string& script)
{
    events_reset();
    Source& s = src();
    s.from_text = true;
    s.text = script;
}

int console_poll()
{
    ensure_attached();  // the configuration names the event source
    open_source();
    Source& s = src();
    if (s.pending_xkey >= 0) {
        int c = s.pending_xkey;
        s.pending_xkey = -1;
        return c;
    }
    if (s.mode == Mode::kTerminal || s.mode == Mode::kScreen) {
        screen_ask("key");
        int c = s.mode == Mode::kTerminal ? terminal_poll() : -1;
        std::string line;
        if (c < 0 && screen_peek(&line)) {
            // A key from the page; any other answer waits for the question it fits.
            Event ev = page_event(line);
            if (ev.kind == EventKind::kKey || ev.kind == EventKind::kXkey) {
                screen_drop();
                events_echo(ev.kind == EventKind::kKey ? key_echo(ev.a) : "pressed an extended key",
                            ev);
                if (ev.kind == EventKind::kXkey)
                    s.pending_xkey = ev.a;
                return ev.kind == EventKind::kKey ? ev.a : 0;
            }
        }
        if (c > 0) {
            Event ev;
            events_echo(key_echo(c), ev);
        }
        return c;
    }
    for (;;) {
        peek_event();
        const Event& ev = s.peek;
        switch (ev.kind) {
        case EventKind::kKey: {
            int c = ev.a;
            take_peek();
            return c;
        }
        case EventKind::kXkey:
            s.pending_xkey = ev.a;
            take_peek();
            return 0;
        case EventKind::kPolls:
            if (s.polls_left < 0)
                s.polls_left = ev.a;
            if (s.polls_left == 0) {  // `polls 0`: nothing to answer, look further
                take_peek();
                continue;
            }
            if (--s.polls_left == 0)
                take_peek();
            return -1;
        case EventKind::kBad:
            // A wrong line is wrong here too: it ends a scripted run (or, where wrong lines
            // are only noted, is passed over).
            events_wrong(ev, "is not an event", Ask::kPick);
            take_peek();
            continue;
        default:
            return -1;  // not a key: left for the request that asks for it
        }
    }
}

}  // namespace host
