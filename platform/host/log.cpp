// The request log: one line per request, written and flushed as it happens, so a run that
// crashes still leaves its log. The lines are kept in memory too (host::log_lines()) when
// a test asks for them with keep_lines(), and then only the latest.
//
// The log file named by the configuration is opened for appending at the first line, so
// a later run on the same log adds to it and nothing earlier is lost.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/services.h"

namespace host {

namespace {

struct LogState {
    std::vector<std::string> lines;
    std::string notes;
    FILE* file = nullptr;
    bool tried = false;  // the file was opened (or failed to) already
};

LogState& state()
{
    static LogState s;
    return s;
}

size_t& kept_max()
{
    static size_t n = 0;
    return n;
}

void open_file()
{
    LogState& s = state();
    s.tried = true;
    const std::string& path = config().log;
    if (path.empty())
        return;
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file)
        std::fprintf(stderr, "pchost: cannot open the request log %s: %s\n", path.c_str(),
                     std::strerror(errno));
}

}  // namespace

void keep_lines(size_t n)
{
    kept_max() = n;
    // Lines kept under a larger bound go now: requests served with no log wanted write
    // no line that would drop them later.
    std::vector<std::string>& lines = state().lines;
    if (lines.size() > n)
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(lines.size() - n));
}

void keep_line(std::vector<std::string>* lines, const std::string& line)
{
    size_t max = kept_max();
    if (max == 0) {
        lines->clear();
        return;
    }
    if (lines->size() >= max)
        lines->erase(lines->begin(), lines->begin() + std::ptrdiff_t(lines->size() - max / 2));
    lines->push_back(line);
}

bool log_wanted() { return kept_max() > 0 || !config().log.empty(); }

void log_write(const std::string& line)
{
    LogState& s = state();
    keep_line(&s.lines, line);
    if (!s.tried)
        open_file();
    if (s.file) {
        std::fputs(line.c_str(), s.file);
        std::fputc('\n', s.file);
        std::fflush(s.file);
    }
}

void log_note(const std::string& note)
{
    LogState& s = state();
    if (!s.notes.empty())
        s.notes += "; ";
    s.notes += note;
}

std::string log_take_notes()
{
    std::string n;
    n.swap(state().notes);
    return n;
}

std::string log_quote(const std::string& text)
{
    std::string q = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\n': q += "\\n"; break;
        case '\r': q += "\\r"; break;
        case '\t': q += "\\t"; break;
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                q += buf;
            } else {
                q += char(c);
            }
        }
    }
    q += '"';
    return q;
}

std::string log_hex(uint32_t off)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", off);
    return buf;
}

void log_reset()
{
    LogState& s = state();
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.tried = false;
    s.lines.clear();
    s.notes.clear();
}

const std::vector<std::string>& log_lines() { return state().lines; }

}  // namespace host
