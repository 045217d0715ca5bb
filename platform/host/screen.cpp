// The host's screen: when pchost serves one (PCHOST_SCREEN names a socket the program
// inherits), the host publishes what it shows and reads the page's answers there.
//
// Published: one line of JSON a scene, with the views as the view pages draw them (the
// drawing options of PCHOST_SCREEN_STYLE applied), the four message rows top to bottom,
// the active menu's items, what the program waits for ("pick", "menu", "typed", "key" or
// ""), who answers ("page", or "script" when an event script does), the answers taken
// and the last one refused. A request that changes what is shown marks the scene; it is
// published at once when the last publication is a frame old, else at the next request
// after that, and always before the host waits for an answer, at every key poll and when
// the program ends, so the page is never more than a frame behind a waiting program.
//
// Read: event lines, as a script holds them, at most kEventLineMax characters (a longer
// one is cut and then refused as too long). When pchost goes, the socket ends: no more
// answers come from it, and nothing more is published.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/services.h"
#include "platform/view/view.h"

namespace host {

namespace {

constexpr int64_t kFrameMs = 16;
constexpr size_t kEchoKept = 30;

struct Screen {
    bool read_config = false;
    int fd = -1;                 // the socket to pchost, -1 = no screen
    bool closed = false;         // pchost went away
    view::Style style;
    bool dirty = true;
    int64_t changed = 0;         // when the scene was first marked since its last publication
    int64_t published = -1000;   // when it was last published
    uint64_t seq = 0;
    std::string prompt;
    std::vector<std::string> echo;
    std::string note;
    std::string in;              // bytes read, not yet a whole line
    std::deque<std::string> lines;
};

// The scene is published once more when the program ends (registered once a process).
bool g_exit_registered = false;

Screen& scr()
{
    static Screen s;
    return s;
}

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void publish_at_exit() { screen_publish(); }

void setup()
{
    Screen& s = scr();
    if (s.read_config)
        return;
    s.read_config = true;
    const std::string& setting = config().screen;
    if (setting.empty())
        return;
    char* end = nullptr;
    long fd = std::strtol(setting.c_str(), &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20)
        return;
    std::string why;
    if (!view::style_parse(config().screen_style, &s.style, &why))
        std::fprintf(stderr, "pchost: screen: %s; the views are drawn as the host holds them\n",
                     why.c_str());
    s.fd = int(fd);
    if (!g_exit_registered) {
        std::atexit(publish_at_exit);
        g_exit_registered = true;
    }
}

bool live()
{
    setup();
    return scr().fd >= 0 && !scr().closed;
}

std::string json_list(const std::vector<std::string>& items)
{
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i)
        s += (i ? "," : "") + view::json_text(items[i]);
    return s + "]";
}

std::string scene_line()
{
    Screen& s = scr();
    view::Scene scene = view::scene_read();
    view::style_apply(&scene, s.style);
    std::vector<std::string> rows;
    HostRoot* r = root();
    for (int i = kMessageRows - 1; i >= 0; --i)
        rows.push_back(r ? std::string(r->message[i], strnlen(r->message[i], kMessageChars)) : "");
    std::string menu = "null";
    if (HostMenu* m = r ? menu_find(r->active_menu) : nullptr) {
        std::vector<std::string> items;
        for (int k = 1; k <= m->n_items; ++k)
            if (HostMenuItem* it = menu_item(m, k))
                items.push_back(it->text);
        menu = "{\"handle\":" + std::to_string(m->handle) + ",\"items\":" + json_list(items) + "}";
    }
    std::string line = "{\"seq\":" + std::to_string(s.seq) + ",\"program\":" +
                       view::json_text(program_invocation_short_name) +
                       ",\"changed\":" + std::to_string(s.changed) +
                       ",\"prompt\":" + view::json_text(s.prompt) + ",\"answers\":\"" +
                       (events_from_page() ? "page" : "script") + "\",\"menu\":" + menu +
                       ",\"messages\":" + json_list(rows) + ",\"echo\":" + json_list(s.echo) +
                       ",\"note\":" + view::json_text(s.note) +
                       ",\"views\":" + view::scene_json(scene, view::Which::kBoth) + "}\n";
    return line;
}

// Reads what waits on the socket into whole lines; waits up to timeout_ms (-1: until
// something comes) for the first bytes. False once the socket has ended.
bool fill(int timeout_ms)
{
    Screen& s = scr();
    if (!live())
        return false;
    pollfd p{s.fd, POLLIN, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return n == 0;
    char buf[4096];
    ssize_t got = recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        s.closed = true;
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] == '\n') {
            if (!s.in.empty() && s.in.back() == '\r')
                s.in.pop_back();
            s.lines.push_back(s.in);
            s.in.clear();
        } else if (s.in.size() <= kEventLineMax) {
            s.in += buf[i];
        }
    }
    return true;
}

}  // namespace

