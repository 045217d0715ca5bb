// Whole programs run as a user runs them: a workspace folder made by `pchost init` in a
// temporary folder, pchost commands in it, and scripted `pchost run`s whose printed lines
// and request log are kept for the test to look at.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "tests/support/support.h"

namespace pctest {

// A folder made a workspace folder by pchost init (removed with the object).
struct Folder {
    TempDir tmp;
    std::string dir = tmp.path + "/work";
    std::string ws = dir + "/WORKSPACE.PCW";

    Folder()
    {
        RunResult r = pctest::run({"pchost", "init", dir}, tmp.path);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // pchost with the arguments, in the folder.
    RunResult pchost(std::vector<std::string> args, const std::vector<std::string>& env = {}) const
    {
        args.insert(args.begin(), "pchost");
        return pctest::run(args, dir, env);
    }
    // pchost run pcprobe with the arguments, in the folder (the probes' pchost).
    RunResult run_probe(std::vector<std::string> args,
                        const std::vector<std::string>& env = {}) const
    {
        args.insert(args.begin(), {pctest::probe_host(), "run", "pcprobe"});
        return pctest::run(args, dir, env);
    }
};

// A workspace folder with molecule files copied into it and the last scripted run kept.
struct Session : Folder {
    RunResult last;
    std::vector<std::string> out;  // printed lines of the last run
    std::vector<std::string> log;  // request log of the last run

    ~Session() { host::reset(); }

    void add_example(const std::string& name)
    {
        copy_file(source_dir() + "/examples/" + name, dir + "/" + name);
    }
    void add_file(const std::string& name, const std::string& text)
    {
        write_file(dir + "/" + name, text);
    }

    // Runs the program with the events; the log goes to a file beside the workspace. This
    // process lets go of any workspace it attached first, so the run can take it.
    void run(const std::string& program, const std::string& events)
    {
        host::reset();
        std::string ev = tmp.path + "/events", lg = tmp.path + "/log";
        write_file(ev, events);
        std::remove(lg.c_str());
        last = pchost({"run", program, "--events", ev, "--log", lg});
        out = split_lines(last.out);
        log = split_lines(read_file(lg));
    }

    // The number of log lines that start with `prefix`.
    int count(const std::string& prefix) const
    {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Index of the first printed line from `from` on that contains `part`, -1 when none.
    int line_with(const std::string& part, int from = 0) const
    {
        for (size_t i = size_t(from); i < out.size(); ++i)
            if (out[i].find(part) != std::string::npos)
                return int(i);
        return -1;
    }
};

}  // namespace pctest
