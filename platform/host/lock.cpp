// The exclusive lock a program holds on its workspace while it runs: an flock on a lock
// file "<file>.lock" beside the workspace (never renamed, so the lock survives the
// atomic save). A second program is refused at once, never made to wait.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/workspace.h"

namespace host {
namespace {

struct Lock {
    UniqueFd fd;  // the flock goes with the descriptor
    std::string path;
};

Lock& held()
{
    static Lock l;
    return l;
}

}  // namespace

void lock_release()
{
    held().fd.reset();
    held().path.clear();
}

bool lock_take(const std::string& path, bool* busy, std::string* error)
{
    *busy = false;
    std::string lock_path = path + ".lock";
    if (held().fd.valid() && held().path == lock_path)
        return true;  // already ours
    lock_release();
    UniqueFd fd(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        *error = ws_sys_reason(path, "cannot open its lock file", errno);
        return false;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            *busy = true;
            *error = path + " is in use by another program";
        } else {
            *error = ws_sys_reason(path, "cannot lock", errno);
        }
        return false;
    }
    held().fd.reset(fd.release());
    held().path = lock_path;
    remove_stale_temporaries(path);
    history_remove_stale(path);
    return true;
}

void remove_stale_temporaries(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d)) {
        // Exactly what mkstemp makes of the save's template: six characters after it.
        if (std::strlen(e->d_name) == prefix.size() + 6 &&
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

}  // namespace host
