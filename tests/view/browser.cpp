// The headless browser of the page tests, spoken to over its debugging pipe: commands go
// in on its descriptor 3 and replies and events come out of its descriptor 4, each a
// JSON message ended by a NUL byte. Only the few fields the tests read are picked out.
#include "tests/view/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace viewtest {

namespace {

// Limits the wait for one message, not for a whole command: call() starts a new wait after each
// event it receives.
constexpr int kTimeoutMs = 30000;

// The string value of "key":"..." in a JSON message, escapes read; "" when absent.
std::string json_string(const std::string& msg, const std::string& key, size_t from = 0)
{
    // The pattern includes the opening quote of the value, so a number, object or null under the
    // same key does not match. The first match after `from` wins, at whatever depth it lies.
    std::string pat = "\"" + key + "\":\"";
    size_t p = msg.find(pat, from);
    if (p == std::string::npos)
        return "";
    std::string out;
    for (size_t i = p + pat.size(); i < msg.size() && msg[i] != '"'; ++i) {
        if (msg[i] == '\\' && i + 1 < msg.size()) {
            char c = msg[++i];
            if (c == 'u' && i + 4 < msg.size()) {
                out += char(std::strtol(msg.substr(i + 1, 4).c_str(), nullptr, 16));
                i += 4;
            } else {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
        } else {
            out += msg[i];
        }
    }
    return out;
}

std::string json_quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool send(Browser* b, const std::string& msg)
{
    // The NUL is part of the data sent, as it marks the end of the message for the browser.
    std::string data = msg + '\0';
    for (size_t done = 0; done < data.size();) {
        // A pipe may accept only part of a long message, so the rest is written in further rounds.
        ssize_t n = write(b->to, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The next whole message, "" after a timeout or when the browser went away.
std::string receive(Browser* b, int timeout_ms)
{
    // The deadline is set once, so a message that arrives in many pieces cannot stretch the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // One read can bring several messages or part of one. What follows the first NUL stays in
        // pending for the next call, and pending is searched before the pipe is polled.
        size_t nul = b->pending.find('\0');
        if (nul != std::string::npos) {
            std::string msg = b->pending.substr(0, nul);
            b->pending.erase(0, nul + 1);
            return msg;
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now()).count());
        pollfd p{b->from, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            return "";
        char buf[65536];
        ssize_t n = read(b->from, buf, sizeof buf);
        if (n <= 0)
            return "";
        b->pending.append(buf, size_t(n));
    }
}

// Sends a command (to the page when `page`) and waits for the reply with its id; the
// events that come first are kept.
std::string call(Browser* b, const std::string& method, const std::string& params, bool page)
{
    // Each command gets a new number, by which its reply is told from events.
    int id = b->next_id++;
    std::string msg = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\"";
    if (page)
        msg += ",\"sessionId\":\"" + b->session + "\"";
    msg += ",\"params\":" + (params.empty() ? std::string("{}") : params) + "}";
    if (!send(b, msg))
        return "";
    // The comma matters: without it, the prefix for id 1 would also match a reply to id 12.
    std::string want = "{\"id\":" + std::to_string(id) + ",";
    for (;;) {
        std::string reply = receive(b, kTimeoutMs);
        if (reply.empty())
            return "";
        // An error reply gives "", just as a timeout or a closed pipe does, so callers need only
        // one test for failure.
        if (reply.compare(0, want.size(), want) == 0)
            return reply.find("\"error\":") == std::string::npos ? reply : "";
        // browser_open looks for the load event here and browser_errors for page errors, so events
        // must not be dropped.
        b->events.push_back(reply);
    }
}

std::string base64_decode(const std::string& in)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, acc = 0;
    for (char c : in) {
        // Characters outside the alphabet, such as '=' padding and line breaks, are skipped.
        int v = value(c);
        if (v < 0)
            continue;
        // Each character adds 6 bits, and a byte is taken from the top as soon as 8 are waiting.
        // "TW" gives 19 and 22: 19 * 64 + 22 = 1238 with 12 bits, and 1238 >> 4 is 77, 'M',
        // leaving 4 bits for the next byte.
        acc = acc << 6 | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 255);
        }
    }
    return out;
}

}  // namespace

