// A fresh in-memory workspace for tests of the library, as pchost init makes one.
#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace pctest {

// Geometry symbols of the atom types of the last fresh workspace, in type order.
std::vector<std::string> g_geom_symbols;

void fresh_workspace(const std::string& events)
{
    host::keep_lines(kKeptLines);
    host::reset();
    utl_error_reset();
    std::string error;
    g_geom_symbols.clear();
    ASSERT_TRUE(host::workspace_new(data_dir() + "/ATOMTYPE.TAB", data_dir() + "/BONDTYPE.TAB",
                                    &g_geom_symbols, &error))
        << error;
    host::events_from_text(events);
    pc_comm = nullptr;
    ASSERT_EQ(PC_GET_COMM_PTR(&pc_comm), 1);
    ASSERT_NE(pc_comm, nullptr);
}

std::vector<std::string> trace()
{
    std::vector<std::string> names;
    const ErrorTrace* t = utl_error_state();
    for (int k = 0; k < t->count; ++k)
        names.push_back(t->names[k]);
    return names;
}

std::array<int16_t, 3> failure()
{
    int16_t lib, fac, sev, code;
    UTL_ERROR_GET(&lib, &fac, &sev, &code);
    return {fac, sev, code};
}

}  // namespace pctest
