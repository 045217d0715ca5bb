// A fit run end to end: a workspace folder made by pchost init, molecule files copied into
// it, scripted `pchost run` of getmol and fit, and the workspace afterwards read (or
// changed before a run) in this process.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "platform/host/layout.h"
#include "platform/host/services.h"
#include "tests/fit/helpers.h"
#include "tests/support/session.h"
#include "tests/support/support.h"

namespace fittest {

struct Session : pctest::Session {
    // The butane conformers on the screen: molecules 1 (picture 2) and 3 (picture 4).
    void load_butanes()
    {
        add_example("BUTANEA.MOL");
        add_example("BUTANEG.MOL");
        run("getmol", "item BUTANEA\nitem BUTANEG\nquit\n");
        ASSERT_EQ(last.status, 0) << last.err;
    }

    // Attaches this process to the workspace; `keep` saves changes made before the next run.
    void attach(bool keep = false)
    {
        pctest::attach_workspace(ws);
        keep_changes = keep;
    }
    // Saves what was changed since attach(true).
    void save()
    {
        ASSERT_TRUE(keep_changes);
        std::string error;
        ASSERT_TRUE(host::save(ws, &error)) << error;
        host::reset();
    }
    bool keep_changes = false;

    int printed(const std::string& line) const
    {
        return int(std::count(out.begin(), out.end(), line));
    }
    // Index of the first log line from `from` on that starts with `prefix`, -1 when none.
    int log_line(const std::string& prefix, int from = 0) const
    {
        for (size_t i = size_t(from); i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }
    // The lines appear in this order, others may come between.
    ::testing::AssertionResult printed_in_order(const std::vector<std::string>& lines) const
    {
        int at = 0;
        for (const std::string& l : lines) {
            int k = line_with(l, at);
            if (k < 0)
                return ::testing::AssertionFailure() << "not printed in order: '" << l << "'\n"
                                                     << last.out;
            at = k + 1;
        }
        return ::testing::AssertionSuccess();
    }
    // The mark colours of request 33 in the order given.
    std::vector<int> mark_colours() const
    {
        std::vector<int> colours;
        for (const std::string& l : log)
            if (l.rfind("33 ", 0) == 0)
                colours.push_back(std::stoi(l.substr(l.find("colour=") + 7)));
        return colours;
    }
};

// The host's record of picture id (attached workspace), nullptr when there is none.
inline host::HostPicture* picture(int16_t id) { return host::picture_find(id); }

inline int marked_vertices(int16_t id)
{
    host::HostPicture* pic = picture(id);
    int n = 0;
    for (int k = 0; pic && k < pic->n_vertices; ++k)
        n += host::picture_vertex(pic, k)->mark != 0;
    return n;
}

// The view of molecule n as its header says, -1 when there is no such molecule.
inline int view_of(int16_t n)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h)
        UTL_ERROR_CLEAR();
    return h ? h->view : -1;
}

// The view showing picture id, -1 when there is no such picture.
inline int picture_view(int16_t id)
{
    host::HostPicture* pic = picture(id);
    return pic ? pic->view : -1;
}

// The state bytes of requests 44/45 of a picture.
inline std::vector<uint8_t> state_of(int16_t id)
{
    host::HostPicture* pic = picture(id);
    if (!pic)
        return {};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&pic->placement);
    return std::vector<uint8_t>(p, p + host::kHostStateBytes);
}

// Every vertex of the molecule's picture is its atom's coordinate under the display rule.
inline ::testing::AssertionResult vertices_follow_atoms(int16_t mol)
{
    MolHeader* h = PC_MOL_FIND_HDR(mol);
    host::HostPicture* pic = h ? picture(h->picture) : nullptr;
    if (!pic || pic->n_vertices != h->n_atoms)
        return ::testing::AssertionFailure() << "no picture of as many vertices as atoms";
    for (int16_t k = 1; k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(mol, k);
        host::HostVertex* v = host::picture_vertex(pic, k - 1);
        if (v->x != pc_vertex_coord(a->x) || v->y != pc_vertex_coord(a->y) ||
            v->z != pc_vertex_coord(a->z))
            return ::testing::AssertionFailure() << "vertex of atom " << k << " is " << v->x << " "
                                                 << v->y << " " << v->z;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace fittest
