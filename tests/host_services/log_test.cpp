// Message lines and the request log through the request stubs: what request 8 prints and
// keeps, the message rows, and one log line per request, in memory and in the log file
// as it happens.
#include <regex>

#include "tests/host_services/fixture.h"

namespace {

// Each test here starts from a fresh workspace, so a test may count transcript lines from zero and
// use fixed picture numbers such as 9 without meeting what an earlier test left.
struct Messages : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

// Each text is checked twice, against the lines added to the transcript and against standard
// output. Line ends split the text and blank pieces are dropped, but a piece that is kept is not
// trimmed, nor indented by its column.
TEST_F(Messages, PrintsOneLinePerNonBlankLine)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {"NO MOLECULES FOUND", {"NO MOLECULES FOUND"}, "one line"},
        {"*** ERROR IN MOLECULE DISPLAY ***\n", {"*** ERROR IN MOLECULE DISPLAY ***"}, "trailing line end"},
        {"\n\nA\nB\n\n", {"A", "B"}, "leading and trailing line ends, inner split"},
        {"A\n   \nB", {"A", "B"}, "blank inner line"},
        {"                                                   ", {}, "only blanks (a row clear)"},
        {"\n\n", {}, "only line ends"},
        {"Pair 1: Pick an atom from the MAIN window ", {"Pair 1: Pick an atom from the MAIN window "},
         "trailing blank kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The transcript grows from case to case, so its size before the call marks where this
        // case's lines begin. With \n\nA\nB\n\n, exactly two entries follow that mark.
        size_t before = host::transcript().size();
        ::testing::internal::CaptureStdout();
        host_show_text(5, 23, c.text);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::vector<std::string> got(host::transcript().begin() + long(before), host::transcript().end());
        EXPECT_EQ(got, c.lines);
        // Every kept line is printed with its own line end, so a text of blanks alone must print
        // nothing at all, not an empty line.
        std::string expect;
        for (const std::string& l : c.lines)
            expect += l + "\n";
        EXPECT_EQ(out, expect);
    }
}

// Row 23 is read back from message[0], row 16 from message[1] and row 10 from message[2]. A row
// holds only the first line of a text, while the transcript gets them all.
TEST_F(Messages, RowsKeepWhatTheScreenShowsUntilCleared)
{
    ::testing::internal::CaptureStdout();
    host_show_text(5, 23, "FIRST");
    host_show_text(5, 16, "SECOND\nMORE");
    host_show_text(0, 10, "NEAR NINE");
    host_show_text(5, 23, "NEW");
    ::testing::internal::GetCapturedStdout();
    host::HostRoot* r = host::root();
    // Column 5 becomes five leading blanks. The second text for row 23 replaces FIRST entirely, so
    // its longer tail must not show after NEW.
    EXPECT_STREQ(r->message[0], "     NEW");
    EXPECT_STREQ(r->message[1], "     SECOND");
    EXPECT_STREQ(r->message[2], "NEAR NINE");
    // The rows are joined from the top of the screen down, 10, 16, 23, which is the reverse of
    // their order in the array.
    EXPECT_EQ(host::message_rows_text(), "NEAR NINE\n     SECOND\n     NEW\n");
    host_msg_clear_all();
    EXPECT_EQ(host::message_rows_text(), "");
    // The five are FIRST, SECOND, MORE, NEAR NINE and NEW: MORE counts although no row holds it,
    // and FIRST counts although it was overwritten.
    EXPECT_EQ(host::transcript().size(), 5u) << "clearing prints nothing";
}

