// Helpers shared by the pchost commands: paths, messages, the error trace.
#include "pchost/common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pclib/error/error.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace pchost {

std::string exe_dir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, which is why one byte of buf is held back and the zero
    // is set at n below. A failed or empty read gives "", which data_dir() passes on as its own
    // "".
    if (n <= 0)
        return "";
    buf[n] = '\0';
    return fs::path(buf).parent_path().string();
}

// A non-empty PCHOST_DATA wins and is not checked for existence. Otherwise, for a program in
// /opt/x/bin, /opt/x/data is tried before /opt/x/share/pclib; when neither is a directory the
// first is still returned, so a caller can get a path that does not exist.
std::string data_dir()
{
    const char* env = std::getenv("PCHOST_DATA");
    if (env && env[0])
        return absolute(env);
    std::string dir = exe_dir();
    if (dir.empty())
        return "";
    // Beside the build's bin folder, or where `cmake --install` puts the tables.
    fs::path beside = fs::path(dir).parent_path() / "data";
    fs::path installed = fs::path(dir).parent_path() / "share" / "pclib";
    std::error_code ec;
    if (!fs::is_directory(beside, ec) && fs::is_directory(installed, ec))
        return installed.string();
    return beside.string();
}

// Works on the text of the path, so symbolic links are not resolved: "/a/b/../c/" becomes "/a/c".
// The root keeps its slash.
std::string absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        return path;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Always returns 1, so a caller can report and return in one statement. Text beyond 1023 bytes is
// cut.
int fail(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "pchost: %s\n", text);
    return 1;
}

namespace {

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a special file";
}

}  // namespace

// An empty result means the path is a regular file; stat follows links, so a link to one passes.
// `named` selects the wording: without it the messages point to 'pchost init'.
std::string workspace_problem(const std::string& path, bool named)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && !named)
            return "no workspace here: run 'pchost init' first";
        return errno == ENOENT ? "no workspace file " + path : path + ": " + std::strerror(errno);
    }
    if (S_ISREG(st.st_mode))
        return "";
    std::string why = path + " is " + file_kind(st.st_mode) + ", not a workspace file";
    if (!named)
        why += "; move it away, then run 'pchost init'";
    return why;
}

bool workspace_usable(const char* command, const std::string& path, bool named)
{
    std::string problem = workspace_problem(path, named);
    if (problem.empty())
        return true;
    if (named)
        fail("%s: %s", command, problem.c_str());
    else
        fail("%s", problem.c_str());
    return false;
}

bool molecule_number(const char* word, int16_t* out)
{
    // strtol alone would accept "+5", " 5" or "5x"; only digits get past here.
    if (!word[0] || std::strspn(word, "0123456789") != std::strlen(word))
        return false;
    errno = 0;
    long v = std::strtol(word, nullptr, 10);
    // 32767 is the largest int16_t, so the cast below loses nothing. On refusal *out keeps its old
    // value.
    if (errno != 0 || v < 1 || v > 32767)
        return false;
    *out = int16_t(v);
    return true;
}

bool attach_unsaved(const std::string& path, std::string* error)
{
    host::reset();
    host::Config config;
    config.workspace = path;
    config.save_at_exit = false;
    host::configure(config);
    return host::attach(path, error);
}

std::string trace_text()
{
    const ErrorTrace* t = utl_error_state();
    if (!t || !UTL_ERROR_PENDING())
        return "no error recorded";
    int16_t lib, fac, sev, code;
    UTL_ERROR_GET(&lib, &fac, &sev, &code);
    std::string s = UTL_ERROR_CODE_NAME(code);
    const char* msg = UTL_ERROR_MESSAGE(lib, fac, code);
    if (msg && msg[0] && std::strcmp(msg, "<No Message Available>") != 0)
        s += std::string(" (") + msg + ")";
    // Gives for example "CODE (message) in a < b", stopping at kTraceNames even if count is
    // larger.
    for (int k = 0; k < t->count && k < kTraceNames; ++k)
        s += std::string(k == 0 ? " in " : " < ") + t->names[k];
    return s;
}

}  // namespace pchost
