// getkor end to end: KORIX files loaded through the shared menu loop, the completion of a
// bondless molecule, a failed read, and getkor's own bad-path message.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/getmol/session.h"

using looptest::names;
using looptest::Session;

namespace {

// Both examples share the base name NMA, so a menu that also listed the .MOL file would show NMA
// twice. The single entry and the printed NMA.KOR together show which file was loaded.
TEST(Getkor, LoadsKorixFilesWithMappedTypes)
{
    Session s;
    s.add_example("NMA.KOR");
    s.add_example("NMA.MOL");  // not listed by getkor
    s.run("getkor", "item 1\nquit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.menu(), std::vector<std::string>{"NMA"});
    EXPECT_TRUE(s.printed("Reading molecule : NMA.KOR")) << s.last.out;
    auto mols = s.molecules();
    ASSERT_EQ(mols.size(), 1u);
    EXPECT_EQ(mols[0].atoms.size(), 12u);
    EXPECT_EQ(mols[0].atoms[3].type, "NAM");
    EXPECT_EQ(mols[0].bonds[2].type, kBondAmide);
}

TEST(Getkor, BondlessFileIsCompletedAndABadFileKeepsTheEarlierMolecule)
{
    Session s;
    // LONE has one atom and a bond count of 0, so the completion adds four "~" atoms: 1 + 4 = 5,
    // with index 4 the last of them.
    s.add_file("LONE.KOR", "   1\n   1   1   0.0000   0.0000   0.0000\n   0\n");
    s.add_file("BAD.KOR", "   1\n   1  99   0.0000   0.0000   0.0000\n   0\n");
    std::string lone = s.item_of("LONE", "getkor"), bad = s.item_of("BAD", "getkor");
    s.run("getkor", lone + bad + "quit\n");
    // line_with gives -1 for text that was not printed, so >= 0 means found.
    EXPECT_GE(s.line_with("PC-GENERIC-F-NOT_KOR_ATYPE"), 0) << s.last.out;
    EXPECT_GE(s.line_with("kor_to_quor_atype : ATYPE = (99)"), 0) << s.last.out;
    EXPECT_GE(s.line_with("PC-EFILE-F-FILE_NOT_FOUND"), 0) << s.last.out;
    auto mols = s.molecules();
    ASSERT_EQ(names(mols), std::vector<std::string>{"LONE"});
    EXPECT_EQ(mols[0].atoms.size(), 5u);
    EXPECT_EQ(mols[0].atoms[4].type, "~");
}

TEST(Getkor, BadMoleculesDirectoryShowsItsOwnMessage)
{
    Session s;
    std::string gone = s.tmp.path + "/gone";
    std::filesystem::create_directory(gone);
    // The folder exists while set runs and is removed before getkor starts, so the bad path is met
    // by getkor and not by set.
    ASSERT_EQ(s.pchost({"set", "moldir=" + gone}).status, 0);
    std::filesystem::remove(gone);
    s.run("getkor", "quit\n");
    EXPECT_GE(s.line_with("** ERROR ** Path to molecules is bad"), 0) << s.last.out;
    EXPECT_GE(s.line_with("Use CONFIGURE SYSTEM to change"), 0) << s.last.out;
    // Even an empty menu logs one "11 " request, so 0 means that none was opened.
    EXPECT_EQ(s.count("11 "), 0) << "no menu";
    EXPECT_TRUE(s.molecules().empty());
}

}  // namespace
