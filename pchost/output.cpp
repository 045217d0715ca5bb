// Writing a drawing: whole or not at all.
#include "pchost/output.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        fail("%s: cannot write %s: %s", command, path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        fail("%s: cannot write %s: %s", command, path.c_str(), std::strerror(err));
    }
    return ok;
}

}  // namespace pchost
