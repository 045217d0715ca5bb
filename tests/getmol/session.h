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
#include "tests/support/session.h"
#include "tests/support/support.h"

namespace looptest {

struct Session : pctest::Session {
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

    bool printed(const std::string& line) const
    {
        return std::find(out.begin(), out.end(), line) != out.end();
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
