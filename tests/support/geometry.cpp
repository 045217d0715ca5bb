// Places the default geometry table in a test workspace, as pchost init does.
#include <unistd.h>

#include <gtest/gtest.h>

#include "pclib/gtab/gtab.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"

namespace pctest {

extern std::vector<std::string> g_geom_symbols;

void load_geometry()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(data_dir().c_str()), 0);
    int16_t ok = PC_GTAB_READ();
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(ok, 1) << "PC_GTAB_READ of data/GEOMDEF.TAB";
    std::vector<const char*> symbols;
    for (const std::string& s : g_geom_symbols)
        symbols.push_back(s.c_str());
    ASSERT_EQ(pc_gtab_assign_atom_types(symbols.data(), int16_t(symbols.size())), 1);
}

}  // namespace pctest
