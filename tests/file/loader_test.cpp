// The loaders' menu loop with a reader of the caller's choosing: the reader named by the
// caller reads the picked file in the molecules directory, the start directory is back
// afterwards, and a failure of the reader ends the loop with the whole traceback.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/mol/mol.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

namespace {

struct Call {
    std::string name;
    std::string dir;
};
std::vector<Call> g_calls;

std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// A reader that reads nothing: it notes where it was asked for what, then fails as a
// reader does.
int16_t failing_reader(const char* name)
{
    g_calls.push_back({name, cwd()});
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, "TEST_READER");
    return 0;
}

struct Loader : ::testing::Test {
    pctest::TempDir start, mols;
    void SetUp() override { g_calls.clear(); }
    void enter(const std::string& events)
    {
        pctest::fresh_workspace(events);
        pctest::write_file(mols.file("ONE.KOR"), "");
        pctest::write_file(mols.file("TWO.KOR"), "");
        pctest::write_file(mols.file("SKIP.MOL"), "");
        ASSERT_EQ(chdir(start.path.c_str()), 0);
        int16_t err = 0;
        ASSERT_EQ(pc_mol_dir_setup(&err), MolDirSetup::kReady);
        snprintf(mol_path, sizeof mol_path, "C:%s", mols.path.c_str());
        for (char* p = mol_path; *p; ++p)
            if (*p == '/')
                *p = '\\';
    }
};

TEST_F(Loader, TheCallersReaderReadsThePickedFileInTheMoleculesDirectory)
{
    std::string here = cwd();
    enter("item TWO\n");
    EXPECT_EQ(PC_GET(kKindKor, failing_reader), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].name, "TWO.KOR");
    char real[4096];
    ASSERT_NE(realpath(mols.path.c_str(), real), nullptr);
    EXPECT_EQ(g_calls[0].dir, real);
    char start_real[4096];
    ASSERT_NE(realpath(start.path.c_str(), start_real), nullptr);
    EXPECT_EQ(cwd(), start_real) << "back in the start directory after the reader";
    EXPECT_EQ(pctest::trace(), (std::vector<std::string>{"TEST_READER", "GET_MOL", "PC_GET"}));
    EXPECT_EQ(pc_comm->n_mols, 0);
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST_F(Loader, LeavingTheMenuReadsNothing)
{
    std::string here = cwd();
    enter("quit\n");
    EXPECT_EQ(PC_GET(kKindKor, failing_reader), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(UTL_ERROR_PENDING());
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST(LoaderKinds, EachKindHasItsExtensionAndAnyOtherCountsAsMol)
{
    EXPECT_STREQ(pc_file_kind_ext(kKindMol), ".MOL");
    EXPECT_STREQ(pc_file_kind_ext(kKindKor), ".KOR");
    EXPECT_STREQ(pc_file_kind_ext(kKindFrg), ".FRG");
    EXPECT_STREQ(pc_file_kind_ext(0), ".MOL");
    EXPECT_STREQ(pc_file_kind_ext(4), ".MOL");
}

}  // namespace
