// Test helpers: paths, temporary folders, files and child processes.
#include "tests/support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace pctest {

// Both root paths are macros fixed when the tests are compiled; the helpers below derive theirs
// from these two.
std::string source_dir() { return PC_SOURCE_DIR; }
std::string binary_dir() { return PC_BINARY_DIR; }
std::string bin_dir() { return binary_dir() + "/bin"; }
std::string probe_dir() { return binary_dir() + "/probe-bin"; }
std::string probe_host() { return probe_dir() + "/pchost"; }
std::string data_dir() { return source_dir() + "/data"; }

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "pctest-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable copy that
    // ends in a NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path = buf.data();
}

TempDir::~TempDir()
{
    // With an error_code a failed removal is ignored; an exception leaving a destructor would end
    // the whole test process.
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as "" and records no test failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

void copy_file(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        ADD_FAILURE() << "copy " << from << " -> " << to << ": " << ec.message();
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    // A final newline does not add an empty line: "a\n\nb\n" gives "a", "" and "b".
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> corpus_files(const std::string& target)
{
    std::string dir = source_dir() + "/fuzz/corpus/" + target;
    std::vector<std::string> files;
    // A missing folder gives an empty list and no failure, so a test that needs inputs has to
    // check for them.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting makes each replay run alike.
    std::sort(files.begin(), files.end());
    return files;
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env)
{
    RunResult r;
    std::string prog = argv.at(0);
    // Only a bare name is looked up in bin_dir(). A relative path with a slash is resolved after
    // the chdir below, so it counts from cwd.
    if (prog.find('/') == std::string::npos)
        prog = bin_dir() + "/" + prog;
    // Output goes to temporary files, so a chatty child can never block on a full pipe.
    TempDir tmp;
    std::string out_path = tmp.file("out"), err_path = tmp.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Status 126 stands for an unusable cwd and 127 for a failed execv; a program that exits
        // with these values itself looks the same.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer it is given, so each entry gets a copy of its own, which lasts
        // until execv replaces the process.
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args[0] = const_cast<char*>(prog.c_str());
        args.push_back(nullptr);
        execv(prog.c_str(), args.data());
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 128 + 9 = 137, as a shell would report it.
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.status = 128 + WTERMSIG(status);
    // Both files must be read before tmp goes out of scope and removes them.
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

}  // namespace pctest
