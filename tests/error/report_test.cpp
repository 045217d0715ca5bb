// The error report as the host shows it: header, message and traceback lines of each
// frame, the modes, contexts, extra texts and their cuts, the report with a message, and
// the message line helpers with the requests they issue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

using Lines = std::vector<std::string>;

// The host's transcript and request log keep growing while tests run, so the fixture notes both
// sizes at the start, and shown() and logged() return what came after those marks. The transcript
// holds the text as lines and leaves blank ones out; the log holds each request with its column,
// row and newlines, so spacing can be checked only there.
class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The marks are taken after the new workspace is made, so that anything this step prints
        // or logs does not count as output of the test.
        pctest::fresh_workspace();
        printed_ = host::transcript().size();
        logged_ = host::log_lines().size();
    }
    // Lines printed by the host since the test began.
    Lines shown() const
    {
        const Lines& t = host::transcript();
        // The slice needs a transcript at least as long as the mark: a test that emptied the
        // host's transcript midway would make this range invalid.
        return Lines(t.begin() + long(printed_), t.end());
    }
    // Request log lines since the test began.
    Lines logged() const
    {
        const Lines& t = host::log_lines();
        return Lines(t.begin() + long(logged_), t.end());
    }
    size_t printed_ = 0, logged_ = 0;
};

// The 51 blanks that UTL_MSG_CLEAR writes over a single message line.
const std::string kBlanks(51, ' ');

// Records the two failures of a file read that also failed to release its buffer.
void two_failures()
{
    // The second UTL_ERROR_SET comes while the first failure is still pending, so it opens level 1
    // instead of replacing level 0. The order of the calls decides who owns a name: READ joins
    // OPEN in the first frame, CLEANUP joins RELEASE in the second.
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, "OPEN");
    UTL_ERROR_ADD_TRACE("READ");
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevWarning, kErrCantFree, "RELEASE");
    UTL_ERROR_ADD_TRACE("CLEANUP");
}

TEST_F(Report, EachRequestOfAOneFrameReport)
{
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, "PC_GET_COMM_PTR");
    UTL_ERROR_ADD_TRACE("MAIN");
    UTL_ERROR_REPORT();
    // Each text request is followed by a msg_done38. In these raw strings \n is a backslash and an
    // n, the way the log writes a newline. The header begins with a newline, and a lone one
    // separates message and traceback. "Traceback:" with its two blanks is 12 characters wide, so
    // later names are indented by 12 blanks.
    EXPECT_EQ(logged(), (Lines{
                            R"(8 show_text col=5 row=9 "\nPC-GENERIC-F-NO_COMMPTR\n")",
                            "38 msg_done38",
                            R"(8 show_text col=5 row=9 "UNABLE TO ACCESS APPLICATION AREA OF MEMORY\n")",
                            "38 msg_done38",
                            R"(8 show_text col=5 row=9 "\n")",
                            "38 msg_done38",
                            R"(8 show_text col=5 row=9 "Traceback:  PC_GET_COMM_PTR\n")",
                            "38 msg_done38",
                            R"(8 show_text col=5 row=9 "            MAIN\n")",
                            "38 msg_done38",
                        }));
    // A report also clears the trace, so a second report would not show the same failure again.
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    EXPECT_EQ(utl_error_state()->count, 0);
}

