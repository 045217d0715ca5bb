// A program at a terminal (a pseudo-terminal): each text is shown once, Ctrl-Z is the
// DOS end-of-file character that leaves mm2read's prompt, never a suspension of the job,
// and a program stopped in raw mode leaves the terminal as pchost found it.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

struct Terminal {
    int fd = -1;
    pid_t pid = -1;
    std::string seen;

    ~Terminal()
    {
        if (fd >= 0)
            close(fd);
    }

    // Reads what the program prints until `part` has appeared (true) or time runs out.
    bool read_until(const std::string& part, int timeout_ms = 20000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (seen.find(part) == std::string::npos) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                return false;
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen.append(buf, size_t(n));
        }
        return true;
    }
    // `pchost run program` in folder dir, at the slave side of a new pseudo-terminal.
    void start(const std::string& dir, const char* program)
    {
        std::string pchost = pctest::bin_dir() + "/pchost";
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            execl(pchost.c_str(), "pchost", "run", program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The program's exit status, -1 when it did not end in time (it is then killed).
    int finish(int timeout_ms = 20000)
    {
        int status = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            char buf[512];
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && read(fd, buf, sizeof buf) > 0)
                continue;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Terminal, CtrlZLeavesTheMm2PromptAndEachTextIsShownOnce)
{
    pctest::TempDir tmp;
    std::string dir = tmp.path + "/work";
    ASSERT_EQ(pctest::run({"pchost", "init", dir}, tmp.path).status, 0);
    Terminal t;
    t.start(dir, "mm2read");
    const std::string prompt = "Enter MM2 output file (^Z to exit) <UNIT7> : ";
    ASSERT_TRUE(t.read_until(prompt)) << t.seen;
    // Give a second copy the time to appear, then answer with Ctrl-Z alone.
    t.read_until("never printed", 200);
    EXPECT_EQ(occurrences(t.seen, prompt), 1u) << t.seen;
    ASSERT_EQ(write(t.fd, "\x1a", 1), 1);
    EXPECT_EQ(t.finish(), 0) << "a cancelled prompt ends the program normally\n" << t.seen;
    pctest::RunResult list = pctest::run({"pchost", "list"}, dir);
    EXPECT_NE(list.out.find("No molecules."), std::string::npos) << list.out;
}

// A key while minim polls the keyboard (the terminal raw, without echo): Ctrl-Z is a key
// like any other and stops the run, which ends normally, never a suspension of the job;
// Ctrl-C kills the program in raw mode. Either way pchost puts the terminal back as it
// found it, its suspend character included.
TEST(Terminal, AKeyWhileAProgramPollsStopsItAndTheTerminalIsLeftAsItWas)
{
    pctest::TempDir tmp;
    std::string dir = tmp.path + "/work";
    ASSERT_EQ(pctest::run({"pchost", "init", dir}, tmp.path).status, 0);
    pctest::copy_file(pctest::source_dir() + "/examples/TRICOSAN.MOL", dir + "/TRICOSAN.MOL");
    pctest::write_file(dir + "/load.events", "item TRICOSAN\n");
    ASSERT_EQ(pctest::run({"pchost", "run", "getmol", "--events", "load.events"}, dir).status, 0);
    ASSERT_EQ(pctest::run({"pchost", "set", "iterations=32767", "tolerance=1e-30"}, dir).status,
              0);
    const struct {
        const char* key;
        int status;
    } rows[] = {
        {"\x1a", 0},               // Ctrl-Z: the run stops at the next report
        {"\x03", 128 + SIGINT},  // the terminal's interrupt
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        ASSERT_EQ(pctest::run({"pchost", "run", "minsetup", "--events", "/dev/null"}, dir).status,
                  0);
        pctest::write_file(dir + "/MINIM.STA", "");
        Terminal t;
        t.start(dir, "minim");
        termios before{};
        ASSERT_EQ(tcgetattr(t.fd, &before), 0);
        ASSERT_TRUE(t.read_until("Iteration 3 ")) << t.seen;
        termios raw{};
        ASSERT_EQ(tcgetattr(t.fd, &raw), 0);
        EXPECT_FALSE(raw.c_lflag & ICANON) << "minim polls the keyboard in raw mode";
        ASSERT_EQ(write(t.fd, row.key, 1), 1);
        EXPECT_EQ(t.finish(), row.status) << t.seen;
        termios after{};
        ASSERT_EQ(tcgetattr(t.fd, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON) << "line mode restored";
        EXPECT_TRUE(after.c_lflag & ECHO) << "echo restored";
        EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]) << "the suspend character is back";
        EXPECT_NE(pctest::read_file(dir + "/MINIM.STA").find("Iteration 3 "), std::string::npos);
    }
}

}  // namespace
