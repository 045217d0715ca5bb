// The screen's server: the page, the stream of scenes, the answers; on 127.0.0.1 only.
//
// Every request must carry the run's token (?t=, 128 random bits), a Host header that
// names 127.0.0.1 or localhost at this port (so a page of another site cannot reach
// the server through a name it controls), and, when the browser says where it comes
// from (Origin, Sec-Fetch-Site), this very origin. Anything else is refused before it
// is routed, with 403 and nothing of the run in the answer. Only three paths exist:
// GET / (the page, built in), GET /scene (server-sent events) and POST /answer (one
// event line of at most kAnswerMax bytes); nothing is read from the file system but
// the minimisation's MINIM.STA in the run's folder, which is plotted, never served.
//
// Threads: the server's own, one reading the program's scenes, one watching MINIM.STA
// for minim. They share one State under a mutex; each stream waits on its condition.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "pchost/screen/screen.h"

namespace pcscreen {

namespace {

constexpr size_t kAnswerMax = 4096;           // an event line, as the host reads it
constexpr size_t kSceneMax = 64u << 20;       // one published scene
constexpr auto kPlotEvery = std::chrono::milliseconds(100);
constexpr auto kStreamWait = std::chrono::milliseconds(250);
constexpr auto kEndGrace = std::chrono::milliseconds(1500);

// The event words a page may send (a script's `polls` is not an answer a person gives).
constexpr const char* kAnswerWords[] = {"item", "quit", "pick", "miss",  "none",
                                        "type", "cancel", "key", "xkey"};

}  // namespace

struct Screen {
    Options options;
    std::string program, folder, token;
    int port = 0;
    int ours = -1, theirs = -1;  // the socket pair: pchost's end, the program's end
    httplib::Server server;
    std::thread serving, reading, plotting;
    std::atomic<bool> stopping{false};
    pid_t browser = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::string scene;       // the latest scene, one JSON line without its line end
    uint64_t scene_seq = 0;  // counts scenes received
    std::string prompt;      // what the program waits for, from the latest scene
    bool page_answers = false;
    std::string plot;        // the latest plot event's JSON
    uint64_t plot_seq = 0;
    bool program_done = false;  // the program has gone (its last scene is in)
    bool ended = false;         // ... and its last plot too: the pages are told
    std::string end;         // the end event's JSON
    int streams = 0, streams_ended = 0;
    std::mutex send_mutex;   // one answer at a time on the socket

    // MINIM.STA as it was when the run began: an older file is not this run's.
    struct stat status_before {};
    bool status_existed = false;
};

namespace {

std::string random_token()
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "";
        got += size_t(n);
    }
    std::string hex;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// Compares without stopping at the first difference, so timing tells nothing.
bool same_secret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The text value of a top-level field the host writes as "name":"value" (the host
// escapes quotes inside values, so the first quote after the value's start ends it).
std::string field(const std::string& json, const char* name)
{
    std::string key = std::string("\"") + name + "\":\"";
    size_t at = json.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    size_t end = json.find('"', at);
    return end == std::string::npos ? "" : json.substr(at, end - at);
}

// Why the request is refused before routing, "" when it may go on.
std::string refusal(const Screen& s, const httplib::Request& req)
{
    std::string port = std::to_string(s.port);
    std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return "the Host header must name 127.0.0.1:" + port + " or localhost:" + port;
    if (!same_secret(req.get_param_value("t"), s.token))
        return "the token is missing or wrong";
    if (req.has_header("Origin")) {
        std::string origin = req.get_header_value("Origin");
        if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port)
            return "a request from another site";
    }
    std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none")
        return "a request from another site";
    return "";
}

void refuse(httplib::Response& res, int status, const std::string& why)
{
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// The reason an answer line is not one a page may send, "" when it is.
std::string answer_problem(const std::string& line)
{
    if (line.empty())
        return "an empty answer";
    if (line.size() > kAnswerMax)
        return "an answer longer than 4096 bytes";
    for (char c : line)
        if (c == '\n' || c == '\r' || c == '\0')
            return "an answer of more than one line";
    std::string word = line.substr(0, line.find(' '));
    for (const char* w : kAnswerWords)
        if (word == w)
            return "";
    return "'" + word + "' is not an answer";
}

void serve_answer(Screen& s, const httplib::Request& req, httplib::Response& res)
{
    std::string line = req.body;
    std::string problem = answer_problem(line);
    if (!problem.empty()) {
        refuse(res, 400, problem);
        return;
    }
    std::string word = line.substr(0, line.find(' '));
    bool key = word == "key" || word == "xkey";
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.ended) {
            refuse(res, 409, "the program has ended");
            return;
        }
        if (!s.page_answers) {
            refuse(res, 409, "this run takes its answers from its event script");
            return;
        }
        if (s.prompt.empty()) {
            refuse(res, 409, "the program is not waiting for an answer now");
            return;
        }
        if (s.prompt == "key" && !key) {
            refuse(res, 409, "'" + line.substr(0, 60) +
                                 "' is not an answer while the program runs: a key (or Stop) stops it");
            return;
        }
    }
    line += '\n';
    std::lock_guard<std::mutex> lock(s.send_mutex);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = send(s.ours, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            refuse(res, 409, "the program has ended");
            return;
        }
        p += n;
        left -= size_t(n);
    }
    res.status = 202;
    res.set_content("taken\n", "text/plain; charset=utf-8");
}