bool screen_on() { return live(); }

int screen_fd() { return live() ? scr().fd : -1; }

void screen_changed()
{
    if (!live())
        return;
    Screen& s = scr();
    if (!s.dirty) {
        s.dirty = true;
        s.changed = now_ms();
    }
    if (now_ms() - s.published >= kFrameMs)
        screen_publish();
}

void screen_changed_by(int16_t code)
{
    // The requests that change what the host shows: redraw, message rows, menus, views,
    // pictures and their vertices, line ends, labels, marks, placement and selection.
    static constexpr int16_t kShowing[] = {7,  8,  11, 12, 13, 14, 18, 19, 20, 23,
                                           24, 25, 26, 28, 30, 33, 37, 45, 47, 72};
    for (int16_t c : kShowing)
        if (c == code) {
            screen_changed();
            return;
        }
}

void screen_ask(const char* prompt)
{
    if (!live())
        return;
    Screen& s = scr();
    if (s.prompt != prompt) {
        s.prompt = prompt;
        if (!s.dirty) {
            s.dirty = true;
            s.changed = 0;  // not a change of the picture
        }
    }
    // A key poll comes every iteration: published a frame at a time; a question at once.
    if (std::strcmp(prompt, "key") == 0)
        screen_changed();
    else
        screen_publish();
}

void screen_answered(const std::string& echo)
{
    if (!live())
        return;
    Screen& s = scr();
    s.echo.push_back(echo);
    if (s.echo.size() > kEchoKept)
        s.echo.erase(s.echo.begin());
    s.note.clear();
    s.prompt.clear();
    s.dirty = true;
    screen_publish();
}

void screen_refused(const std::string& note)
{
    if (!live())
        return;
    scr().note = note;
    scr().dirty = true;
    screen_publish();
}

void screen_publish()
{
    if (!live())
        return;
    Screen& s = scr();
    if (!s.dirty)
        return;
    ++s.seq;
    std::string line = scene_line();
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = send(s.fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            s.closed = true;
            return;
        }
        p += n;
        left -= size_t(n);
    }
    s.dirty = false;
    s.changed = 0;
    s.published = now_ms();
}

bool screen_line(std::string* line, int timeout_ms)
{
    Screen& s = scr();
    // Without a bound, until a whole line has come (or pchost has gone).
    while (s.lines.empty()) {
        if (!fill(timeout_ms))
            return false;
        if (timeout_ms >= 0)
            break;
    }
    if (s.lines.empty())
        return false;
    *line = s.lines.front();
    s.lines.pop_front();
    return true;
}

bool screen_peek(std::string* line)
{
    Screen& s = scr();
    if (s.lines.empty())
        fill(0);
    if (s.lines.empty())
        return false;
    *line = s.lines.front();
    return true;
}

void screen_drop() { scr().lines.pop_front(); }

bool screen_waiting() { return !scr().lines.empty(); }

void screen_reset() { scr() = Screen{}; }

}  // namespace host
