// A loader run end to end: a workspace folder made by pchost init, molecule files copied
// into it, a scripted `pchost run`, and the workspace afterwards read in this process.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

namespace looptest {

struct Session {
    pctest::TempDir tmp;
    std::string dir = tmp.path + "/work";
    pctest::RunResult last;
    std::vector<std::string> out;  // printed lines of the last run
    std::vector<std::string> log;  // request log of the last run

    Session()
    {
        pctest::RunResult r = pctest::run({"pchost", "init", dir}, tmp.path);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ~Session() { host::reset(); }

    void add_example(const std::string& name)
    {
        pctest::copy_file(pctest::source_dir() + "/examples/" + name, dir + "/" + name);
    }
    void add_file(const std::string& name, const std::string& text)
    {
        pctest::write_file(dir + "/" + name, text);
    }

    pctest::RunResult pchost(std::vector<std::string> args)
    {
        args.insert(args.begin(), "pchost");
        return pctest::run(args, dir);
    }

    // Runs the program with the events; the log goes to a file beside the workspace.
    void run(const std::string& program, const std::string& events)
    {
        std::string ev = tmp.path + "/events", lg = tmp.path + "/log";
        pctest::write_file(ev, events);
        std::remove(lg.c_str());
        last = pchost({"run", program, "--events", ev, "--log", lg});
        out = pctest::split_lines(last.out);
        log = pctest::split_lines(pctest::read_file(lg));
    }

    // The menu items of the last run, in menu order (the text of each request 12).
    std::vector<std::string> menu() const
    {
        std::vector<std::string> items;
        for (const std::string& line : log)
            if (line.rfind("12 ", 0) == 0) {
                size_t a = line.find('"'), b = line.find('"', a + 1);
                items.push_back(line.substr(a + 1, b - a - 1));
            }
        return items;
    }
    // "item k" for the file of that base name, from a first run that only looked.
    std::string item_of(const std::string& base, const std::string& program)
    {
        run(program, "quit\n");
        std::vector<std::string> items = menu();
        auto it = std::find(items.begin(), items.end(), base);
        EXPECT_NE(it, items.end()) << base;
        return "item " + std::to_string(it - items.begin() + 1) + "\n";
    }

    int count(const std::string& code_prefix) const
    {
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind(code_prefix, 0) == 0;
        }));
    }
    bool printed(const std::string& line) const
    {
        return std::find(out.begin(), out.end(), line) != out.end();
    }
    // Index of the first printed line that contains `part`, -1 when none.
    int line_with(const std::string& part) const
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].find(part) != std::string::npos)
                return int(i);
        return -1;
    }

    // The molecules of the workspace file, in table order.
    std::vector<filetest::Molecule> molecules()
    {
        host::reset();
        utl_error_reset();
        std::string error;
        EXPECT_TRUE(host::attach(dir + "/WORKSPACE.PCW", &error)) << error;
        pc_comm = nullptr;
        EXPECT_EQ(PC_GET_COMM_PTR(&pc_comm), 1);
        std::vector<filetest::Molecule> mols;
        if (!pc_comm)
            return mols;
        for (MolTableBlock* b = far_ptr(pc_comm->mol_table); b; b = far_ptr(b->next))
            for (int s = 0; s < kMolSlots; ++s)
                if (MolHeader* h = far_ptr(b->slot[s])) {
                    mols.push_back(filetest::molecule(h->id));
                    EXPECT_EQ(h->view, 1) << "molecule " << h->id << " not shown";
                    EXPECT_NE(h->picture, 0) << "molecule " << h->id << " has no picture";
                }
        EXPECT_EQ(int(mols.size()), pc_comm->n_mols);
        return mols;
    }
};

inline std::vector<std::string> names(const std::vector<filetest::Molecule>& mols)
{
    std::vector<std::string> n;
    for (const auto& m : mols)
        n.push_back(m.name);
    return n;
}

}  // namespace looptest
