// The file-name prompt: the requests it issues on the message lines, what it makes of
// an answer, and when it asks again, takes the default, or gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

// A row is cleared by writing 51 blanks over it from column 5. The requests are compared as whole
// strings, so the number of blanks matters.
const std::string kBlankRow23 = "8 show_text col=5 row=23 \"" + std::string(51, ' ') + "\"";
const std::string kBlankRow9 = "8 show_text col=5 row=9 \"" + std::string(51, ' ') + "\"";
const char* const kNoFile = "8 show_text col=5 row=16 \"FILE DOES NOT EXIST, TRY AGAIN\"";
const char* const kBadName =
    "8 show_text col=5 row=16 \"*INVALID FILENAME*  MAXIMUM LENGTH IS 8 CHARACTERS\"";

// Runs the prompt in a folder holding a few files, answers from the events.
class Prompt : public ::testing::Test {
protected:
    // As a member, the folder outlives TearDown, so the process has already moved back out when it
    // is destroyed.
    pctest::TempDir dir;
    std::string before;
    void SetUp() override
    {
        // These are the files the prompt can find. NAME.MOL is the name that the answers NAME and
        // NAME.XY become once the extension is applied.
        for (const char* f : {"UNIT7", "ACETONE.O85", "MY_FILE.O85", "NAME.MOL"})
            pctest::write_file(dir.file(f), "x\n");
        char buf[4096];
        // If the working directory can't be read, before stays empty and TearDown has nowhere to
        // return to.
        if (getcwd(buf, sizeof buf)) {
            before = buf;
        }
        // The answers are bare file names, so the existence checks depend on the working
        // directory.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override
    {
        if (!before.empty()) {
            EXPECT_EQ(chdir(before.c_str()), 0);
        }
    }

    struct Answer {
        int16_t result = 0;
        // Starts at -1, which is neither of the expected outcomes: 1 for a name given, 0 for none.
        // A prompt that never sets the flag is thereby noticed.
        int16_t flag = -1;
        std::string name;
        std::vector<std::string> log;  // requests 8, 37 and 70 only
    };
    // Each call starts a fresh workspace with its own events, so several exchanges can run in one
    // test without answers left over from the one before.
    Answer ask(const std::string& events, const char* ext, const char* dflt, int16_t mode)
    {
        pctest::fresh_workspace(events);
        // Taken after the workspace is set up, so that requests logged before the prompt starts
        // are left out.
        size_t from = host::log_lines().size();
        Answer a;
        char out[kAnswerBytes];
        // The filler shows a missing terminator: the name would then run on into the # characters,
        // and strnlen still stops at the end of the buffer.
        memset(out, '#', sizeof out);
        a.result = prompt_for_file(out, ext, "Enter file", dflt, mode, &a.flag);
        if (a.flag == 1)
            a.name = std::string(out, strnlen(out, sizeof out));
        const auto& lines = host::log_lines();
        // rfind with position 0 matches only at the start of the line. The blank after each number
        // keeps "8 " from matching a longer number such as 80.
        for (size_t k = from; k < lines.size(); k++)
            if (lines[k].rfind("8 ", 0) == 0 || lines[k].rfind("37 ", 0) == 0 ||
                lines[k].rfind("70 ", 0) == 0)
                a.log.push_back(lines[k]);
        return a;
    }
};

// The exact requests of one exchange: clear all, clear row 23, the prompt, the answer;
// an empty answer takes the default and clears row 9; a missing file asks again.
TEST_F(Prompt, RequestOrder)
{
    // The bare "type" event is an empty answer. The default UNIT7 exists in the folder, so mode 1
    // accepts it without asking again.
    Answer a = ask("type\n", nullptr, "UNIT7", 1);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.name, "UNIT7");
    EXPECT_EQ(a.log, (std::vector<std::string>{
                         "37 msg_clear_all", kBlankRow23,
                         "8 show_text col=5 row=23 \"Enter file (^Z to exit) <UNIT7> : \"",
                         "70 read_line max=40 -> 0 \"\"", kBlankRow9}));