TEST_F(Report, ModesDecideWhatIsShown)
{
    // Mode 2 shows header, message and trace, mode 1 drops the trace, mode 0 prints nothing.
    // "Traceback:" stands before OPEN, the first name of the list that both frames share; RELEASE
    // opens its own frame but is third in that list, so it gets the indent alone.
    struct Case {
        int16_t mode;
        Lines lines;
    } cases[] = {
        {2,
         {"PC-EFILE-F-FILE_OPEN_ERROR", "ERROR OPENING FILE", "Traceback:  OPEN", "            READ",
          "PC-GENERIC-W-CANT_FREE", "UNABLE TO DEALLOCATE DYNAMIC MEMORY", "            RELEASE",
          "            CLEANUP"}},
        {1,
         {"PC-EFILE-F-FILE_OPEN_ERROR", "ERROR OPENING FILE", "PC-GENERIC-W-CANT_FREE",
          "UNABLE TO DEALLOCATE DYNAMIC MEMORY"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        size_t before = host::transcript().size();
        utl_error_reset();
        // The mode is set after the reset because a reset trace starts in mode 2.
        UTL_ERROR_SET_MODE(c.mode);
        two_failures();
        UTL_ERROR_REPORT();
        const Lines& t = host::transcript();
        EXPECT_EQ(Lines(t.begin() + long(before), t.end()), c.lines);
        // Every mode clears: level 0, nothing pending, no names.
        EXPECT_EQ(utl_error_state()->level, 0);
        EXPECT_EQ(utl_error_state()->count, 0);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

TEST_F(Report, NamesMessagesAndTexts)
{
    const std::string long_text(100, 'T'), long_name(50, 'R');
    // Names and messages are looked up separately: a code's name needs the code alone, its message
    // also needs the right library and facility, hence a named header with no message in the first
    // case. Unknown codes are shown in hexadecimal: 99 is 6 * 16 + 3, so "(Error 63)". Extra text
    // is joined to the message with no separator. Texts are cut from 100 to 80 characters, routine
    // names from 50 to 37.
    struct Case {
        const char* reason;
        int16_t library, facility, severity, code;
        const char* routine;
        const char* text;  // nullptr: none
        Lines lines;
    } cases[] = {
        {"code of facility 2 under facility 33 has no message", 1, kFacUtl, kSevFatal,
         kErrNoMolTable, "SET_CUR_MOL", nullptr,
         {"PC-UTL-F-NO_MOLTABLE", "<No Message Available>", "Traceback:  SET_CUR_MOL"}},
        {"unknown library, facility and code", 2, 7, kSevInfo, 99, "R", nullptr,
         {"(Library 2)-(Facility 7)-I-(Error 63)", "<No Message Available>", "Traceback:  R"}},
        {"extra text follows the message", 1, kFacGeneric, kSevFatal, kErrNoMolTable,
         "PC_FIND_MOLPTR", "PC_FIND_MOLPTR> NMOLS = 3   K = 4",
         {"PC-GENERIC-F-NO_MOLTABLE", "MOLECULE TABLE NOT FOUNDPC_FIND_MOLPTR> NMOLS = 3   K = 4",
          "Traceback:  PC_FIND_MOLPTR"}},
        {"long text and name are cut", 1, kFacUtl, kSevWarning, kErrColinear, long_name.c_str(),
         long_text.c_str(),
         {"PC-UTL-W-COLINEAR",
          "ATTEMPT TO COMPUTE A PLANE OR ANGLE BASED ON COLINEAR VECTORS." + long_text.substr(0, 80),
          "Traceback:  " + long_name.substr(0, 37)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        size_t before = host::transcript().size();
        utl_error_reset();
        UTL_ERROR_SET(c.library, c.facility, c.severity, c.code, c.routine);
        if (c.text)
            UTL_ERROR_SET_TEXT(c.text);
        UTL_ERROR_REPORT();
        const Lines& t = host::transcript();
        EXPECT_EQ(Lines(t.begin() + long(before), t.end()), c.lines);
    }
}

TEST_F(Report, MisuseOfAddTraceIsReported)
{
    // With nothing pending there is no frame for X to join, so the call records a warning of its
    // own, puts its own name first and then adds X.
    UTL_ERROR_ADD_TRACE("X");
    UTL_ERROR_REPORT();
    EXPECT_EQ(shown(), (Lines{"PC-GENERIC-W-MISHANDLED_ERROR",
                              "MISHANDLED ERROR CONDITION IN PROGRAM CODE",
                              "Traceback:  UTL_ERROR_ADD_TRACE", "            X"}));
}

TEST_F(Report, NothingRecordedShowsNothing)
{
    UTL_ERROR_REPORT();
    // The log is checked rather than the transcript, because a stray blank line would show up only
    // in the log.
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Report, InsideAContextOnlyTheContextIsShown)
{
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "OUTER");
    UTL_ERROR_PUSH();
    UTL_ERROR_SET(kLibPC, kFacGtab, kSevFatal, kErrNoGtypes, "INNER");
    UTL_ERROR_REPORT();
    // INNER has no "Traceback:" label because OUTER, hidden by the context, still holds the first
    // place in the list of names.
    EXPECT_EQ(shown(), (Lines{"PC-GTAB-F-NO_GTYPES", "GEOMETRY FILE NOT READ YET",
                              "            INNER"}));
    EXPECT_EQ(UTL_ERROR_PENDING(), 0) << "the context is clear";
    UTL_ERROR_POP();
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNoMemory) << "the outer failure is still pending";
    UTL_ERROR_REPORT();
    // shown() still contains the lines of the inner report, so just the last line is compared.
    EXPECT_EQ(shown().back(), "Traceback:  OUTER");
    EXPECT_EQ(utl_error_state()->count, 0);
}

TEST_F(Report, ReportWithMessage)
{
    struct Case {
        const char* reason;
        bool pending;
        const char* routine;
        Lines lines;
    } cases[] = {
        {"routine joins the trace", true, "FIT_MAIN",
         {"*** FIT FAILED ***", "PC-GENERIC-F-NULL_PTR", "ATTEMPT TO ACCESS NONEXISTENT MEMORY",
          "Traceback:  LSFIT", "            FIT_MAIN"}},
        {"no routine", true, nullptr,
         {"*** FIT FAILED ***", "PC-GENERIC-F-NULL_PTR", "ATTEMPT TO ACCESS NONEXISTENT MEMORY",
          "Traceback:  LSFIT"}},
        {"nothing pending, no routine: the text alone", false, nullptr, {"*** FIT FAILED ***"}},
        {"nothing pending, a routine: misuse", false, "FIT_MAIN",
         {"*** FIT FAILED ***", "PC-GENERIC-W-MISHANDLED_ERROR",
          "MISHANDLED ERROR CONDITION IN PROGRAM CODE", "Traceback:  UTL_ERROR_ADD_TRACE",
          "            FIT_MAIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        size_t before = host::transcript().size();
        size_t log_before = host::log_lines().size();
        utl_error_reset();
        if (c.pending)
            UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "LSFIT");
        // The text is printed before the error report. A routine name is added to the trace as
        // UTL_ERROR_ADD_TRACE would do it, which is why a name with nothing pending turns into a
        // misuse report, while a null name adds nothing.
        UTL_ERROR_REPORT_MSG("*** FIT FAILED ***", c.routine);
        const Lines& t = host::transcript();
        EXPECT_EQ(Lines(t.begin() + long(before), t.end()), c.lines);
        const Lines& l = host::log_lines();
        // The text and the newline after it, each with its msg_done38, make four entries even when
        // no error is shown. The check must stop the test here, since the lines below index into
        // the log.
        ASSERT_GE(l.size(), log_before + 4);
        EXPECT_EQ(l[log_before], R"(8 show_text col=5 row=9 "*** FIT FAILED ***")");
        EXPECT_EQ(l[log_before + 2], R"(8 show_text col=5 row=9 "\n")");
        // The last entry is a msg_done38, so the closing newline is the one before it.
        EXPECT_EQ(l[l.size() - 2], R"(8 show_text col=5 row=9 "\n")");
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

TEST(MessageLines, ShowAndClear)
{
    pctest::fresh_workspace();
    struct Case {
        int16_t k;
        std::string log;
    } cases[] = {
        {1, "8 show_text col=5 row=23 \"" + kBlanks + "\""},
        {2, "8 show_text col=5 row=16 \"" + kBlanks + "\""},
        {3, "8 show_text col=5 row=9 \"" + kBlanks + "\""},
        {4, "8 show_text col=5 row=2 \"" + kBlanks + "\""},
        {0, "37 msg_clear_all"},
        {5, "37 msg_clear_all"},
        {-1, "37 msg_clear_all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k = " << c.k);
        size_t before = host::log_lines().size();
        UTL_MSG_CLEAR(c.k);
        const Lines& l = host::log_lines();
        // Comparing the whole slice also shows that a clear issues a single request, with no
        // msg_done38 after it.
        EXPECT_EQ(Lines(l.begin() + long(before), l.end()), Lines{c.log});
    }
    size_t before = host::log_lines().size();
    UTL_MSG_SHOW("HELLO");
    const Lines& l = host::log_lines();
    // UTL_MSG_SHOW passes the text on as it is and adds no newline.
    EXPECT_EQ(Lines(l.begin() + long(before), l.end()),
              (Lines{R"(8 show_text col=5 row=9 "HELLO")", "38 msg_done38"}));
    EXPECT_EQ(host::transcript().back(), "HELLO");
}

}  // namespace
