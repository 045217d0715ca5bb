// Small helpers of the workspace tests: the error trace as text, molecules built with the
// library, and the codes of the host requests in the log.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"
#include "platform/host/host.h"

namespace moltest {

using pctest::failure;
using pctest::trace;

// A new molecule with `n` atoms of type `type` at (k, 0, 0) and bonds k-(k+1) of type 1.
inline int16_t chain_molecule(int n, int16_t type = 1, bool bonds = true)
{
    int16_t m = PC_MOL_CREATE();
    EXPECT_NE(m, 0);
    for (int k = 1; k <= n; ++k) {
        float xyz[3] = {float(k), 0.0f, 0.0f};
        EXPECT_EQ(PC_APPEND_ATOM(m, type, xyz), k);
    }
    for (int k = 1; bonds && k < n; ++k)
        EXPECT_EQ(PC_APPEND_BOND(m, kBondSingle, int16_t(k), int16_t(k + 1)), k);
    return m;
}

// The request code of each log line from line `from` on.
inline std::vector<int> codes(size_t from = 0)
{
    std::vector<int> out;
    const std::vector<std::string>& lines = host::log_lines();
    for (size_t i = from; i < lines.size(); ++i)
        out.push_back(std::atoi(lines[i].c_str()));
    return out;
}

// The log lines of request `code` from line `from` on.
inline std::vector<std::string> requests(int code, size_t from = 0)
{
    std::vector<std::string> out;
    const std::vector<std::string>& lines = host::log_lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (std::atoi(lines[i].c_str()) == code)
            out.push_back(lines[i]);
    return out;
}

// The host's picture record of a picture number, nullptr when there is none.
inline PicRecord* picture(int16_t number)
{
    return far_ptr(host_picture_record(number));
}

// Vertex k (from 0) of a picture record.
inline PicVertex* vertex(PicRecord* rec, int k)
{
    VertexBlock* b = far_ptr(rec->vertices);
    for (int i = 0; b && i < k / kVerticesPerBlock; ++i)
        b = far_ptr(b->next);
    return b ? &b->v[k % kVerticesPerBlock] : nullptr;
}

}  // namespace moltest