// One stream of server-sent events: every scene, plot and the end, as they come.
void serve_stream(Screen& s, httplib::Response& res)
{
    struct Sent {
        uint64_t scene = 0, plot = 0;
        bool counted = false;
    };
    auto sent = std::make_shared<Sent>();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&s, sent](size_t, httplib::DataSink& sink) {
            std::unique_lock<std::mutex> lock(s.mutex);
            if (!sent->counted) {
                sent->counted = true;
                ++s.streams;
            }
            s.changed.wait_for(lock, kStreamWait, [&] {
                return s.scene_seq != sent->scene || s.plot_seq != sent->plot || s.ended ||
                       s.stopping;
            });
            std::string out;
            if (s.scene_seq != sent->scene) {
                out += "data: " + s.scene + "\n\n";
                sent->scene = s.scene_seq;
            }
            if (s.plot_seq != sent->plot) {
                out += "event: plot\ndata: " + s.plot + "\n\n";
                sent->plot = s.plot_seq;
            }
            bool last = s.ended || s.stopping;
            if (last)
                out += "event: end\ndata: " + s.end + "\n\n";
            if (out.empty())
                out = ": waiting\n\n";  // finds a page that has gone
            lock.unlock();
            bool ok = sink.is_writable() && sink.write(out.data(), out.size());
            if (last || !ok) {
                std::lock_guard<std::mutex> relock(s.mutex);
                ++s.streams_ended;
                s.changed.notify_all();
                if (ok)
                    sink.done();
                return false;
            }
            return true;
        });
}

void set_routes(Screen& s)
{
    httplib::Server& srv = s.server;
    srv.set_payload_max_length(kAnswerMax);
    // One request a connection: a connection kept open for the next would hold the
    // server's end back for seconds after the program (the page's few answers each
    // open their own, on the loopback).
    srv.set_keep_alive_max_count(1);
    srv.set_read_timeout(5, 0);
    srv.set_write_timeout(5, 0);
    srv.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        std::string why = refusal(s, req);
        if (!why.empty()) {
            refuse(res, 403, why);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    srv.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
         "img-src data:; connect-src 'self'; frame-ancestors 'none'; form-action 'none'"},
    });
    srv.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(view::screen_page(), "text/html; charset=utf-8");
    });
    srv.Get("/scene", [&s](const httplib::Request&, httplib::Response& res) { serve_stream(s, res); });
    srv.Post("/answer", [&s](const httplib::Request& req, httplib::Response& res) {
        serve_answer(s, req, res);
    });
    srv.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(res.status == 404 ? "no such page\n" : "refused\n",
                            "text/plain; charset=utf-8");
    });
}

// Reads the program's scenes, one a line, until it closes its end.
void read_scenes(Screen& s)
{
    std::string line;
    bool too_long = false;
    char buf[65536];
    for (;;) {
        ssize_t n = read(s.ours, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                if (line.size() < kSceneMax)
                    line += buf[i];
                else
                    too_long = true;
                continue;
            }
            if (!too_long) {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.scene.swap(line);
                ++s.scene_seq;
                s.prompt = field(s.scene, "prompt");
                s.page_answers = field(s.scene, "answers") == "page";
                s.changed.notify_all();
            }
            line.clear();
            too_long = false;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.prompt.clear();
}

// MINIM.STA of this run, plotted when it changed; false when there is none yet.
bool plot_status(Screen& s, struct stat* last)
{
    std::string path = s.folder + "/MINIM.STA";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    };
    if ((s.status_existed && same(st, s.status_before)) || same(st, *last))
        return false;
    *last = st;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    view::Status status;
    std::string error;
    if (!view::status_parse(text.str(), &status, &error))
        return false;
    const char* end = status.end == view::RunEnd::kComplete     ? "complete"
                      : status.end == view::RunEnd::kTerminated ? "terminated"
                                                                : "";
    std::string json = "{\"reports\":" + std::to_string(status.reports.size()) + ",\"end\":\"" +
                       end + "\",\"svg\":" +
                       view::json_text(view::status_svg(status, status.molecule)) + "}";
    std::lock_guard<std::mutex> lock(s.mutex);
    s.plot = json;
    ++s.plot_seq;
    s.changed.notify_all();
    return true;
}

