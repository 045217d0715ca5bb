// pchost init [DIR]: makes DIR a workspace folder.
//
// A fresh workspace from the data folder's atom type and bond type tables, copies of
// the other tables of the data folder (those the programs read from their current
// folder), then the geometry table read with the library's own reader in DIR and the
// geometry symbols of the atom types resolved, and last the workspace file: a failure
// on the way leaves no workspace file behind. Tables already in DIR are kept unless they
// are the default cut short.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/output.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace {

constexpr pchost::Option kOptions[] = {
    {"DIR", pchost::Takes::kWord, nullptr, ""},
    {"--force", pchost::Takes::kFlag, nullptr, "replace a workspace that DIR already holds"},
};

// Tables of the data folder that the host itself reads; they are not copied.
bool host_table(const std::string& name)
{
    return name == "ATOMTYPE.TAB" || name == "BONDTYPE.TAB";
}

bool is_table(const std::string& name)
{
    if (name.size() < 5)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    return ext == ".TAB";
}

// The whole content of a regular file; false when it cannot be read.
bool read_whole(const fs::path& path, std::string* text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text->append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Copies the tables; *made lists what was copied, kept or replaced, and why. Each copy
// goes through a temporary file renamed over the table, so a failed one (a full disk)
// leaves no table cut short. A table already there is kept when it is the default or
// differs from it as an edit would; one that is the start of the default, and so a copy
// cut short by an earlier failure, is replaced. False with a message.
bool copy_tables(const std::string& data, const std::string& dir,
                 std::vector<std::string>* made)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(data, ec)) {
        std::string name = e.path().filename().string();
        if (is_table(name) && !host_table(name) && e.is_regular_file())
            names.push_back(name);
    }
    if (ec) {
        pchost::fail("cannot read the data folder %s: %s", data.c_str(), ec.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        fs::path to = fs::path(dir) / name;
        std::string want, have;
        if (!read_whole(fs::path(data) / name, &want)) {
            pchost::fail("cannot read %s/%s: %s", data.c_str(), name.c_str(), std::strerror(errno));
            return false;
        }
        std::string replaced;
        struct stat st;
        if (lstat(to.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode) || !read_whole(to, &have)) {
                made->push_back(name + " (kept: not a file pchost can read)");
                continue;
            }
            if (have == want) {
                made->push_back(name + " (kept: the default)");
                continue;
            }
            if (have.size() >= want.size() || want.compare(0, have.size(), have) != 0) {
                made->push_back(name + " (kept: it differs from the default, as edited here)");
                continue;
            }
            replaced = " (replaced: it was the default cut short)";
        }
        if (int err = pchost::write_whole_file(to.string(), want); err != 0) {
            pchost::fail("cannot copy %s to %s: %s", name.c_str(), dir.c_str(),
                         std::strerror(err));
            return false;
        }
        made->push_back(name + replaced);
    }
    return true;
}

// Reads GEOMDEF.TAB of dir into the workspace and gives the atom types their geometry.
bool place_geometry(const std::string& dir, const std::vector<std::string>& symbols)
{
    char here[4096];
    if (!getcwd(here, sizeof here)) {
        pchost::fail("cannot tell the current folder");
        return false;
    }
    if (chdir(dir.c_str()) != 0) {
        pchost::fail("cannot enter %s", dir.c_str());
        return false;
    }
    int16_t ok = PC_GTAB_READ();
    if (chdir(here) != 0) {
        pchost::fail("cannot return to %s", here);
        return false;
    }
    if (!ok) {
        pchost::fail("cannot read the geometry table %s/GEOMDEF.TAB: %s", dir.c_str(),
                     pchost::trace_text().c_str());
        return false;
    }
    std::vector<const char*> p;
    for (const std::string& s : symbols)
        p.push_back(s.c_str());
    if (!pc_gtab_assign_atom_types(p.data(), int16_t(p.size()))) {
        pchost::fail("an atom type names a geometry that %s/GEOMDEF.TAB lacks: %s",
                     dir.c_str(), pchost::trace_text().c_str());
        return false;
    }
    return true;
}

