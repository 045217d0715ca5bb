// Attaching a program to its workspace: at its first request the host takes the lock,
// reads the file into host memory and arranges the save at a normal exit. Without a
// usable workspace the host still runs, on a transient arena, and request 62 gives 0;
// a workspace in use by another program ends this one at once (kExitInUse).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host/workspace.h"

namespace host {
namespace {

struct Attachment {
    bool started = false;       // ensure_attached has done its work (or attach/new did)
    std::string path;           // attached workspace file, empty = none
    bool save_at_exit = false;  // the exit handler saves `path`
    bool handler_registered = false;
};

Attachment& att()
{
    static Attachment a;
    return a;
}

void detach()
{
    lock_release();
    att().path.clear();
    att().save_at_exit = false;
}

// A transient arena with a fresh root: the host runs, request 62 gives 0.
void transient()
{
    arena_init();
    root_create();
}

// Ends the process with a message, flushing what the program printed.
[[noreturn]] void die(const std::string& message, int status)
{
    std::fprintf(stderr, "pchost: %s\n", message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(status);
}

void exit_handler()
{
    Attachment& a = att();
    if (!a.save_at_exit || a.path.empty())
        return;
    std::string error;
    if (!save(a.path, &error))
        die(error, kExitSaveFailed);
}

}  // namespace

std::string ws_real_path(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string r = real;
    std::free(real);
    return r;
}

namespace {

// Locks and reads the named file (its real file); *busy when another program holds it.
bool lock_and_load(const std::string& path, bool* busy, std::string* error)
{
    *busy = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = ws_sys_reason(path, "cannot open", errno);
        return false;
    }
    // By its type first: opening a FIFO would wait for a writer for ever.
    if (!S_ISREG(st.st_mode)) {
        *error = ws_reason(path, S_ISDIR(st.st_mode)    ? "a directory, not a workspace file"
                                 : S_ISFIFO(st.st_mode) ? "a FIFO, not a workspace file"
                                                        : "not a regular file");
        return false;
    }
    std::string real = ws_real_path(path);
    if (!lock_take(real, busy, error))
        return false;
    if (image_load(real, error))
        return true;
    lock_release();
    return false;
}

}  // namespace

void ensure_attached()
{
    Attachment& a = att();
    if (a.started)
        return;
    a.started = true;
    config_from_environment();
    const Config& cfg = config();
    if (cfg.workspace.empty()) {
        transient();
        return;
    }
    std::string error;
    bool busy = false;
    if (!lock_and_load(cfg.workspace, &busy, &error)) {
        if (busy)
            die(error, kExitInUse);
        std::fprintf(stderr, "pchost: %s\n", error.c_str());
        std::fflush(stderr);
        transient();
        return;
    }
    a.path = cfg.workspace;
    a.save_at_exit = cfg.save_at_exit;
    if (a.save_at_exit && !a.handler_registered) {
        std::atexit(exit_handler);
        a.handler_registered = true;
    }
}

bool attach(const std::string& path, std::string* error)
{
    std::string err;
    bool busy = false;
    att().started = true;
    if (lock_and_load(path, &busy, &err)) {
        att().path = path;
        att().save_at_exit = false;
        return true;
    }
    // Nothing usable: detached, on a transient arena.
    detach();
    transient();
    if (error)
        *error = err;
    return false;
}

bool inspect(const std::string& path, std::string* error)
{
    detach();
    att().started = true;
    struct stat st;
    std::string err;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        err = ws_reason(path, "not a regular file");
    else if (image_load(path, &err))
        return true;
    transient();
    if (error)
        *error = err;
    return false;
}

void reset()
{
    detach();
    if (arena_base())
        arena_clear();
    config_reset();
    att().started = false;
    services_reset();
}

bool workspace_new(const std::string& atom_types_file, const std::string& bond_types_file,
                   std::vector<std::string>* geom_symbols, std::string* error)
{
    TypeTables t;
    std::string err;
    if (!tables_read(atom_types_file, bond_types_file, &t, &err)) {
        if (error)
            *error = err;
        return false;
    }
    detach();
    att().started = true;
    if (!root_create()) {
        if (error)
            *error = "no host memory for a workspace";
        return false;
    }
    if (!tables_place(t, &err)) {
        root_create();
        if (error)
            *error = err;
        return false;
    }
    if (geom_symbols)
        *geom_symbols = t.geom_symbols;
    return true;
}

}  // namespace host
