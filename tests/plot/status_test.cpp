// Reading status files: a whole run, runs that ended each way, files cut off at every
// byte, and files that are not status files at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/view/view.h"
#include "tests/plot/fixture.h"
#include "tests/support/support.h"
#include "tests/view/tools.h"

namespace {

using namespace plottest;

TEST(StatusFile, ReadsEveryPartOfAWholeRun)
{
    // Three reports with energies 40, 22.5 and 16.7, some parts of which are changed below to
    // reach forms the plain run does not have.
    StatusRun run = falling_run(3);
    run.reports[2].gradient = 1.234e-5;  // %.2g with an exponent
    // The trailing blanks are written to the file as they are; the parser has to strip them.
    run.molecule = "FORMALD  ";
    view::Status st;
    std::string error;
    ASSERT_TRUE(view::status_parse(status_text(run), &st, &error)) << error;
    EXPECT_TRUE(st.problems.empty());
    EXPECT_EQ(st.date, "Thu Dec 24 10:12:01 2026");
    EXPECT_EQ(st.molecule, "FORMALD");
    EXPECT_EQ(st.n_atoms, 4);
    EXPECT_EQ(st.n_bonds, 3);
    ASSERT_EQ(st.reports.size(), 3u);
    EXPECT_EQ(st.reports[1].iteration, 2);
    // The first report has k = 0, so its energy is 5 + 35 = 40. Its bond term is 40 * 0.4 = 16 and
    // its Vdw term 40 * 0.2 - 1 = 7, which one decimal holds without loss.
    EXPECT_DOUBLE_EQ(st.reports[0].energy, 40.0);
    EXPECT_DOUBLE_EQ(st.reports[0].gradient, 2.5);
    // The text keeps two digits, so 1.234e-5 comes back as 1.2e-5.
    EXPECT_DOUBLE_EQ(st.reports[2].gradient, 1.2e-5);
    EXPECT_TRUE(st.reports[2].has_terms);
    EXPECT_DOUBLE_EQ(st.reports[0].terms[0], 16.0);
    EXPECT_DOUBLE_EQ(st.reports[0].terms[4], 7.0);
    EXPECT_EQ(st.end, view::RunEnd::kComplete);
    EXPECT_EQ(st.ended, "Thu Dec 24 10:12:04 2026");
    EXPECT_EQ(st.seconds, 3);
}

TEST(StatusFile, EachEndingAndLineEndsOfAnotherSystem)
{
    struct Row {
        Ending ending;
        int reports;
        bool crlf;
        view::RunEnd end;
        const char* reason;
    };
    // A complete run with no reports and a bare header with no end banner are both valid files:
    // they parse without problems and differ only in end and seconds.
    const Row rows[] = {
        {Ending::kComplete, 4, false, view::RunEnd::kComplete, "complete"},
        {Ending::kTerminated, 2, false, view::RunEnd::kTerminated, "stopped with a key"},
        {Ending::kComplete, 0, false, view::RunEnd::kComplete, "iteration limit 0: no report"},
        {Ending::kNone, 0, false, view::RunEnd::kNone, "header only (no force-field data)"},
        {Ending::kComplete, 3, true, view::RunEnd::kComplete, "CR-LF line ends"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        StatusRun run = falling_run(row.reports);
        run.ending = row.ending;
        std::string text = status_text(run), converted;
        // Each newline is replaced on its own, so the blank lines of the file get the CR as well.
        for (char c : text)
            converted += row.crlf && c == '\n' ? std::string("\r\n") : std::string(1, c);
        view::Status st;
        std::string error;
        ASSERT_TRUE(view::status_parse(converted, &st, &error)) << error;
        EXPECT_EQ(int(st.reports.size()), row.reports);
        EXPECT_EQ(st.end, row.end);
        // The text after << is evaluated only when the check fails, so problems[0] is not read
        // from an empty list.
        EXPECT_TRUE(st.problems.empty()) << st.problems[0];
        // status_text leaves out the length of the run together with the banner, and -1 is the
        // parser's value for a length it did not find. The 3 is the default of StatusRun.
        EXPECT_EQ(st.seconds, row.ending == Ending::kNone ? -1 : 3);
    }
}

TEST(StatusFile, FilesCutOffAtAnyByteReadAsFarAsTheyAreWhole)
{
    std::string full = status_text(falling_run(3));
    // The title ends 12 characters after MINIMIZATION begins: 9 + 12 = 21 bytes, counting the
    // newline in front. From that length on the file must be accepted, and any shorter one
    // refused.
    size_t title_end = full.find("MINIMIZATION") + 12;
    // The upper bound is included, so the last round reads the uncut file.
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE("cut after " + std::to_string(n) + " bytes");
        std::string text = full.substr(0, n);
        view::Status st;
        std::string error;
        bool ok = view::status_parse(text, &st, &error);
        EXPECT_EQ(ok, n >= title_end) << error;
        if (!ok)
            continue;
        EXPECT_LE(st.reports.size(), 3u);
        // A cut inside a line is named unless it fell on a line end.
        bool mid_line = n < full.size() && text.back() != '\n' && n != title_end;
        // Two ends without a newline are not cuts for mid_line: the uncut file, whose last line
        // has none, and a file that stops right after the title. A line that lacks nothing but its
        // newline does count as cut.
        std::string last_line = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(!st.problems.empty(), mid_line && !last_line.empty())
            << (st.problems.empty() ? "no problem" : st.problems[0]);
        // A report is taken only when its first line is whole.
        for (const view::Report& r : st.reports)
            EXPECT_TRUE(r.iteration >= 1 && r.iteration <= 3);
        // Drawing has to work for each accepted prefix, also for one that holds the title and
        // nothing more.
        EXPECT_EQ(viewtest::xml_problem(view::status_svg(st, "cut")), "");
    }
}

TEST(StatusFile, AFailedRunsBannerGivesItsReason)
{
    // This must stay the same text as the banner in status_text. If the two drift apart, find
    // gives npos and replace throws std::out_of_range.
    const std::string complete = "**********  Minimization Complete ************";
    struct Row {
        const char* banner;
        view::RunEnd end;
        const char* failure;
        const char* reason;
    };
    // The closing stars decide whether the line is a banner at all. Without them the run counts as
    // having no end, and the reason must stay empty even though the words are there.
    const Row rows[] = {
        {"****** Minimization Failed: Energy or Gradient Not Finite after Iteration 2 ******",
         view::RunEnd::kFailed, "Energy or Gradient Not Finite after Iteration 2", "with its reason"},
        {"****** Minimization Failed ******", view::RunEnd::kFailed, "", "without a reason"},
        {"****** Minimization Failed: no closing stars", view::RunEnd::kNone, "",
         "not closed: no banner"},
        {"****** Minimization Failed", view::RunEnd::kNone, "", "the opening alone: no banner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::string text = status_text(falling_run(2));
        text.replace(text.find(complete), complete.size(), row.banner);
        view::Status st;
        std::string error;
        ASSERT_TRUE(view::status_parse(text, &st, &error)) << error;
        EXPECT_EQ(st.end, row.end);
        EXPECT_EQ(st.failure, row.failure);
        // The length of the run is read from its own line, so it is found even when the banner is
        // not recognized.
        EXPECT_EQ(st.seconds, 3);
    }
}

TEST(StatusFile, CutsThatMatter)
{
    std::string full = status_text(falling_run(3));
    struct Row {
        // The file is cut right after the first place where this text occurs, so the text must be
        // unique up to that point.
        const char* cut_after;  // the text the file ends in
        int reports;
        bool last_has_terms;
        view::RunEnd end;
        const char* problem;
    };
    // The third energy is 5 + 35 / 3, printed as 16.7. Cut to 16 it still looks like a number, so
    // the report has to be dropped rather than taken with a wrong energy. A cut in the second line
    // of a report costs only its terms, and a banner with part of its stars is no end.
    const Row rows[] = {
        {"Iteration 3  Total Energy 16", 2, true, view::RunEnd::kNone,
         "line 17: the file ends in the middle of this line; it is left out"},
        {"Bond 6.7  Angle 5.0  Tor", 3, false, view::RunEnd::kNone, "the file ends in the middle"},
        {"Minimization Complete ****", 3, true, view::RunEnd::kNone, "the file ends in the middle"},
        {"Length of Run: ", 3, true, view::RunEnd::kComplete, "the file ends in the middle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cut_after);
        size_t at = full.find(row.cut_after);
        ASSERT_NE(at, std::string::npos);
        view::Status st;
        std::string error;
        ASSERT_TRUE(view::status_parse(full.substr(0, at + std::strlen(row.cut_after)), &st, &error));
        // An ASSERT, because back() on the next line needs at least one report.
        ASSERT_EQ(int(st.reports.size()), row.reports);
        EXPECT_EQ(st.reports.back().has_terms, row.last_has_terms);
        EXPECT_EQ(st.end, row.end);
        ASSERT_EQ(st.problems.size(), 1u);
        EXPECT_NE(st.problems[0].find(row.problem), std::string::npos) << st.problems[0];
        // Each of the cuts comes before the number of seconds, the last one directly in front of
        // it.
        EXPECT_EQ(st.seconds, -1);
    }
}

TEST(StatusFile, OtherFilesAreRefusedWithTheReason)
{
    struct Row {
        // A std::string and not a char pointer, since one row contains zero bytes. Its length of
        // 10 is given explicitly, as the text would otherwise end at the first zero.
        std::string text;
        const char* error;
    };
    // Blank lines alone count as empty. The last two rows show that neither a shortened title nor
    // a proper report line without the title is enough.
    const Row rows[] = {
        {"", "it is empty"},
        {"\n\n  \n", "it is empty"},
        {"BENZENE\n    6    6\n", "it does not begin with \"QUORVEN MINIMIZATION\""},
        {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "it does not begin with \"QUORVEN MINIMIZATION\""},
        {"\nQUORVEN MINIMIZ", "it does not begin with \"QUORVEN MINIMIZATION\""},
        {"Iteration 1  Total Energy 5.0  Gradient 1  \n", "it does not begin with \"QUORVEN MINIMIZATION\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        view::Status st;
        std::string error;
        EXPECT_FALSE(view::status_parse(row.text, &st, &error));
        // The reason comes without a file name; pchost plot puts the name in front when it prints
        // it.
        EXPECT_EQ(error, row.error);
    }
}

// Every input kept in the fuzz corpus: read, and plotted as well-formed XML.
TEST(StatusFile, FuzzCorpusReplays)
{
    std::vector<std::string> files = pctest::corpus_files("fuzz_status");
    // Without this check a corpus folder that is not found would let the loop run zero times and
    // the test pass.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        view::Status st;
        std::string error;
        // A corpus file may be accepted or refused. For a refused one it is enough that the parser
        // returns, while an accepted one must also be drawable.
        if (view::status_parse(pctest::read_file(f), &st, &error)) {
            EXPECT_EQ(viewtest::xml_problem(view::status_svg(st, f)), "");
        }
    }
}

}  // namespace
