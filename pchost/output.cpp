// Writing a file the user named: whole or not at all.
#include "pchost/output.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pchost/common.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace pchost {

namespace {

// The extension of an image format the commands do not write ("png"), "" otherwise.
std::string image_extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "";
    std::string ext = path.substr(dot + 1);
    for (const char* image : {"png", "jpg", "jpeg", "gif", "bmp", "pdf"})
        if (strcasecmp(ext.c_str(), image) == 0)
            return ext;
    return "";
}

bool same_file(const struct stat& a, const std::string& path)
{
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The real path of a file (links resolved), or of a name not made yet: its folders as far
// as they exist resolved, the rest taken as written.
std::string real_name(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : p.lexically_normal().string();
}

// What `st` (the output, when it exists) or the name real_out is of workspace real_ws.
std::string clash_with(const struct stat* st, const std::string& real_out,
                       const std::string& real_ws)
{
    const std::string history = host::history_dir(real_ws);
    if (st) {
        if (same_file(*st, real_ws))
            return "the workspace";
        if (same_file(*st, real_ws + ".lock"))
            return "the workspace's lock file";
    }
    if (real_out == real_ws)
        return "the workspace";
    if (real_out == real_ws + ".lock")
        return "the workspace's lock file";
    if (real_out.rfind(real_ws + ".tmp-", 0) == 0)
        return "a temporary file of the workspace";
    if (real_out == history || real_out.rfind(history + "/", 0) == 0)
        return "a kept generation of the workspace";
    return "";
}

// The workspaces an output is checked against: the command's and the current folder's.
std::vector<std::string> workspaces_of(const std::string& ws)
{
    std::vector<std::string> out;
    for (const std::string& w : {ws, std::string(kWorkspaceName)}) {
        if (w.empty())
            continue;
        std::string real = real_name(w);
        if (std::find(out.begin(), out.end(), real) == out.end())
            out.push_back(real);
    }
    return out;
}

}  // namespace

std::string output_clash(const std::string& out, const std::string& ws)
{
    struct stat st;
    bool exists = stat(out.c_str(), &st) == 0;
    // A link is compared by what it names and by its own place: a writer that replaces
    // the link still must not stand where a file of the workspace goes.
    std::string real_out = real_name(out);
    for (const std::string& real_ws : workspaces_of(ws)) {
        std::string c = clash_with(exists ? &st : nullptr, real_out, real_ws);
        if (c.empty()) {
            struct stat lst;
            if (lstat(out.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
                fs::path p(out);
                std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
                c = clash_with(nullptr, real_name(dir) + "/" + p.filename().string(), real_ws);
            }
        }
        if (!c.empty())
            return c;
    }
    return "";
}

std::string stdout_clash(const std::string& ws)
{
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    for (const std::string& real_ws : workspaces_of(ws)) {
        std::string c = clash_with(&st, "", real_ws);
        if (!c.empty())
            return c;
    }
    return "";
}

bool finish_stdout(const char* command)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        int err = errno != 0 ? errno : EIO;
        fail("%s: cannot write the standard output: %s", command, std::strerror(err));
        return false;
    }
    return true;
}

int write_whole_file(const std::string& path, const std::string& text)
{
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return errno;
    fchmod(fd, 0644);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    int err = done == text.size() ? 0 : errno != 0 ? errno : EIO;  // a short write is a failure
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(name.data(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        unlink(name.data());
    return err;
}

bool output_allowed(const char* command, const std::string& path, const std::string& ws)
{
    std::string clash = path == "-" ? stdout_clash(ws) : output_clash(path, ws);
    if (clash.empty())
        return true;
    fail("%s: %s is %s; the output needs a file of its own", command,
         path == "-" ? "the standard output" : path.c_str(), clash.c_str());
    return false;
}

bool write_output(const char* command, const std::string& path, const std::string& text)
{
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            fail("%s: cannot write the standard output: %s", command, std::strerror(errno));
            return false;
        }
        return true;
    }
    // SVG text under an image's name would open as a broken image.
    std::string image = image_extension(path);
    if (!image.empty()) {
        fail("%s: %s: pchost writes SVG and HTML, not %s: name it .svg and convert it, "
             "for example with rsvg-convert", command, path.c_str(), image.c_str());
        return false;
    }
    int err = write_whole_file(path, text);
    if (err != 0)
        fail("%s: cannot write %s: %s", command, path.c_str(), std::strerror(err));
    return err == 0;
}

}  // namespace pchost
