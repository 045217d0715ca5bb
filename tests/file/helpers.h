// Helpers of the reader and loader tests: the error trace as text, readers fed from
// memory, molecules read back as plain values, and a scoped change of directory.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"

namespace filetest {

using pctest::failure;
using pctest::trace;

// Runs a stream reader over text held in memory. Whether the read succeeds or fails,
// the host memory it leaves taken must be what its new molecule or table owns.
template <class Reader>
int16_t read_text(Reader reader, const std::string& text, const char* name)
{
    FILE* f = text.empty() ? fopen("/dev/null", "r")
                           : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(f, nullptr);
    if (!f)
        return 0;
    host::MemoryUse before = pctest::memory_besides_workspace_data();
    int16_t mol = reader(f, name);
    fclose(f);
    host::MemoryUse after = pctest::memory_besides_workspace_data();
    EXPECT_EQ(after.blocks, before.blocks) << "host memory blocks taken by the read of " << name;
    EXPECT_EQ(after.bytes, before.bytes) << "host memory bytes taken by the read of " << name;
    return mol;
}

struct Atom {
    std::string type;
    float x, y, z;
    int color;
};
struct Bond {
    int a1, a2;
    int type;
};
struct Molecule {
    std::string name;
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
};

// Molecule n of the workspace as plain values.
inline Molecule molecule(int16_t n)
{
    Molecule m;
    MolHeader* h = PC_MOL_FIND_HDR(n);
    EXPECT_NE(h, nullptr) << "molecule " << n;
    if (!h)
        return m;
    if (const char* name = far_array(h->name, 1))
        m.name = name;
    for (int16_t k = 1; k <= h->n_atoms; ++k) {
        AtomRecord* a = PC_FIND_ATOM(n, k);
        AtomTypeRecord* t = a ? find_atype(a->type) : nullptr;
        EXPECT_NE(t, nullptr);
        if (t)
            m.atoms.push_back({t->name, a->x, a->y, a->z, a->color});
    }
    for (int16_t k = 1; k <= h->n_bonds; ++k) {
        BondRecord* b = PC_FIND_BOND(n, k);
        EXPECT_NE(b, nullptr);
        if (b)
            m.bonds.push_back({b->atom1, b->atom2, b->type});
    }
    return m;
}

using pctest::exhaust_host_memory;

// Runs `read` with ever larger room in host memory until it stops failing for want of
// memory in a routine it calls; returns the trace of the first failure that the reader
// itself detected (empty when there was none).
template <class Read>
std::vector<std::string> first_own_memory_failure(Read read, const char* reader)
{
    for (int16_t hole = 64; hole < 8192; hole = int16_t(hole + 64)) {
        pctest::fresh_workspace();
        exhaust_host_memory(hole);
        if (read() != 0)
            break;
        std::vector<std::string> t = trace();
        if (UTL_ERROR_CODE() == kErrNoMemory && !t.empty() && t.front() == reader) {
            EXPECT_EQ(pc_comm->n_mols, 0) << "room for " << hole << " bytes";
            return t;
        }
    }
    return {};
}

// Works in another directory until the object goes.
struct InDir {
    std::string before;
    explicit InDir(const std::string& dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            before = buf;
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~InDir()
    {
        if (!before.empty() && chdir(before.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << before;
    }
};

}  // namespace filetest
