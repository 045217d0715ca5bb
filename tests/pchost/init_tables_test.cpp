// pchost init's copies of the tables: a copy that fails (a file too large for the limit
// here, as a full disk would) names the real error and leaves no table cut short, and a
// second init replaces a table that is the default cut short but keeps an edited one.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"

using pctest::contains;
using pctest::RunResult;

namespace {

TEST(PchostInitTables, AFailedCopyLeavesNoCutTableAndASecondInitMendsIt)
{
    pctest::TempDir tmp;
    const std::string dir = tmp.file("sub"), pchost = pctest::bin_dir() + "/pchost";
    const std::string angles = pctest::read_file(pctest::data_dir() + "/MINANG.TAB");
    ASSERT_GT(angles.size(), 40000u);
    // Files over 32 KB cannot be written: the copy of MINANG.TAB fails halfway.
    RunResult r = pctest::run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 32; exec " + pchost +
                                                    " init sub"},
                              tmp.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot copy MINANG.TAB to " + dir + ": File too large"))
        << r.err;
    EXPECT_FALSE(pctest::file_exists(dir + "/MINANG.TAB"));
    EXPECT_FALSE(pctest::file_exists(dir + "/WORKSPACE.PCW"));

    // As a copy cut short by a tool that wrote in place would have left it, beside a
    // table the user edited and one that is the default.
    pctest::write_file(dir + "/MINANG.TAB", angles.substr(0, 20000));
    const std::string bonds = pctest::read_file(pctest::data_dir() + "/MINBND.TAB");
    pctest::write_file(dir + "/MINBND.TAB", bonds + "* * 1.5 700\n");
    pctest::copy_file(pctest::data_dir() + "/MINOOP.TAB", dir + "/MINOOP.TAB");
    r = pctest::run({"pchost", "init", "sub"}, tmp.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pctest::read_file(dir + "/MINANG.TAB"), angles);
    EXPECT_TRUE(contains(r.out, "MINANG.TAB (replaced: it was the default cut short)")) << r.out;
    EXPECT_EQ(pctest::read_file(dir + "/MINBND.TAB"), bonds + "* * 1.5 700\n");
    EXPECT_TRUE(contains(r.out, "MINBND.TAB (kept: it differs from the default, as edited here)"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "MINOOP.TAB (kept: the default)")) << r.out;
    EXPECT_TRUE(contains(r.out, "MINTOR.TAB,")) << r.out;  // copied: it was missing
}

}  // namespace
