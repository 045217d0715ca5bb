// Writing a file the user named: whole or not at all.
#include "pchost/output.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pchost/common.h"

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

}  // namespace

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
