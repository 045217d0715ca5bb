// The molecules directory: current path, changing and testing paths, the directory
// search (8.3 names, upper case, 90 at most) and the file menu.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "pclib/file/file.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "tests/file/helpers.h"
#include "tests/support/support.h"

using filetest::failure;

namespace {

std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string real(const std::string& path)
{
    char buf[4096];
    return realpath(path.c_str(), buf) ? buf : path;
}

bool printed(const std::string& line)
{
    const auto& t = host::transcript();
    return std::find(t.begin(), t.end(), line) != t.end();
}

std::set<std::string> listed(char (*table)[kFileNameBytes], int n)
{
    std::set<std::string> names;
    for (int k = 0; k < n; ++k)
        names.insert(table[k]);
    return names;
}

struct Directory : ::testing::Test {
    pctest::TempDir dir;
    std::string home = real(dir.path);
    char table[kFileTableSize][kFileNameBytes];
    void SetUp() override
    {
        pctest::fresh_workspace();
        memset(table, 'Z', sizeof table);
    }
};

TEST_F(Directory, SearchListsMatchingEightThreeNamesInUpperCase)
{
    for (const char* name : {"a.mol", "Benzene.MOL", "toolongname.mol", "B.KOR", "NOEXT", "C.MOLX"})
        pctest::write_file(dir.file(name), "0\n");
    filetest::InDir in(home);
    int16_t n = FIND_FILE_EXT(".MOL", table, kFileTableSize);
    EXPECT_EQ(listed(table, n), (std::set<std::string>{"A.MOL", "BENZENE.MOL"}));
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    // A 12-character argument is a whole name with wildcards.
    n = FIND_FILE_EXT("????????.KOR", table, kFileTableSize);
    EXPECT_EQ(listed(table, n), (std::set<std::string>{"B.KOR"}));
}

TEST_F(Directory, SearchStopsAtTheMaximum)
{
    for (int k = 0; k < 95; ++k)
        pctest::write_file(dir.file("F" + std::to_string(k) + ".MOL"), "0\n");
    filetest::InDir in(home);
    EXPECT_EQ(FIND_FILE_EXT(".MOL", table, kFileTableSize), kFileTableSize);
    EXPECT_EQ(listed(table, kFileTableSize).size(), size_t(kFileTableSize));

    memset(table, 'Z', sizeof table);
    EXPECT_EQ(FIND_FILE_EXT(".MOL", table, 3), 3);
    EXPECT_EQ(table[3][0], 'Z') << "entry past the maximum written";
    EXPECT_EQ(find_files("????????.MOL", table, 0), 0);
}

TEST_F(Directory, ExtensionArgumentLimits)
{
    filetest::InDir in(home);
    EXPECT_EQ(FIND_FILE_EXT("", table, kFileTableSize), 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    EXPECT_EQ(FIND_FILE_EXT("ABCDEFGHI.MOL", table, kFileTableSize), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacEfile, kSevFatal, kErrFileNotFound}));
    EXPECT_EQ(filetest::trace(), std::vector<std::string>{"FIND_FILE_EXT"});
}

TEST_F(Directory, CurrentPathSetPathAndTestPath)
{
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0700), 0);
    filetest::InDir in(home);
    char path[kPathBytes];
    ASSERT_EQ(get_cur_path(path), 0);
    EXPECT_EQ(std::string(path), dos::to_dos(home));

    // A path without a drive letter changes the directory of the current drive.
    EXPECT_EQ(set_path("SUB"), 0);
    EXPECT_EQ(cwd(), home + "/SUB");
    EXPECT_EQ(set_path(path), 0);
    EXPECT_EQ(cwd(), home);

    // A drive outside A to L (the letters the host maps) is refused at once, without a
    // message; an unmapped letter inside the range is the DOS error.
    size_t shown = host::transcript().size();
    EXPECT_EQ(set_path("Q:\\"), -1);
    EXPECT_EQ(set_path("m:\\"), -1);
    EXPECT_EQ(host::transcript().size(), shown);
    EXPECT_GT(set_path("L:\\"), 0);
    EXPECT_GT(set_path("k:\\"), 0);

    std::string missing = std::string(path) + "\\NOSUCH";
    EXPECT_NE(set_path(missing.c_str()), 0);
    EXPECT_TRUE(printed("*** ERROR SETTING PATH ***"));
    EXPECT_EQ(cwd(), home);

    // test_path tries the path and always comes back.
    std::string sub = std::string(path) + "\\SUB";
    EXPECT_EQ(test_path(sub.c_str()), 0);
    EXPECT_EQ(cwd(), home);
    EXPECT_NE(test_path(missing.c_str()), 0);
    EXPECT_EQ(cwd(), home);
}

// A directory entered during the run that is too deep for the buffers (a program that
// starts in one starts on a drive letter of its own: see the dos tests).
TEST_F(Directory, CurrentDirectoryTooLongForThePathBufferIsAnError)
{
    char start[kPathBytes];
    {
        filetest::InDir at_home(home);
        ASSERT_EQ(get_cur_path(start), 0);
    }
    std::string deep = home;
    while (deep.size() < 80) {
        deep += "/LONGNAME";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    filetest::InDir in(deep);
    char buf[kPathBytes + 8];
    memset(buf, '#', sizeof buf);
    EXPECT_NE(get_cur_path(buf), 0);
    EXPECT_LT(strnlen(buf, kPathBytes), size_t(kPathBytes));
    EXPECT_EQ(std::string(buf + kPathBytes, 8), std::string(8, '#'));
}

TEST_F(Directory, FileMenuListsBaseNamesAndReturnsToTheStartDirectory)
{
    pctest::TempDir start;
    pctest::write_file(dir.file("A.MOL"), "0\n");
    pctest::write_file(dir.file("BENZENE.MOL"), "0\n");
    filetest::InDir in(real(start.path));
    ASSERT_EQ(get_cur_path(saved_path), 0);
    snprintf(mol_path, sizeof mol_path, "%s", dos::to_dos(home).c_str());

    size_t from = host::log_lines().size();
    int16_t count = -1;
    int16_t menu = bld_file_menu(".MOL", &count, 90);
    ASSERT_NE(menu, 0) << ::testing::PrintToString(filetest::trace());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cwd(), real(start.path));
    std::set<std::string> items;
    for (size_t i = from; i < host::log_lines().size(); ++i) {
        const std::string& line = host::log_lines()[i];
        if (line.rfind("12 ", 0) == 0) {
            EXPECT_NE(line.find("\"MOLS.HLP\""), std::string::npos) << line;
            items.insert(line.substr(line.find('"') + 1,
                                     line.find('"', line.find('"') + 1) - line.find('"') - 1));
        }
    }
    EXPECT_EQ(items, (std::set<std::string>{"A", "BENZENE"}));

    // An empty directory gives an empty menu, not a failure.
    snprintf(mol_path, sizeof mol_path, "%s", saved_path);
    EXPECT_NE(bld_file_menu(".MOL", &count, 90), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

}  // namespace