bool browser_start(Browser* b, int width, int height, std::string* why)
{
    std::string chromium = find_tool("chromium");
    if (chromium.empty())
        chromium = find_tool("chromium-browser");
    if (chromium.empty()) {
        *why = "chromium is not installed";
        return false;
    }
    char tmpl[] = "/tmp/pcview-browser-XXXXXX";
    if (!mkdtemp(tmpl)) {
        *why = "no temporary folder";
        return false;
    }
    // Stored at once, so browser_stop can remove the folder even when a later step of the start
    // fails.
    b->profile = tmpl;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        *why = "no pipe";
        return false;
    }
    std::vector<std::string> args = {
        chromium, "--headless", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + b->profile, "--remote-debugging-pipe",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("about:blank");
    b->pid = fork();
    if (b->pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // With --remote-debugging-pipe the browser reads commands from descriptor 3 and writes
        // replies to descriptor 4.
        dup2(in[0], 3);
        dup2(out[1], 4);
        // This also closes the child's leftover copies of the pipe ends; if it kept the write end
        // of its own command pipe, it would never see the end of input.
        for (int fd = 5; fd < 256; ++fd)
            close(fd);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up the browser's ends. Otherwise a browser that died, or an execv that
    // failed, would not show as end of file in receive(), and the wait would run to its timeout.
    close(in[0]);
    close(out[1]);
    b->to = in[1];
    b->from = out[0];
    // Other programs started later must not inherit these ends and hold the pipes open.
    fcntl(b->to, F_SETFD, FD_CLOEXEC);
    fcntl(b->from, F_SETFD, FD_CLOEXEC);

    // The order is fixed: the page is created first, attaching to it by its id yields the session,
    // and page commands carry that session id. With "flatten" they travel over this same pipe.
    std::string target = json_string(call(b, "Target.createTarget", "{\"url\":\"about:blank\"}",
                                          false), "targetId");
    if (!target.empty())
        b->session = json_string(call(b, "Target.attachToTarget",
                                      "{\"targetId\":\"" + target + "\",\"flatten\":true}", false),
                                 "sessionId");
    if (b->session.empty()) {
        *why = "the browser did not answer on its debugging pipe";
        return false;
    }
    // The browser sends a domain's events only once it is enabled, so this has to come before any
    // page is opened.
    for (const char* domain : {"Runtime.enable", "Log.enable", "Page.enable"})
        if (call(b, domain, "", true).empty()) {
            *why = std::string("the page refused ") + domain;
            return false;
        }
    // A scale factor of 1 makes one CSS pixel one screenshot pixel.
    call(b, "Emulation.setDeviceMetricsOverride",
         "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
             ",\"deviceScaleFactor\":1,\"mobile\":false}", true);
    return true;
}

bool browser_open(Browser* b, const std::string& url, std::string* why)
{
    if (call(b, "Page.navigate", "{\"url\":" + json_quote(url) + "}", true).empty()) {
        *why = "the page did not navigate to " + url;
        return false;
    }
    // The load event can arrive before the reply to the navigate command, in which case call() has
    // already put it among the events.
    for (const std::string& e : b->events)
        if (e.find("\"Page.loadEventFired\"") != std::string::npos)
            return true;
    for (;;) {
        std::string msg = receive(b, kTimeoutMs);
        if (msg.empty()) {
            *why = "no load event from " + url;
            return false;
        }
        // Messages read while waiting are kept as well, so errors raised during loading reach
        // browser_errors.
        b->events.push_back(msg);
        if (msg.find("\"Page.loadEventFired\"") != std::string::npos)
            return true;
    }
}

std::string browser_call(Browser* b, const std::string& method, const std::string& params)
{
    return call(b, method, params, true);
}

bool browser_mouse(Browser* b, const char* type, double x, double y, const char* button)
{
    std::string params = "{\"type\":\"" + std::string(type) + "\",\"x\":" + std::to_string(x) +
                         ",\"y\":" + std::to_string(y) + ",\"button\":\"" + button + "\"";
    // "buttons" is the set of buttons held after the event: 1 while the left one is down, pressing
    // or dragging, and 0 once it is released.
    if (std::strcmp(button, "left") == 0)
        params += std::strcmp(type, "mouseReleased") == 0 ? ",\"buttons\":0,\"clickCount\":1"
                                                          : ",\"buttons\":1,\"clickCount\":1";
    return !call(b, "Input.dispatchMouseEvent", params + "}", true).empty();
}

std::string browser_eval(Browser* b, const std::string& expression)
{
    std::string reply = call(b, "Runtime.evaluate",
                             "{\"expression\":" + json_quote(expression) + ",\"returnByValue\":true}",
                             true);
    // Only a string result comes back. An expression that yields a number or boolean gives "", so
    // it has to be turned into a string in the page.
    return json_string(reply, "value");
}

Image browser_screenshot(Browser* b)
{
    std::string reply = call(b, "Page.captureScreenshot", "{\"format\":\"png\"}", true);
    return png_decode(base64_decode(json_string(reply, "data")));
}

std::vector<std::string> browser_errors(const Browser* b)
{
    // Covers uncaught exceptions, console errors and failed assertions, and log entries of level
    // error. It reads only events already received; nothing new is fetched from the pipe.
    std::vector<std::string> out;
    for (const std::string& e : b->events) {
        bool exception = e.find("\"method\":\"Runtime.exceptionThrown\"") != std::string::npos;
        bool console = e.find("\"method\":\"Runtime.consoleAPICalled\"") != std::string::npos &&
                       (json_string(e, "type") == "error" || json_string(e, "type") == "assert");
        bool log = e.find("\"method\":\"Log.entryAdded\"") != std::string::npos &&
                   json_string(e, "level") == "error";
        // Cut to 400 characters to keep failure messages readable.
        if (exception || console || log)
            out.push_back(e.substr(0, 400));
    }
    return out;
}

void browser_stop(Browser* b)
{
    if (b->pid > 0) {
        // Asks for an orderly exit while the pipes are still open; the reply is not needed, since
        // the process is watched below.
        if (!b->session.empty() || b->to >= 0)
            call(b, "Browser.close", "", false);
        if (b->to >= 0)
            close(b->to);
        if (b->from >= 0)
            close(b->from);
        b->to = b->from = -1;
        int status;
        // Waits up to 100 * 50 ms = 5 seconds. When the loop has reaped the child, the next
        // waitpid returns -1 rather than 0, so the kill is skipped.
        for (int i = 0; i < 100 && waitpid(b->pid, &status, WNOHANG) == 0; ++i)
            usleep(50000);
        if (waitpid(b->pid, &status, WNOHANG) == 0) {
            kill(b->pid, SIGKILL);
            waitpid(b->pid, &status, 0);
        }
        // With pid 0 and the profile cleared, a second call does nothing.
        b->pid = 0;
    }
    if (!b->profile.empty()) {
        // Removed only after the browser has ended, because a running one would still be writing
        // to its profile.
        std::error_code ec;
        std::filesystem::remove_all(b->profile, ec);
        b->profile.clear();
    }
}

}  // namespace viewtest
