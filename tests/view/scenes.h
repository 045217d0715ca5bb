// Small molecules of the drawing tests, built with the library and shown by its display
// routine, so the host's records are exactly what a program leaves; and where their atoms
// must appear once placed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/host/host.h"
#include "platform/host/layout.h"
#include "platform/view/view.h"
#include "tests/support/support.h"

namespace viewtest {

struct AtomSpec {
    const char* type;
    float x, y, z;
};
struct BondSpec {
    int16_t type, a, b;
};

// FORMALD: C2=O2 double bond along x and two hydrogens, flat in the xy plane.
inline const std::vector<AtomSpec> kFormaldehyde = {
    {"C2", 0.0f, 0.0f, 0.0f}, {"O2", 1.21f, 0.0f, 0.0f},
    {"H", -0.55f, 0.94f, 0.0f}, {"H", -0.55f, -0.94f, 0.0f}};
inline const std::vector<BondSpec> kFormaldehydeBonds = {
    {kBondDouble, 1, 2}, {kBondSingle, 1, 3}, {kBondSingle, 1, 4}};

// A molecule shown in `view` (1 main, 2 auxiliary) by PC_MOL_DSP; returns its number.
inline int16_t shown_molecule(const char* name, const std::vector<AtomSpec>& atoms,
                              const std::vector<BondSpec>& bonds, int view = 1)
{
    int16_t m = PC_MOL_CREATE();
    EXPECT_NE(m, 0);
    for (const AtomSpec& a : atoms) {
        float xyz[3] = {a.x, a.y, a.z};
        EXPECT_GT(PC_APPEND_ATOM(m, PC_ATYPE_ID(a.type), xyz), 0) << a.type;
    }
    for (const BondSpec& b : bonds)
        EXPECT_GT(PC_APPEND_BOND(m, b.type, b.a, b.b), 0);
    PC_MOL_FIND_HDR(m)->name = far_of(UTL_STR_SAVE(name));
    if (view == 2)
        host_view_aux();
    else
        host_view_main();
    EXPECT_EQ(PC_MOL_DSP(m, 1), 1);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    host_view_main();
    return m;
}

// The host's record of a molecule's picture, writable (to damage it or place it).
inline host::HostPicture* record_of(int16_t mol)
{
    uint32_t off = host_picture_find(PC_MOL_FIND_HDR(mol)->picture);
    return static_cast<host::HostPicture*>(host::resolve(off, sizeof(host::HostPicture)));
}

// The colour number of an atom type.
inline int type_colour(const char* type) { return find_atype(PC_ATYPE_ID(type))->color; }

// Where an atom lies once placed by rotation r (row-major), shift (vertex units) and
// scale, from its coordinate as the display stored it (x 400, truncated).
inline std::array<double, 3> placed(const AtomSpec& a, const float r[9], const float shift[3],
                                    float scale)
{
    double v[3] = {double(int16_t(a.x * 400.0)), double(int16_t(a.y * 400.0)),
                   double(int16_t(a.z * 400.0))};
    std::array<double, 3> out;
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = (r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2] + shift[i]) *
                         scale / 400.0;
    return out;
}

inline const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const float kNoShift[3] = {0, 0, 0};

}  // namespace viewtest