void watch_status(Screen& s)
{
    struct stat last {};
    while (!s.stopping) {
        plot_status(s, &last);
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait_for(lock, kPlotEvery, [&] { return s.program_done || s.stopping.load(); });
        if (s.program_done)
            break;
    }
    plot_status(s, &last);  // the end of the run, as it was written
}

// True when an executable of that name is on PATH.
bool on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return false;
}

void start_browser(Screen& s, const std::string& url)
{
    if (!on_path("xdg-open")) {
        std::fprintf(stderr, "pchost: --open: no xdg-open here to start a browser; open the "
                             "address above in one\n");
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
        }
        setsid();
        execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    s.browser = pid > 0 ? pid : 0;
}

}  // namespace

std::unique_ptr<Screen, void (*)(Screen*)> screen_open(const Options& options,
                                                       const std::string& program,
                                                       const std::string& folder,
                                                       std::string* error)
{
    auto gone = [](Screen* s) {
        if (!s)
            return;
        s->stopping = true;
        s->changed.notify_all();
        s->server.stop();
        for (std::thread* t : {&s->serving, &s->reading, &s->plotting})
            if (t->joinable())
                t->join();
        for (int fd : {s->ours, s->theirs})
            if (fd >= 0)
                close(fd);
        delete s;
    };
    std::unique_ptr<Screen, void (*)(Screen*)> s(new Screen, gone);
    s->options = options;
    s->program = program;
    s->folder = folder;
    s->token = random_token();
    if (s->token.empty()) {
        *error = "no random token could be made";
        return {nullptr, gone};
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("no socket to the program: ") + std::strerror(errno);
        return {nullptr, gone};
    }
    s->ours = pair[0];
    s->theirs = pair[1];
    // The listening socket stays out of the program.
    s->server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
    set_routes(*s);
    if (options.port == 0) {
        s->port = s->server.bind_to_any_port("127.0.0.1");
    } else if (s->server.bind_to_port("127.0.0.1", options.port)) {
        s->port = options.port;
    }
    if (s->port <= 0) {
        *error = options.port ? "cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                                    " (in use, or not allowed)"
                              : std::string("cannot listen on 127.0.0.1");
        return {nullptr, gone};
    }
    s->status_existed = stat((folder + "/MINIM.STA").c_str(), &s->status_before) == 0;
    return s;
}

std::string screen_address(const Screen& s)
{
    return "http://127.0.0.1:" + std::to_string(s.port) + "/?t=" + s.token;
}

void screen_environment(const Screen& s)
{
    setenv("PCHOST_SCREEN", std::to_string(s.theirs).c_str(), 1);
    std::string style = view::style_text(s.options.style);
    if (style.empty())
        unsetenv("PCHOST_SCREEN_STYLE");
    else
        setenv("PCHOST_SCREEN_STYLE", style.c_str(), 1);
}

void screen_in_child(const Screen& s)
{
    fcntl(s.theirs, F_SETFD, 0);
}

void screen_started(Screen& s)
{
    close(s.theirs);
    s.theirs = -1;
    s.serving = std::thread([&s] { s.server.listen_after_bind(); });
    s.reading = std::thread([&s] { read_scenes(s); });
    if (s.program == "minim")
        s.plotting = std::thread([&s] { watch_status(s); });
    std::fprintf(stderr, "pchost: the screen of %s: %s\n", s.program.c_str(),
                 screen_address(s).c_str());
    std::fflush(stderr);
    if (s.options.open)
        start_browser(s, screen_address(s));
}

void screen_finished(Screen& s, int status)
{
    // The program has gone: its last scenes are read to the end of the socket.
    if (s.reading.joinable())
        s.reading.join();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.program_done = true;
        s.changed.notify_all();
    }
    if (s.plotting.joinable())
        s.plotting.join();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                          : WIFSIGNALED(status) ? std::string("stopped by ") + strsignal(WTERMSIG(status))
                                                : std::string("ended");
        s.end = "{\"status\":" + view::json_text(how) + "}";
        s.ended = true;
        s.changed.notify_all();
    }
    {
        // The open pages are given a moment to take the end.
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait_for(lock, kEndGrace, [&] { return s.streams_ended >= s.streams; });
    }
    s.stopping = true;
    s.changed.notify_all();
    s.server.stop();
    if (s.serving.joinable())
        s.serving.join();
    if (s.browser > 0)
        waitpid(s.browser, nullptr, WNOHANG);
}

const Routines& routines()
{
    static constexpr Routines kRoutines = {screen_open, screen_environment, screen_in_child,
                                           screen_started, screen_finished};
    return kRoutines;
}

}  // namespace pcscreen
