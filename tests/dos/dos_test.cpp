// DOS services on the POSIX file system: paths and their 64-byte limit, drive letters,
// case-insensitive directory changes and opens, and the directory search with its 8.3
// filter, "?" patterns, directory order and names that differ only in case.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// Gives the process's folder as getcwd reports it, with symbolic links resolved, or "" when getcwd
// fails.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// The DOS directory form of a POSIX path: without "/" at the start, "\" separators.
std::string dos_dir(const std::string& posix)
{
    // Dropping the first character needs an absolute path: "/tmp/x" becomes "tmp\x", and "/"
    // becomes "", which is how the root is reported.
    std::string d = posix.substr(1);
    for (char& c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// Each test works in a fresh folder that is the current one, and leaves the process's
// folder and the drive mappings as it found them.
struct DosTest : ::testing::Test {
    pctest::TempDir tmp;
    std::string here;  // tmp.path with symbolic links resolved
    // Read while the fixture is constructed, before SetUp changes the folder, so TearDown has
    // somewhere to return to.
    std::string saved = cwd();

    void SetUp() override
    {
        ASSERT_EQ(chdir(tmp.path.c_str()), 0);
        // Read back after the chdir because the tests compare it with getcwd results, which would
        // differ from tmp.path if that held a symbolic link.
        here = cwd();
    }
    void TearDown() override
    {
        // Drive mappings and the current drive outlive a test, so both are put back. The chdir
        // comes last because selecting a drive can move the process's folder as well.
        dos::map_drive('D', "");
        dos::select_drive(2);
        ASSERT_EQ(chdir(saved.c_str()), 0);
    }
    void touch(const std::string& name, const std::string& text = "")
    {
        pctest::write_file(here + "/" + name, text);
    }
    void mkdir(const std::string& name) { fs::create_directories(here + "/" + name); }
    std::string current()
    {
        char buf[dos::kPathBytes];
        EXPECT_EQ(dos::current_directory(0, buf, sizeof buf), dos::kOk);
        return buf;
    }
    // Collects the names of one search in the order reported. The pattern goes to find_first only,
    // and find_next carries on from there. Any result but kOk ends the loop, so a failed search
    // looks like one without matches.
    std::vector<std::string> find(const char* pattern)
    {
        std::vector<std::string> names;
        char m[11];
        for (int r = dos::find_first(pattern, m); r == dos::kOk; r = dos::find_next(m))
            names.push_back(std::string(m, 11));
        return names;
    }
};

TEST_F(DosTest, CurrentDirectoryFollowsTheProcessAndNeverOverflows)
{
    // Drives count from 0 here and in select_drive (2 is C), but from 1 in current_directory (3 is
    // C), where 0 means the current drive.
    EXPECT_EQ(dos::current_drive(), 2);
    std::string want = dos_dir(here);
    // The limit also keeps the length of sub positive. With 15 characters in want, sub has 44, and
    // 15 + 1 separator + 44 gives 60.
    ASSERT_LT(want.size(), 40u) << "temporary folder too deep for this test";
    EXPECT_EQ(current(), want);

    // Fill the directory up to exactly 60 characters, what "C:\" leaves of 64 bytes.
    std::string sub = std::string(59 - want.size(), 'x');
    mkdir(sub);
    ASSERT_EQ(dos::change_directory(sub.c_str()), dos::kOk);
    char buf[dos::kPathBytes];
    std::memset(buf, '#', sizeof buf);
    // The first three bytes are left for "C:\", so 61 remain: 60 characters and the terminating
    // zero.
    ASSERT_EQ(dos::current_directory(3, buf + 3, sizeof buf - 3), dos::kOk);
    EXPECT_EQ(std::strlen(buf + 3), 60u);

    // "\y" makes the path 62 characters. The change of directory still succeeds; only reporting
    // the path fails.
    mkdir(sub + "/y");
    ASSERT_EQ(dos::change_directory("y"), dos::kOk);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(dos::current_directory(3, buf + 3, sizeof buf - 3), dos::kBufferTooSmall);
    for (char c : buf)
        EXPECT_EQ(c, '#') << "the buffer was written";
    EXPECT_EQ(dos::current_directory(0, buf, 0), dos::kBufferTooSmall);
}

TEST_F(DosTest, ChangeDirectory)
{
    mkdir("Sub/Inner");
    touch("plain.txt");
    std::string top = dos_dir(here);
    // The cases run in order and each starts in the folder the one before left, so they cannot be
    // reordered alone. A refused change repeats the previous folder in after.
    struct Case {
        std::string path;
        int result;
        std::string after;  // current directory afterwards
        const char* reason;
    } cases[] = {
        {"Sub", dos::kOk, top + "\\Sub", "relative"},
        {"Inner", dos::kOk, top + "\\Sub\\Inner", "relative to the new current directory"},
        {"..", dos::kOk, top + "\\Sub", "parent"},
        {".", dos::kOk, top + "\\Sub", "itself"},
        {"..\\SUB\\INNER", dos::kOk, top + "\\Sub\\Inner", "other case, found anyway"},
        {"\\" + top, dos::kOk, top, "absolute"},
        {"C:\\" + top + "\\sub", dos::kOk, top + "\\Sub", "with the drive"},
        {"/" + top + "/Sub/Inner/", dos::kOk, top + "\\Sub\\Inner", "slashes"},
        {"Nowhere", dos::kPathNotFound, top + "\\Sub\\Inner", "missing"},
        {"..\\..\\plain.txt", dos::kPathNotFound, top + "\\Sub\\Inner", "a file"},
        {"", dos::kPathNotFound, top + "\\Sub\\Inner", "empty"},
        {"Q:\\", dos::kInvalidDrive, top + "\\Sub\\Inner", "a letter beyond L"},
        {"E:\\", dos::kInvalidDrive, top + "\\Sub\\Inner", "an unmapped drive"},
        {"\\", dos::kOk, "", "the root"},
        {"..", dos::kPathNotFound, "", "nothing above the root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(dos::change_directory(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(current(), c.after);
        // The process's own folder is the current directory.
        EXPECT_EQ(cwd(), "/" + [&] {
            // after has no leading separator, so the "/" put before it restores the POSIX path,
            // and an empty after gives the root.
            std::string p = c.after;
            for (char& ch : p)
                if (ch == '\\')
                    ch = '/';
            return p;
        }());
    }
}

TEST_F(DosTest, MappedDrivesKeepTheirOwnDirectory)
{
    mkdir("disk/Mols");
    touch("disk/Mols/a.mol");
    // The mapped folder becomes the root of D, so "D:\Mols" is disk/Mols. The letter is accepted
    // in lower case.
    dos::map_drive('d', here + "/disk");
    std::string top = dos_dir(here);

    // Changing the directory of another drive leaves the current drive alone.
    EXPECT_EQ(dos::change_directory("D:\\MOLS"), dos::kOk);
    EXPECT_EQ(dos::current_drive(), 2);
    EXPECT_EQ(current(), top);
    char buf[dos::kPathBytes];
    // 4 is D in this numbering. The answer is relative to the drive's root and carries no letter.
    ASSERT_EQ(dos::current_directory(4, buf, sizeof buf), dos::kOk);
    EXPECT_STREQ(buf, "Mols");

    // Selecting D moves the process into the directory D was given while C was current.
    ASSERT_EQ(dos::select_drive(3), dos::kOk);
    EXPECT_EQ(cwd(), here + "/disk/Mols");
    EXPECT_EQ(dos::to_dos(here + "/disk/Mols"), "D:\\Mols");
    // The result has the case found on disk, not the case asked for.
    EXPECT_EQ(dos::to_posix("D:\\MOLS\\A.MOL"), here + "/disk/Mols/a.mol");
    EXPECT_EQ(dos::to_posix("A.MOL"), here + "/disk/Mols/a.mol");

    // 4 is E, which is not mapped, and 12 lies beyond L. Both refusals leave D current.
    EXPECT_EQ(dos::select_drive(4), dos::kInvalidDrive);
    EXPECT_EQ(dos::select_drive(12), dos::kInvalidDrive);
    EXPECT_EQ(dos::current_drive(), 3);
    ASSERT_EQ(dos::select_drive(2), dos::kOk);
    EXPECT_EQ(cwd(), here);
    EXPECT_EQ(dos::to_posix("Q:\\X"), "");
}

TEST_F(DosTest, DosFormOfPosixPaths)
{
    EXPECT_EQ(dos::to_dos(here), "C:\\" + dos_dir(here));
    EXPECT_EQ(dos::to_dos("/"), "C:\\");
    // "C:\" and 60 letters make 63 characters, which with the terminating zero fill 64 bytes. One
    // more letter gives an empty result, not a shortened path.
    std::string deep = "/" + std::string(60, 'a');
    EXPECT_EQ(dos::to_dos(deep).size(), 63u) << "63 characters fit";
    EXPECT_EQ(dos::to_dos(deep + "b"), "") << "64 do not";
}

TEST_F(DosTest, SearchReportsEightDotThreeNamesInUpperCaseSortedByName)
{
    const char* fitting[] = {"a.mol", "B.MOL", "long_nam.mol", "c.mo", "noext", "x-1_$.m"};
    // These break the filter by a nine-letter base, a second dot, a four-letter extension, a
    // blank, an empty extension, an empty base, bytes outside ASCII and a plus sign.
    const char* not_fitting[] = {"long_name.mol", "x.y.mol", "c.mole", "sp ace.mol",
                                 "e.", ".hidden", "caf\xc3\xa9.mol", "plus+.mol"};
    for (const char* n : fitting)
        touch(n);
    for (const char* n : not_fitting)
        touch(n);
    // A directory whose name fits 8.3 is absent from the expected list, so the search must pass it
    // over.
    mkdir("dir.mol");

    // What the search must give: the fitting names, sorted by name and extension, whatever
    // order the directory holds them in.
    std::vector<std::string> want(std::begin(fitting), std::end(fitting));
    // Builds the padded form the search reports: "c.mo" becomes "C", seven blanks, "MO" and one
    // blank. The base may have at most 8 characters and the extension 3, or the subtractions wrap
    // around.
    auto fcb = [](std::string n) {
        std::string base = n.substr(0, n.find('.'));
        std::string ext = n.find('.') == std::string::npos ? "" : n.substr(n.find('.') + 1);
        std::string out = base + std::string(8 - base.size(), ' ') + ext +
                          std::string(3 - ext.size(), ' ');
        for (char& c : out)
            c = char(toupper(c));
        return out;
    };
    std::vector<std::string> want_fcb;
    for (const std::string& n : want)
        want_fcb.push_back(fcb(n));
    // Sorted only after padding and upper-casing, since in the raw names "B.MOL" would come before
    // "a.mol".
    std::sort(want_fcb.begin(), want_fcb.end());
    EXPECT_EQ(find("???????????"), want_fcb);

    std::vector<std::string> mol;
    for (const std::string& n : want_fcb)
        if (n.substr(8) == "MOL")
            mol.push_back(n);
    EXPECT_EQ(find("????????MOL"), mol) << "? matches the blank padding too";
    EXPECT_EQ(find("A       MOL"), std::vector<std::string>{"A       MOL"});
    EXPECT_EQ(find("a       mol"), std::vector<std::string>{"A       MOL"});
    // The seven blanks are literal, so longer bases do not match, while "?" in the extension
    // accepts the blank after "MO".
    EXPECT_EQ(find("?       ???").size(), 3u) << "one-character names: A.MOL, B.MOL, C.MO";
    EXPECT_EQ(find("NOEXT      "), std::vector<std::string>{"NOEXT      "});
    EXPECT_TRUE(find("ZZZ     MOL").empty());
    char m[11];
    EXPECT_EQ(dos::find_next(m), dos::kNoMoreFiles) << "the search stays ended";
}

TEST_F(DosTest, NamesThatDifferOnlyInCaseAreReportedOnceAndOpenTheRightFile)
{
    // Needs a case-sensitive file system; elsewhere the second touch would overwrite the first
    // file.
    touch("Mixed.mol", "mixed");
    touch("MIXED.MOL", "upper");
    touch("lower.mol", "lower");
    EXPECT_EQ(find("MIXED   MOL"), std::vector<std::string>{"MIXED   MOL"});

    struct Case {
        const char* name;
        const char* content;  // nullptr: cannot open
        const char* reason;
    } cases[] = {
        {"MIXED.MOL", "upper", "exact case first"},
        {"Mixed.mol", "mixed", "exact case first, the other one"},
        {"LOWER.MOL", "lower", "found case-insensitively"},
        {"Lower.Mol", "lower", "any case"},
        {"MISSING.MOL", nullptr, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        FILE* f = dos::open_file(c.name, "r");
        if (!c.content) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        char buf[16] = {};
        // One byte is held back so that the zero from the initialiser still ends the text for the
        // comparison.
        EXPECT_GT(fread(buf, 1, sizeof buf - 1, f), 0u);
        fclose(f);
        EXPECT_STREQ(buf, c.content);
    }

    // Writing to a name found in another case writes that file, not a new one.
    FILE* w = dos::open_file("LOWER.MOL", "w");
    ASSERT_NE(w, nullptr);
    fputs("new", w);
    fclose(w);
    EXPECT_EQ(pctest::read_file(here + "/lower.mol"), "new");
    EXPECT_FALSE(pctest::file_exists(here + "/LOWER.MOL"));
}

TEST_F(DosTest, SearchAndOpenFollowTheCurrentDirectory)
{
    mkdir("mols");
    touch("mols/b.mol", "b");
    touch("top.mol");
    ASSERT_EQ(dos::change_directory("MOLS"), dos::kOk);
    EXPECT_EQ(find("????????MOL"), std::vector<std::string>{"B       MOL"});
    FILE* f = dos::open_file("B.MOL", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // fopen of a plain name lands in the same folder.
    f = fopen("b.mol", "r");
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
    // top.mol exists one level up, so this shows that an open does not fall back to the parent
    // folder.
    EXPECT_EQ(dos::open_file("TOP.MOL", "r"), nullptr);
}

}  // namespace
