// The parent of a batch: the input read as a stream, records handed to worker processes,
// results written in input order, the log, the progress line, the stop on a signal and
// the resumption of a stopped run.
//
// Output and log are written a whole record (a whole line) at a time, the output before
// the log, so a run stopped at any moment leaves whole records behind a point that
// --resume finds again: the last record of the output or the last line of the log,
// whichever comes later in the input (a record a kill caught between its two writes
// keeps its record; only its log line is missing).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pchost/batch/batch.h"
#include "pchost/batch/worker.h"
#include "pchost/limits/limits.h"

namespace batch {
namespace {

// Drives the batch from one parent loop that hands a record to each idle worker, writes the
// results whose turn has come and polls for answers. The host is prepared once and the workers
// inherit it by fork; each holds one record at a time. The deque of indices keeps the input order
// and the map keeps finished results, so an answer waits until those before it are written. A
// worker that dies costs its record a failure and is replaced. g_stop holds a signal number, set
// by the handler or when a replacement worker cannot be started, and ends the loop.
volatile sig_atomic_t g_stop = 0;

void on_signal(int sig) { g_stop = sig; }

int fail(const char* fmt, const std::string& a, const std::string& b = "")
{
    std::fprintf(stderr, "pchost: batch: ");
    std::fprintf(stderr, fmt, a.c_str(), b.c_str());
    std::fprintf(stderr, "\n");
    return 1;
}

// Goes on after a partial write until all n bytes are out. A call broken by a signal is made
// again, since the handlers are set without SA_RESTART.
bool write_all(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// False at the end of the input even when some of the n bytes have come, so a cut frame is treated
// like a closed pipe.
bool read_all(int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool send_frame(int fd, const std::string& s)
{
    // The length goes first, as eight bytes in the machine's own order: both ends are the same
    // program on one machine. The text after it may then hold line ends freely.
    uint64_t n = s.size();
    return write_all(fd, &n, sizeof n) && write_all(fd, s.data(), s.size());
}

// A worker: reads a frame (the index, a line end, the record), answers with its result,
// until its input ends.
void worker_loop(int in, int out)
{
    for (;;) {
        uint64_t n = 0;
        // _exit skips the exit handlers and stdio buffers that the fork copied from the parent.
        if (!read_all(in, &n, sizeof n))
            _exit(0);
        std::string frame(n, '\0');
        if (!read_all(in, frame.data(), n))
            _exit(0);
        size_t nl = frame.find('\n');
        long index = std::atol(frame.substr(0, nl).c_str());
        Result r = process(frame.substr(nl + 1), index);
        if (!send_frame(out, encode(index, r)))
            _exit(0);
    }
}

// busy means that the record at index was handed out and its answer is still due. pid is -1 once
// the process has been waited for, which keeps stop_worker from waiting twice.
struct Worker {
    pid_t pid = -1;
    int to = -1, from = -1;
    bool busy = false;
    long index = 0;
    std::string in;  // bytes of the answer read so far
};

// The slot must be fresh or have gone through stop_worker, because its old descriptors are
// overwritten. others is the whole pool, this slot included.
bool start_worker(Worker* w, const std::vector<Worker>& others)
{
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0)
        return false;
    if (pipe2(b, O_CLOEXEC) != 0) {
        close(a[0]);
        close(a[1]);
        return false;
    }
    // Text still buffered at the fork would exist in both processes, so it is written out first.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        // The fork also copies the parent's ends of the other workers' pipes, and O_CLOEXEC acts
        // only on exec. Left open here, they would keep a sibling from seeing the end of its input
        // when the parent closes it, and stop_worker would wait for that sibling without end.
        for (const Worker& o : others) {
            if (o.to >= 0)
                close(o.to);
            if (o.from >= 0)
                close(o.from);
        }
        close(a[1]);
        close(b[0]);
        // The host shows messages on standard output: a worker's go nowhere.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        pchost::on_toolkit_stack([&] { worker_loop(a[0], b[1]); });
        _exit(0);
    }
    // The parent drops the child's ends. With b[1] open here, reading from a dead worker would not
    // give the end of file by which run notices the death.
    close(a[0]);
    close(b[1]);
    // Only the parent's reading end is non-blocking, so run can drain it until nothing is left;
    // the worker's writes still block.
    fcntl(b[0], F_SETFL, O_NONBLOCK);
    w->pid = pid;
    w->to = a[1];
    w->from = b[0];
    w->busy = false;
    w->in.clear();
    return true;
}

// Closing the pipes is enough to end an idle worker, whose read_all then fails. kill_it is for one
// that may be in the middle of a record. The wait leaves no zombie behind.
void stop_worker(Worker* w, bool kill_it)
{
    if (w->to >= 0)
        close(w->to);
    if (w->from >= 0)
        close(w->from);
    w->to = w->from = -1;
    if (w->pid > 0) {
        if (kill_it)
            kill(w->pid, SIGKILL);
        waitpid(w->pid, nullptr, 0);
    }
    w->pid = -1;
}

// The index of an output record or a log line, -1 when it has none.
long index_of_record(const std::string& rec)
{
    std::string v;
    if (!sdf_item(rec, kIndexItem, &v) || v.empty())
        return -1;
    return std::atol(v.c_str());
}

// Output to resume: cut after its last whole record; that record's index.
bool resume_output(const std::string& path, long* last, std::string* error)
{
    *last = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that does not exist is a fresh start: true, with *last at 0.
    if (!f)
        return errno == ENOENT || (*error = path + ": " + std::strerror(errno), false);
    RecordReader rd(f, chem::Format::kSdf, pchost::kMaxRecordBytes * 2);
    std::string rec;
    bool too_long = false;
    off_t at = 0, whole = 0;
    while (rd.next(&rec, &too_long) && !too_long) {
        // The sizes add up to the file offset because the reader drops no byte of an SDF record.
        at += off_t(rec.size());
        if (rec.size() < 5 || rec.compare(rec.size() - 5, 5, "$$$$\n") != 0)
            break;
        long k = index_of_record(rec);
        if (k < 0)
            break;
        *last = k;
        // whole moves only past a record that has both its end mark and its index, so the cut
        // removes a torn record and whatever follows it.
        whole = at;
    }
    std::fclose(f);
    if (truncate(path.c_str(), whole) != 0) {
        *error = path + ": cannot cut it after its last whole record: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The log to resume: cut after its last whole line; that line's index (0 when none).
bool resume_log(const std::string& path, long* last, std::string* error)
{
    *last = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return errno == ENOENT || (*error = path + ": " + std::strerror(errno), false);
    std::string line;
    off_t at = 0, whole = 0;
    int c;
    while ((c = std::getc(f)) != EOF) {
        line.push_back(char(c));
        if (c != '\n')
            continue;
        at += off_t(line.size());
        whole = at;
        // The header line begins with a word, for which atol gives 0, so it sets no index.
        long k = std::atol(line.c_str());
        if (k > 0)
            *last = k;
        line.clear();
    }
    std::fclose(f);
    if (truncate(path.c_str(), whole) != 0) {
        *error = path + ": cannot cut it after its last whole line: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string clock_text(double s)
{
    // Rounded to the nearest second: 59.6 gives "1:00" and 3725.4 gives "1:02:05".
    long t = long(s + 0.5);
    char b[32];
    if (t >= 3600)
        std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(b, sizeof b, "%ld:%02ld", t / 60, t % 60);
    return b;
}

std::string log_line(long index, const Result& r)
{
    char b[256];
    // The status of a failed record begins with "failed: ", eight characters that the log's own
    // status column makes needless.
    std::string name = r.name, reason = r.ok ? "" : r.status.substr(r.ok ? 0 : 8);
    // A tab or line end inside a name or reason would shift the columns or split the line, and
    // resume_log relies on one line for each record.
    for (std::string* s : {&name, &reason})
        for (char& c : *s)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
    std::string status = r.ok ? r.status : "failed";
    std::snprintf(b, sizeof b, "\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.6g\t%d\t%.3f\t", r.total,
                  double(r.terms[0]), double(r.terms[1]), double(r.terms[2]), double(r.terms[3]),
                  double(r.terms[4]), r.gradient, r.iterations, r.seconds);
    // A failed record has no figures: the eight columns from energy to iterations stay empty, so
    // seconds and reason keep their places.
    if (!r.ok)
        std::snprintf(b, sizeof b, "\t\t\t\t\t\t\t\t\t%.3f\t", r.seconds);
    return std::to_string(index) + "\t" + name + "\t" + status + b + reason + "\n";
}

constexpr const char* kLogHeader =
    "index\tname\tstatus\tenergy\tbond\tangle\ttorsion\toop\tvdw\tgradient\titerations\tseconds"
    "\treason\n";

// Indices start at 1, so with shard_n 3 the shard 0 takes 3, 6, 9 and the shard 1 takes 1, 4, 7.
bool in_shard(long index, const Options& o) { return index % o.shard_n == o.shard_k; }

}  // namespace

int run(const Options& o)
{
    FILE* in = std::fopen(o.input.c_str(), "rb");
    if (!in)
        return fail("%s: cannot open it: %s", o.input, std::strerror(errno));
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(in);
        return fail("%s: is a folder", o.input);
    }

    long resume_at = 0;
    std::string error;
    if (o.resume) {
        long out_last = 0, log_last = 0;
        if (!resume_output(o.output, &out_last, &error) ||
            (!o.log.empty() && !resume_log(o.log, &log_last, &error)))
            return fail("%s", error);
        // A failed record is in the log but not in the output, so either may be ahead. With the
        // output ending at 40 and the log at 42, the run goes on at 43.
        resume_at = out_last > log_last ? out_last : log_last;
    }

    // The records to do, counted first when the input is a file (for the time left).
    long total = -1;
    // A regular file can be read twice. For a pipe total stays -1, and the progress line shows "?"
    // for the total and the time left.
    if (S_ISREG(st.st_mode)) {
        RecordReader count(in, o.format, pchost::kMaxRecordBytes);
        std::string rec;
        bool too_long;
        total = 0;
        // too_long is not looked at: such a record still takes an index and is later counted as
        // done.
        for (long k = 1; count.next(&rec, &too_long); ++k)
            total += in_shard(k, o) && k > resume_at;
        std::rewind(in);
    }

    // This comes before the forks, so each worker and each replacement starts with the tables
    // already loaded. It also comes before O_TRUNC, so a set-up that fails does not empty an
    // earlier output.
    if (!prepare(o, &error)) {
        std::fclose(in);
        return fail("%s", error);
    }

    int out_fd = open(o.output.c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | (o.resume ? O_APPEND : O_TRUNC), 0644);
    if (out_fd < 0)
        return fail("%s: cannot write it: %s", o.output, std::strerror(errno));
    int log_fd = -1;
    if (!o.log.empty()) {
        log_fd = open(o.log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (o.resume ? O_APPEND : O_TRUNC),
                      0644);
        if (log_fd < 0)
            return fail("%s: cannot write it: %s", o.log, std::strerror(errno));
        // An empty log gets the header, whether new or cut down to nothing; a resumed log with
        // lines keeps its own.
        if (lseek(log_fd, 0, SEEK_END) == 0)
            write_all(log_fd, kLogHeader, std::strlen(kLogHeader));
    }

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    struct sigaction old_int, old_term, old_hup;
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
    sigaction(SIGHUP, &sa, &old_hup);
    // Writing to a dead worker now fails with an error that send_frame reports, instead of ending
    // the parent. The workers inherit this and leave when their answer cannot be sent.
    signal(SIGPIPE, SIG_IGN);

    int jobs = o.jobs > 0 ? o.jobs : int(std::thread::hardware_concurrency());
    if (jobs < 1)
        jobs = 1;
    // No more workers than records: 3 records with 8 jobs start 3 workers, and no records still
    // start one.
    if (total >= 0 && total < jobs)
        jobs = total > 0 ? int(total) : 1;
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    for (Worker& w : workers)
        if (!start_worker(&w, workers))
            return fail("cannot start a worker: %s", std::strerror(errno));

    RecordReader reader(in, o.format, pchost::kMaxRecordBytes);
    // Bounds the results that pile up in memory behind one slow record: 8 jobs allow 36 indices at
    // a time.
    const size_t window = size_t(jobs) * 4 + 4;
    std::deque<long> order;           // indices handed out or failed early, in input order
    std::map<long, Result> results;   // results waiting for their turn
    long index = 0, done = 0, failures = 0, written = 0;
    bool input_done = false;
    bool tty = isatty(2);
    auto t0 = std::chrono::steady_clock::now();
    auto shown = t0;
    bool write_failed = false;

    auto progress = [&](bool final) {
        auto now = std::chrono::steady_clock::now();
        double el = std::chrono::duration<double>(now - t0).count();
        // Redrawn at most five times a second on a terminal and every five seconds in a file; the
        // final line is always shown.
        if (!final && std::chrono::duration<double>(now - shown).count() < (tty ? 0.2 : 5.0))
            return;
        shown = now;
        double rate = el > 0 ? done / el : 0;
        std::string left = total >= 0 && rate > 0 ? clock_text((total - done) / rate) : "?";
        std::string tot = total >= 0 ? std::to_string(total) : "?";
        std::fprintf(stderr, "%spchost: batch: %ld/%s done, %.1f/s, %s left, %ld failed%s",
                     tty ? "\r" : "", done, tot.c_str(), rate, final ? "0:00" : left.c_str(),
                     failures, tty && !final ? "   " : "\n");
    };

    // Stops at the first index without a result: with 5 and 7 finished and 6 still out, 5 is
    // written and 7 waits.
    auto flush_results = [&]() {
        while (!order.empty()) {
            auto it = results.find(order.front());
            if (it == results.end())
                break;
            const Result& r = it->second;
            if (r.ok) {
                if (!write_all(out_fd, r.sdf.data(), r.sdf.size()))
                    write_failed = true;
                ++written;
            } else {
                std::fprintf(stderr, "%spchost: batch: record %ld%s%s: %s\n", tty ? "\r" : "",
                             it->first, r.name.empty() ? "" : " ", r.name.c_str(),
                             r.status.c_str());
            }
            if (log_fd >= 0) {
                std::string l = log_line(it->first, r);
                if (!write_all(log_fd, l.data(), l.size()))
                    write_failed = true;
            }
            ++done;
            failures += !r.ok;
            // r refers to this map entry, so the erase comes after its last use.
            results.erase(it);
            order.pop_front();
        }
    };

    // The lost record gets a failed result at once, so the output does not stall on it, and it is
    // not tried again.
    auto respawn = [&](Worker* w, const std::string& why) {
        Result r;
        r.status = "failed: " + why;
        results[w->index] = r;
        stop_worker(w, true);
        if (!g_stop && !start_worker(w, workers))
            g_stop = SIGTERM;
    };

    while (!g_stop && !write_failed) {
        // Hand records to idle workers while the window has room.
        for (Worker& w : workers) {
            while (!w.busy && !input_done && order.size() < window && w.pid > 0) {
                std::string rec;
                bool too_long = false;
                if (!reader.next(&rec, &too_long)) {
                    input_done = true;
                    break;
                }
                ++index;
                // Records of other shards and those already done use up an index but no worker, so
                // the same worker looks at the next one.
                if (!in_shard(index, o) || index <= resume_at)
                    continue;
                // The index is queued before its outcome is known, which fixes its place in the
                // output.
                order.push_back(index);
                if (too_long) {
                    Result r;
                    r.status = "failed: the record is longer than " +
                               std::to_string(pchost::kMaxRecordBytes >> 20) + " MB";
                    results[index] = r;
                    continue;
                }
                w.index = index;
                w.busy = true;
                std::string frame = std::to_string(index) + "\n" + rec;
                // This blocking write finds a reader: an idle worker has sent its last answer and
                // is waiting for input.
                if (send_frame(w.to, frame))
                    continue;
                // The worker had died while idle: a new one takes the record.
                stop_worker(&w, true);
                if (!start_worker(&w, workers)) {
                    g_stop = SIGTERM;
                    break;
                }
                w.index = index;
                // start_worker cleared busy, so it is set again before the second try.
                w.busy = true;
                if (!send_frame(w.to, frame))
                    respawn(&w, "no worker could take the record");
            }
        }
        flush_results();
        progress(false);
        if (input_done && order.empty())
            break;

        std::vector<pollfd> fds;
        for (Worker& w : workers)
            if (w.busy)
                fds.push_back({w.from, POLLIN, 0});
        // No answer is due, for example when the window filled up with records that were too long.
        // There is nothing to poll for, and the loop reads on.
        if (fds.empty())
            continue;
        // The timeout of half a second keeps the progress line moving and g_stop checked while
        // long records run.
        int n = poll(fds.data(), fds.size(), 500);
        if (n < 0 && errno != EINTR)
            break;
        // Each busy worker is read without looking at revents, since a pipe with no data returns
        // at once.
        for (Worker& w : workers) {
            if (!w.busy)
                continue;
            char buf[65536];
            for (;;) {
                ssize_t r = ::read(w.from, buf, sizeof buf);
                if (r > 0) {
                    w.in.append(buf, size_t(r));
                    continue;
                }
                if (r == 0) {
                    int status = 0;
                    // Waited for here to learn how the worker ended; pid is then -1, so
                    // stop_worker does not wait for it again.
                    waitpid(w.pid, &status, 0);
                    w.pid = -1;
                    std::string why = WIFSIGNALED(status)
                                          ? "the worker was ended by signal " +
                                                std::to_string(WTERMSIG(status)) + " (" +
                                                strsignal(WTERMSIG(status)) + ")"
                                          : "the worker ended";
                    w.busy = false;
                    // During a stop the workers may have been ended by the same signal. Their
                    // records get no result, so a resumed run does them.
                    if (!g_stop)
                        respawn(&w, why);
                }
                break;
            }
            if (w.in.size() >= sizeof(uint64_t)) {
                uint64_t len;
                std::memcpy(&len, w.in.data(), sizeof len);
                // An answer may come in pieces and is decoded only when the eight bytes of length
                // and all len bytes of text are there.
                if (w.in.size() >= sizeof len + len) {
                    long k = 0;
                    Result r;
                    // The index in the answer must be that of the record handed out, or a result
                    // could be filed under the wrong record.
                    if (!decode(w.in.substr(sizeof len, len), &k, &r) || k != w.index) {
                        r = Result{};
                        r.status = "failed: the worker's answer could not be read";
                    }
                    results[w.index] = r;
                    w.in.erase(0, sizeof len + len);
                    w.busy = false;
                }
            }
        }
    }
    // Results still behind a gap after a stop are dropped. Their indices lie past the last one
    // written, so --resume does them again.
    flush_results();
    for (Worker& w : workers)
        stop_worker(&w, g_stop != 0 || write_failed);
    std::fclose(in);
    bool closed = close(out_fd) == 0 && (log_fd < 0 || close(log_fd) == 0);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    if (write_failed || !closed)
        return fail("%s: cannot write it: %s", o.output, std::strerror(errno));
    if (g_stop) {
        int sig = g_stop;
        progress(true);
        std::fprintf(stderr,
                     "pchost: batch: stopped by %s: %s holds whole records only; run the same "
                     "command with --resume to go on\n",
                     strsignal(sig), o.output.c_str());
        // The shell's convention for an end by signal: SIGINT, number 2, gives 130.
        return 128 + sig;
    }
    progress(true);
    std::printf("%ld records minimised into %s, %ld failed\n", written, o.output.c_str(),
                failures);
    return 0;
}

}  // namespace batch