// One row per request code that has its own decoding; addresses vary, so patterns.
TEST_F(Messages, LogLinesDecodeEveryRequest)
{
    ::testing::internal::CaptureStdout();
    // Two cases below use up these events in this order: next_pick takes the item and read_line
    // takes the typed text, so those cases must not change places.
    host::events_from_text("item 1\ntype UNIT7\n");
    struct Case {
        std::function<void()> call;
        const char* pattern;
    };
    // The cases capture these by reference, because menu_new and picture_new fill them only when
    // the loop runs. A case that uses either must stand after the one that sets it.
    uint32_t rec = 0;
    int16_t menu = 0;
    const std::string hex = "0x[0-9A-F]{8}";
    // The table is one continuous session, not a set of independent cases. Picture 9 must be made
    // before it is found, shown or selected, current_view answers 1 because view_main ran after
    // view_aux, and the second delete is reported as unknown only because the first succeeded.
    std::vector<Case> cases = {
        {[] { host_alloc(44); }, "1 alloc bytes=44 -> 0x[0-9A-F]{8}"},
        {[] { host_alloc_cleared(3, 16); }, "2 alloc_cleared count=3 size=16 -> 0x[0-9A-F]{8}"},
        {[] { host_release(0x7FFFFFF0u); }, "3 release block=0x7FFFFFF0 -> 0"},
        {[] { host_new_number(); }, "5 new_number -> [0-9]+"},
        {[] { host_redraw(); }, "7 redraw"},
        {[] { host_show_text(5, 23, "SAY \"HI\"\n\\"); },
         R"(8 show_text col=5 row=23 "SAY \\"HI\\"\\n\\\\")"},
        {[&] { menu = host_menu_new(1, 11); }, "11 menu_new a=1 b=11 -> [0-9]+"},
        {[&] { host_menu_add(menu, 11, "ONE", 0, "MOLS.HLP"); },
         R"(12 menu_add menu=[0-9]+ b=11 "ONE" zero=0 help="MOLS.HLP" -> 0)"},
        {[&] { host_menu_show(menu); }, "13 menu_show menu=[0-9]+"},
        {[] { HostPick p; host_next_pick(&p, 8); },
         "10 next_pick mask=8 -> kind=1 item=1 view=0 picture=0 vertex=0 other=0"},
        {[&] { host_menu_remove(menu, 0); }, "14 menu_remove menu=[0-9]+ zero=0 -> 0"},
        {[] { host_msg_done16(); }, "16 msg_done16"},
        {[] { host_view_aux(); }, "18 view_aux"},
        {[] { host_view_main(); }, "19 view_main"},
        {[&] { rec = host_picture_new(9); }, "20 picture_new id=9 -> 0x[0-9A-F]{8}"},
        {[] { host_picture_find(9); }, "21 picture_find id=9 -> 0x[0-9A-F]{8}"},
        {[&] { host_add_vertex(rec, -400, 0, 572); },
         "26 add_vertex record=0x[0-9A-F]{8} x=-400 y=0 z=572"},
        {[&] { host_add_line_end(rec, -99, 0); },
         "28 add_line_end record=0x[0-9A-F]{8} flags=-99 vertex=0 -> 0x[0-9A-F]{8}"},
        {[&] { host_add_line_end(rec, 77, 5); },
         R"(28 add_line_end record=0x[0-9A-F]{8} flags=77 vertex=5 -> 0x00000000 \(no such vertex\))"},
        {[&] { host_add_label(rec, 7, 0, "C3"); },
         R"(30 add_label record=0x[0-9A-F]{8} colour=7 vertex=0 "C3" -> 0x[0-9A-F]{8})"},
        {[&] { host_colour_vertex(rec, 9, 0, 111); },
         "33 colour_vertex record=0x[0-9A-F]{8} colour=9 vertex=0 mode=111"},
        {[] { host_view_show(1, 9); }, "24 view_show view=1 id=9 -> 0"},
        {[] { host_view_take_out(1, 9); }, "25 view_take_out view=1 id=9"},
        {[] { host_msg_clear_all(); }, "37 msg_clear_all"},
        {[] { host_msg_done38(); }, "38 msg_done38"},
        {[] { host_current_view(); }, "39 current_view -> 1"},
        {[] { host_msg_done41(); }, "41 msg_done41"},
        {[] { uint8_t s[56]; host_picture_get_state(9, s); },
         "44 picture_get_state id=9 buffer=0x[0-9A-F]{8}"},
        {[] { uint8_t s[56] = {}; host_picture_set_state(9, s); },
         "45 picture_set_state id=9 buffer=0x[0-9A-F]{8}"},
        {[] { host_set_selected(9); }, "47 set_selected id=9"},
        {[] { int16_t s; host_get_selected(&s); }, "46 get_selected -> 9"},
        {[] { int16_t v; host_get_iteration_limit(&v); }, "54 get_iteration_limit -> -?[0-9]+"},
        {[] { float f; host_get_tolerance(&f); }, "56 get_tolerance -> .+"},
        {[] { char d[kHostPathBytes]; host_get_mol_dir(d); }, "58 get_mol_dir -> \".*\""},
        {[] { host_get_comm(); }, "62 get_comm -> 0x[0-9A-F]{8}"},
        {[] { char b[41]; host_read_line(b, 40); }, R"(70 read_line max=40 -> 5 "UNIT7")"},
        {[] { host_picture_unmark(9); }, "72 picture_unmark id=9"},
        {[] { host_picture_delete(9); }, "23 picture_delete id=9"},
        {[] { host_picture_delete(9); }, R"(23 picture_delete id=9 \(unknown picture\))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        size_t before = host::log_lines().size();
        c.call();
        // This stops the test rather than carrying on, since without exactly one new line the last
        // log line could belong to another request, and later cases depend on earlier ones.
        ASSERT_EQ(host::log_lines().size(), before + 1) << "one line per request";
        // The pattern must match the whole line, so an unexpected suffix such as (unknown picture)
        // fails a case that does not name it.
        EXPECT_TRUE(std::regex_match(hs::last_log(), std::regex(c.pattern))) << hs::last_log();
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(Messages, UnknownCodeIsLoggedAndAnsweredWithZero)
{
    HostRequest rq{};
    rq.code = 99;
    // The slot starts out nonzero, so the zero found afterwards shows that the host wrote an
    // answer and did not merely leave the request alone.
    rq.slot[0] = 0x1234;
    host_call(&rq);
    // The unary plus passes the macro a plain value instead of a reference to the field.
    EXPECT_EQ(+rq.slot[0], 0u);
    EXPECT_EQ(hs::last_log(), "99 unknown -> 0");
}

// The log file holds each line as soon as its request is served, so a run that crashes
// still leaves its log; a later run on the same log adds to it.
TEST(RequestLog, WrittenToTheFileAsItHappens)
{
    pctest::TempDir dir;
    std::string log = dir.file("run.log");
    // This test does not use the Messages fixture, so it asks for kept lines itself before
    // comparing log_lines below.
    host::keep_lines(pctest::kKeptLines);
    for (int run = 1; run <= 2; ++run) {
        // The reset empties the lines in memory but leaves the file, which is how the second pass
        // stands in for a later run on the same log.
        host::reset();
        host::Config cfg;
        cfg.log = log;
        cfg.save_at_exit = false;
        host::configure(cfg);
        ::testing::internal::CaptureStdout();
        host_show_text(5, 23, "NO MOLECULES FOUND");
        ::testing::internal::GetCapturedStdout();
        // The file is read while the host is still configured, with no reset or save since the
        // request, so the line must already have been written out.
        std::vector<std::string> lines = pctest::split_lines(pctest::read_file(log));
        // One line after the first run and two after the second show that the file is appended to,
        // not truncated.
        ASSERT_EQ(lines.size(), size_t(run));
        EXPECT_EQ(lines.back(), "8 show_text col=5 row=23 \"NO MOLECULES FOUND\"");
        // Memory holds this run's line alone, even when the file already has two.
        EXPECT_EQ(host::log_lines(), std::vector<std::string>{lines.back()});
    }
    host::reset();
    EXPECT_TRUE(host::log_lines().empty());
    EXPECT_TRUE(host::transcript().empty());
}

// Nothing of the log or the printed lines is kept in memory unless asked for, and what is
// kept stays within its bound however long the run: the latest lines survive.
TEST(RequestLog, KeptInMemoryOnlyWhenAskedAndWithinItsBound)
{
    // Returns what the n requests printed, so that serving can be checked even when neither log
    // nor transcript is kept.
    auto requests = [](int n) {
        ::testing::internal::CaptureStdout();
        for (int k = 0; k < n; ++k)
            host_show_text(5, 23, ("LINE " + std::to_string(k)).c_str());
        return ::testing::internal::GetCapturedStdout();
    };
    host::keep_lines(0);
    pctest::fresh_workspace();
    // Set again after fresh_workspace, so that nothing it does about kept lines can decide the
    // result.
    host::keep_lines(0);
    // With no log wanted the requests are served all the same.
    EXPECT_TRUE(pctest::contains(requests(50), "LINE 49"));
    EXPECT_TRUE(host::log_lines().empty());
    EXPECT_TRUE(host::transcript().empty());

    host::keep_lines(8);
    requests(50);
    EXPECT_LE(host::log_lines().size(), 8u);
    // Fifty requests against a bound of 8 may leave anywhere from 4 to 8 lines. That allows old
    // lines to be dropped several at a time, but not the whole log at once.
    EXPECT_GE(host::log_lines().size(), 4u);
    EXPECT_EQ(host::log_lines().back(), "8 show_text col=5 row=23 \"LINE 49\"");
    EXPECT_LE(host::transcript().size(), 8u);
    EXPECT_EQ(host::transcript().back(), "LINE 49");
    // The bound outlives this test within the process, so it is put back for tests that read the
    // log afterwards.
    host::keep_lines(pctest::kKeptLines);
}

}  // namespace