// Takes the lock a running program holds on the workspace file ("<file>.lock"), so a
// workspace in use is not replaced under the program, whose save at its end would undo
// the new one. The lock stays held until pchost ends. False with a message.
bool lock_workspace(const std::string& ws, int* status)
{
    std::string lock = ws + ".lock";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *status = pchost::fail("cannot open the lock file %s: %s", lock.c_str(),
                               std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) {
            pchost::fail("%s is in use by another program", ws.c_str());
            *status = host::kExitInUse;
        } else {
            *status = pchost::fail("%s: cannot lock: %s", ws.c_str(), std::strerror(e));
        }
        return false;
    }
    return true;  // the descriptor stays open: the lock lasts as long as pchost
}

int init(const pchost::Args& args)
{
    const std::string& dir_arg = args.value("DIR");
    bool force = args.has("--force");
    std::string dir = pchost::absolute(dir_arg.empty() ? "." : dir_arg);
    std::string ws = dir + "/" + pchost::kWorkspaceName;

    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        return pchost::fail("%s is not a folder", dir.c_str());
    struct stat st;
    if (lstat(ws.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return pchost::fail("%s", pchost::workspace_problem(ws, true).c_str());
    if (fs::exists(ws, ec) && !force)
        return pchost::fail("%s already holds a workspace (use --force to replace it)",
                            dir.c_str());
    std::string data = pchost::data_dir();
    std::string atom_types = data + "/ATOMTYPE.TAB", bond_types = data + "/BONDTYPE.TAB";
    if (data.empty() || !fs::exists(atom_types, ec))
        return pchost::fail("no default tables in %s (set PCHOST_DATA to the data folder)",
                            data.empty() ? "the data folder" : data.c_str());
    fs::create_directories(dir, ec);
    if (ec)
        return pchost::fail("cannot make the folder %s: %s", dir.c_str(), ec.message().c_str());
    int status = 1;
    if (!lock_workspace(ws, &status))
        return status;

    host::reset();
    host::Config config;
    config.save_at_exit = false;
    host::configure(config);
    utl_error_reset();
    std::vector<std::string> symbols;
    std::string error;
    if (!host::workspace_new(atom_types, bond_types, &symbols, &error))
        return pchost::fail("cannot make a workspace: %s", error.c_str());
    pc_comm = nullptr;
    if (!PC_GET_COMM_PTR(&pc_comm))
        return pchost::fail("the new workspace has no CommArea");

    std::vector<std::string> made;
    if (!copy_tables(data, dir, &made))
        return 1;
    if (!place_geometry(dir, symbols))
        return 1;
    if (!host::save(ws, &error))
        return pchost::fail("cannot write %s: %s", ws.c_str(), error.c_str());

    std::string list = pchost::kWorkspaceName;
    for (const std::string& m : made)
        list += ", " + m;
    // A workspace folder inside another may be wanted, but is easily made by mistake.
    std::string here = pchost::absolute(".");
    if (dir != here && fs::is_regular_file(fs::path(here) / pchost::kWorkspaceName, ec))
        std::fprintf(stderr,
                     "pchost: note: the current folder %s is a workspace folder already; the "
                     "new workspace is %s\n",
                     here.c_str(), ws.c_str());
    std::printf("workspace folder %s: %s\n", dir.c_str(), list.c_str());
    return 0;
}

}  // namespace

const pchost::Command pchost::command_init = {
    "init",
    "make DIR (default: here) a workspace folder",
    kOptions,
    "Makes DIR (default: the current folder; created when missing) a workspace folder:\n"
    "WORKSPACE.PCW, a fresh workspace with the default atom types, bond types of atom\n"
    "type pairs and geometry table, and copies of the tables the programs read\n"
    "(GEOMDEF.TAB, ...). A table already in DIR is kept when it is the default or was\n"
    "edited there; one that is the start of the default (a copy cut short) is replaced.\n",
    init,
};
