// Writing a drawing: whole or not at all.
#include "pchost/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pchost/common.h"

namespace pchost {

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
