// The terminal mode, driven through a pseudo-terminal as a person would use it: the menu
// and prompt shown, an item chosen by typing its number, a key stopping a poll without
// waiting for a line end and without echo, and the terminal's line mode back on exit.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/getmol/session.h"
#include "tests/support/support.h"

namespace {

// A program on the slave side of a pseudo-terminal, its output read from the master.
struct Pty {
    int master = -1;
    pid_t pid = -1;
    std::string seen;

    // Starts argv in folder cwd with the environment entries set (and PCHOST_* unset).
    void start(const std::vector<std::string>& argv, const std::string& cwd)
    {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            unsetenv("PCHOST_EVENTS");
            unsetenv("PCHOST_LOG");
            unsetenv("PCHOST_WS");
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    // Reads until `want` has appeared (true) or `timeout_ms` have passed (twenty seconds by
    // default: a loaded machine under the sanitizers is slow).
    bool wait_for(const std::string& want, int timeout_ms = 20000)
    {
        for (int waited = 0; seen.find(want) == std::string::npos && waited < timeout_ms;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen.append(buf, size_t(n));
        }
        return seen.find(want) != std::string::npos;
    }
    void type(const std::string& text)
    {
        ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
    }
    // The program's exit status, -1 when it did not end within twenty seconds.
    int finish()
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            wait_for("\x01never", 10);  // keep the output flowing
            usleep(10000);  // the read above returns at once once the program closed its side
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }
};

TEST(Terminal, MenuShownAndAnItemChosenByTypingItsNumberOrItsName)
{
    looptest::Session s;
    s.add_example("ETHANE.MOL");
    s.add_example("METHANOL.MOL");
    Pty t;
    t.start({pctest::bin_dir() + "/pchost", "run", "getmol"}, s.dir);
    ASSERT_TRUE(t.wait_for("[number | name | quit] > ")) << t.seen;
    EXPECT_NE(t.seen.find("   1  ETHANE"), std::string::npos) << t.seen;
    t.type("1\n");
    ASSERT_TRUE(t.wait_for("Reading molecule : ETHANE.MOL")) << t.seen;
    // What came before the read goes; a prompt that arrived with it stays.
    t.seen.erase(0, t.seen.find("Reading molecule : ETHANE.MOL"));
    ASSERT_TRUE(t.wait_for("[number | name | quit] > ")) << t.seen;
    // A name that is no item is asked again; the text of an item, in any case, chooses it.
    t.type("benzene\n");
    ASSERT_TRUE(t.wait_for("'benzene' is not an event")) << t.seen;
    t.type(" methanol \n");
    ASSERT_TRUE(t.wait_for("Reading molecule : METHANOL.MOL")) << t.seen;
    // What came before the read goes; a prompt that arrived with it stays.
    t.seen.erase(0, t.seen.find("Reading molecule : METHANOL.MOL"));
    ASSERT_TRUE(t.wait_for("[number | name | quit] > ")) << t.seen;
    // Ctrl-Z leaves the menu, and the line is ended for whatever is printed next.
    t.type("\x1a");
    EXPECT_EQ(t.finish(), 0) << t.seen;
    size_t prompt = t.seen.rfind("[number | name | quit] > ");
    ASSERT_NE(prompt, std::string::npos) << t.seen;
    EXPECT_NE(t.seen.find('\n', prompt), std::string::npos) << t.seen;
    EXPECT_EQ(looptest::names(s.molecules()), (std::vector<std::string>{"ETHANE", "METHANOL"}));
}

// Before a pick the molecules shown are named with the numbers a pick takes; the prompt
// offers only what answers it (minsetup's menu has no items: no number or name), and the
// pick taken is echoed with the atom's label.
TEST(Terminal, APickPromptNamesTheMoleculesShown)
{
    looptest::Session s;
    s.add_example("ETHANE.MOL");
    s.add_example("METHANOL.MOL");
    s.run("getmol", "item ETHANE\nitem METHANOL\n");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    Pty t;
    t.start({pctest::bin_dir() + "/pchost", "run", "minsetup"}, s.dir);
    ASSERT_TRUE(t.wait_for("pick MOL ATOM | miss VIEW | none | quit] > ")) << t.seen;
    EXPECT_NE(t.seen.find("  mol     1  ETHANE                main, 8 atoms\r\n"
                          "  mol     3  METHANOL              main, 6 atoms\r\n"
                          "[pick MOL ATOM | miss VIEW | none | quit] > "),
              std::string::npos)
        << t.seen;
    EXPECT_EQ(t.seen.find("number | name"), std::string::npos) << t.seen;
    t.type("pick 3 1\n");
    ASSERT_TRUE(t.wait_for("SETUP COMPLETE")) << t.seen;
    EXPECT_NE(t.seen.find("picked molecule 3 atom 1 (C3)\r\n"), std::string::npos) << t.seen;
    EXPECT_EQ(t.finish(), 0) << t.seen;
}

TEST(Terminal, AKeyStopsAPollAndLineModeIsBackAtTheEnd)
{
    Pty t;
    pctest::TempDir dir;
    t.start({pctest::probe_dir() + "/term_probe"}, dir.path);
    ASSERT_TRUE(t.wait_for("PRESS A KEY")) << t.seen;
    usleep(100000);  // the poll has put the terminal in raw mode by now
    t.seen.clear();
    t.type("k");  // no line end: raw mode takes the key at once
    ASSERT_TRUE(t.wait_for("key 107")) << t.seen;
    EXPECT_EQ(t.seen.find("k"), t.seen.find("key")) << "the key is not echoed: " << t.seen;
    ASSERT_TRUE(t.wait_for("[text, or Ctrl-Z to cancel] > ")) << t.seen;
    t.type("HELLO\n");
    ASSERT_TRUE(t.wait_for("line 5 [HELLO]")) << t.seen;
    EXPECT_EQ(t.finish(), 0) << t.seen;
    termios mode{};
    ASSERT_EQ(tcgetattr(t.master, &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ICANON) << "line mode restored";
    EXPECT_TRUE(mode.c_lflag & ECHO) << "echo restored";
}

}  // namespace