    // Cancelling is not an error: read_line gives -1 and the result is still 1, but the flag is 0
    // and no name is taken. Row 23 is blanked again before the second prompt.
    a = ask("type NOSUCH\ncancel\n", nullptr, nullptr, 1);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.flag, 0);
    const std::string prompt = "8 show_text col=5 row=23 \"Enter file (^Z to exit) : \"";
    EXPECT_EQ(a.log, (std::vector<std::string>{
                         "37 msg_clear_all", kBlankRow23, prompt,
                         "70 read_line max=40 -> 6 \"NOSUCH\"", kNoFile, kBlankRow23, prompt,
                         "70 read_line max=40 -> -1", "37 msg_clear_all"}));
}

// What the prompt makes of an answer, with and without an extension, in both modes.
TEST_F(Prompt, Answers)
{
    struct Row {
        const char* reason;
        std::string events;
        const char* ext;
        int16_t mode;
        int16_t flag;
        const char* name;      // when flag is 1
        bool asked_again;      // the invalid-name message was shown
        bool exists_question;  // the overwrite question was shown
    };
    // Exactly the 40 characters that read_line allows. No such file exists, so mode 1 asks again
    // and the cancel ends the exchange, without the invalid-name message.
    const std::string forty(40, 'A');
    // Rows whose first answer is refused carry a cancel event to end the second prompt. The length
    // limits appear only in rows with an extension: NAMENAMEN has nine characters against a
    // maximum of eight. In mode 0 the overwrite answer needs a capital Y, which need not come
    // first: "yes Y" is accepted, "y" is not.
    const Row rows[] = {
        {"blanks become underscores", "type MY FILE.O85\n", nullptr, 1, 1, "MY_FILE.O85", false, false},
        {"without extension the answer stands", "type acetone.o85\n", nullptr, 1, 1, "acetone.o85",
         false, false},
        {"an extension is put on the base name", "type NAME\n", ".MOL", 1, 1, "NAME.MOL", false, false},
        {"the answer's own extension is replaced", "type NAME.XY\n", "MOL", 1, 1, "NAME.MOL", false,
         false},
        {"a base of nine characters is refused", "type NAMENAMEN\ncancel\n", ".MOL", 1, 0, "", true,
         false},
        {"an empty base is refused", "type .MOL\ncancel\n", ".MOL", 1, 0, "", true, false},
        {"an extension of four characters is refused", "type NAME.MOLX\ncancel\n", ".MOL", 1, 0,
         "", true, false},
        {"a forty-character answer fits", "type " + forty + "\ncancel\n", nullptr, 1, 0, "", false,
         false},
        {"mode 0, a new file", "type NEW.O85\n", nullptr, 0, 1, "NEW.O85", false, false},
        {"mode 0, existing file, Y", "type ACETONE.O85\ntype yes Y\n", nullptr, 0, 1,
         "ACETONE.O85", false, true},
        {"mode 0, existing file, lower-case y", "type ACETONE.O85\ntype y\n", nullptr, 0, 0, "",
         false, true},
        {"mode 0, existing file, cancelled", "type ACETONE.O85\ncancel\n", nullptr, 0, 0, "", false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Answer a = ask(row.events, row.ext, nullptr, row.mode);
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.flag, row.flag);
        if (row.flag == 1) {
            EXPECT_EQ(a.name, row.name);
        }
        // The count must be exactly 1, so a message repeated after the cancel would fail as well
        // as one that is absent.
        EXPECT_EQ(std::count(a.log.begin(), a.log.end(), kBadName), row.asked_again ? 1 : 0);
        std::string question = "8 show_text col=5 row=16 \"ACETONE.O85 ALREADY EXISTS, PROCEED? (Y/N) > \"";
        EXPECT_EQ(std::count(a.log.begin(), a.log.end(), question), row.exists_question ? 1 : 0);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

}  // namespace
