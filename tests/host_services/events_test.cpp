// Events from scripts through the request stubs: picks for menus (mask 8) and for menus
// and views (mask 12), wrong events reported with their line, typed lines and cancel,
// the end of a script, and the console key poll.
#include "tests/host_services/fixture.h"

namespace {

// Workspace with a menu of three items shown, molecule 2 (4 atoms, picture 12) in view 1,
// molecule 5 (2 atoms, picture 15) built but in no view.
struct Events : ::testing::Test {
    int16_t menu = 0;
    // May be called again within a test: each call sets up a fresh workspace and puts the script
    // back to its first line. The items are numbered from 1 in the order they are added.
    void start(const std::string& script)
    {
        pctest::fresh_workspace(script);
        menu = host_menu_new(1, 11);
        for (const char* item : {"MAIN WINDOW", "AUXILIARY WINDOW", "READY TO FIT"})
            host_menu_add(menu, 11, item, 0, "FIT.HLP");
        host_menu_show(menu);
        hs::add_molecule(2, 4, 12, 1, 0);
        hs::add_molecule(5, 2, 15, 0, 3);
    }
    HostPick next(int16_t mask)
    {
        HostPick p{};
        // A value that no answer here gives, so a test that expects item 0 proves that the request
        // wrote the field.
        p.item = 77;
        host_next_pick(&p, mask);
        return p;
    }
};

TEST_F(Events, MenuAndPickAnswers)
{
    // Each request takes one line. "pick 2 4" names molecule 2 and its fourth atom, counted from
    // 1; the answer holds picture 12 and vertex 3, counted from 0.
    start("item 3\npick 2 4\nmiss 2\nnone\nquit\n");
    HostPick p = next(12);
    EXPECT_EQ(p.item, 3);
    EXPECT_EQ(p.picture, 0);
    p = next(12);
    EXPECT_EQ(p.item, 0);
    EXPECT_EQ(p.picture, 12);
    EXPECT_EQ(p.vertex, 3);
    EXPECT_EQ(p.view, 1);
    EXPECT_EQ(p.other, 0);
    EXPECT_EQ(hs::last_log(),
              "10 next_pick mask=12 -> kind=2 item=0 view=1 picture=12 vertex=3 other=0");
    p = next(12);
    // A miss names the view but no picture.
    EXPECT_EQ(p.view, 2);
    EXPECT_EQ(p.picture, 0);
    EXPECT_EQ(p.item, 0);
    EXPECT_EQ(p.other, 0);
    p = next(12);
    // An answer of none is told apart from a miss by this flag.
    EXPECT_EQ(p.other, 1);
    EXPECT_EQ(p.picture, 0);
    EXPECT_EQ(p.item, 0);
    p = next(12);
    EXPECT_EQ(p.item, -1);
    // The script has ended: every further pick is a quit.
    for (int16_t mask : {int16_t(12), int16_t(8)})
        EXPECT_EQ(next(mask).item, -1);
}

TEST_F(Events, APickHitsAnyVertexShownAlsoOnePastTheMoleculesAtoms)
{
    // Molecule 2 keeps its picture of 4 vertices after losing its last atom: the vertex
    // can still be hit, and the program is told which one.
    start("pick 2 4\n");
    MolHeader* h = PC_MOL_FIND_HDR(2);
    ASSERT_NE(h, nullptr);
    h->n_atoms = 3;
    HostPick p = next(12);
    EXPECT_EQ(p.picture, 12);
    EXPECT_EQ(p.vertex, 3);
}

TEST_F(Events, APickFollowsThePictureIntoAnotherView)
{
    // The event names a molecule and no view, so the view must come from where the picture is when
    // the pick is answered, not from where it was when the script was loaded.
    start("pick 2 1\n");
    host_view_take_out(1, 12);
    ASSERT_EQ(host_view_show(2, 12), 0);
    HostPick p = next(12);
    EXPECT_EQ(p.view, 2);
    EXPECT_EQ(p.picture, 12);
    EXPECT_EQ(p.vertex, 0);
}

// The words of a wrong event's message, as a regular expression of a death test.
std::string ends_run(int line, const std::string& event, const std::string& why)
{
    // Anchored at both ends, so anything else on the error stream fails the test. The event and
    // the reason go in unescaped: a caller must escape characters that mean something in a regular
    // expression.
    return "^pchost: events line " + std::to_string(line) + ": '" + event + "' " + why +
           "; the run ends and the workspace is not saved\n$";
}

TEST_F(Events, MenuItemsByTheirText)
{
    // A script may name an item by its text, whatever case; the answer is its number.
    start("item ready to fit\nitem  MAIN WINDOW \nitem AUXILIARY\n");
    // Letter case and blanks around the text do not matter, but the whole text does: AUXILIARY is
    // only the beginning of the second item and is refused.
    EXPECT_EQ(next(8).item, 3);
    EXPECT_EQ(next(12).item, 1);
    // The statement of a death test runs in a child process, so the end of the run leaves this one
    // alive, and its place in the script does not move.
    EXPECT_EXIT(next(8), ::testing::ExitedWithCode(2),
                ends_run(3, "item AUXILIARY", "names no item of the menu"));
}

TEST_F(Events, EventWordsInAnyCase)
{
    start("ITEM 2\nItem 3\nPICK 2 4\nQuit\n");
    EXPECT_EQ(next(8).item, 2);
    EXPECT_EQ(next(8).item, 3);
    EXPECT_EQ(next(12).picture, 12);
    EXPECT_EQ(next(8).item, -1);
}

// Lines no event can be: a word alone that needs more, a NUL byte, a line of more than
// 4096 characters (an endless source such as /dev/zero gives one).
TEST_F(Events, LinesThatAreNoEventEndTheRun)
{
    const struct {
        std::string line;
        std::string shown;
        const char* why;
    } rows[] = {
        {"item", "item", "is not an event"},
        {"pick 2", "pick 2", "is not an event"},
        {std::string("item\0 1", 7), "item\\? 1", "holds a NUL byte"},
        {std::string(5000, 'x'), std::string(60, 'x') + "\\.\\.\\.",
         "is longer than 4096 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        start("item 1\n" + row.line + "\nitem 2\n");
        // The good first line must still be answered, so a bad line does harm only when its turn
        // comes.
        EXPECT_EQ(next(8).item, 1);
        EXPECT_EXIT(next(8), ::testing::ExitedWithCode(2), ends_run(2, row.shown, row.why));
    }
}

TEST_F(Events, WrongEventsAreReportedWithTheirLineAndEndTheRun)
{
    struct Case {
        const char* event;
        int16_t mask;
        const char* why;
    } cases[] = {
        {"pick 2 4", 8, "is not an answer to a menu"},
        {"miss 1", 8, "is not an answer to a menu"},
        {"none", 8, "is not an answer to a menu"},
        {"item 4", 8, "names no item of the menu"},
        {"item 0", 12, "is not an event"},
        {"pick 5 1", 12, "names a molecule that is not shown"},
        {"pick 9 1", 12, "names no molecule"},
        {"pick 2 5", 12, "names no atom of the molecule"},
        {"miss 3", 12, "names no view"},
        {"type X", 12, "is not an answer to a pick"},
        {"key q", 8, "is not an answer to a menu"},
        {"frobnicate 2", 12, "is not an event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        start(std::string("# wrong events\n\n") + c.event + "\nitem 1\n");
        EXPECT_EXIT(next(c.mask), ::testing::ExitedWithCode(2), ends_run(3, c.event, c.why));
    }
}

TEST_F(Events, TypedLinesAndCancel)
{
    start("type UNIT7\ntype \ntype  two  blanks \ntype ABCDEFGHIJ\ncancel\nitem 1\n");
    char buf[64];
    EXPECT_EQ(host_read_line(buf, 40), 5);
    EXPECT_STREQ(buf, "UNIT7");
    EXPECT_EQ(hs::last_log(), "70 read_line max=40 -> 5 \"UNIT7\"");
    EXPECT_EQ(host_read_line(buf, 40), 0) << "an empty line";
    EXPECT_STREQ(buf, "");
    // The blank after the word type is the separator; what follows is one blank, "two", two
    // blanks, "blanks" and one blank, 13 characters.
    EXPECT_EQ(host_read_line(buf, 40), 13);
    EXPECT_STREQ(buf, " two  blanks ") << "kept as typed after one blank";
    // The rest of the line, EFGHIJ, is dropped and not kept for the next read, which gets the
    // cancel.
    EXPECT_EQ(host_read_line(buf, 4), 4);
    EXPECT_STREQ(buf, "ABCD") << "cut at the maximum";
    EXPECT_EQ(host_read_line(buf, 40), -1);
    EXPECT_EXIT(host_read_line(buf, 40), ::testing::ExitedWithCode(2),
                ends_run(6, "item 1", "is not a typed line"));
}

TEST_F(Events, ConsolePollTakesKeysAndLeavesOtherEvents)
{
    // Seven polls: "polls 2" gives -1 twice, then q, then the extended key as 0 and 59 in two
    // polls, and "polls 0" adds nothing. The last two meet the item, which is no key, and give -1
    // without taking it.
    start("polls 2\nkey q\nxkey 59\npolls 0\nitem 2\nkey x\n");
    std::vector<int> got;
    for (int i = 0; i < 7; ++i)
        got.push_back(host::console_poll());
    EXPECT_EQ(got, (std::vector<int>{-1, -1, 'q', 0, 59, -1, -1}));
    EXPECT_EQ(next(8).item, 2) << "the poll did not consume the item";
    EXPECT_EQ(host::console_poll(), 'x');
    EXPECT_EQ(host::console_poll(), -1) << "the script has ended";
}

TEST(EventParse, Words)
{
    // A word that is not a number still makes an item, with number 0, as its text can be matched
    // only against a menu. Comment and blank lines parse as kEnd. In "key  " the second blank is
    // the key itself.
    struct Case {
        const char* line;
        host::EventKind kind;
        int32_t a, b;
    } cases[] = {
        {"item 3", host::EventKind::kItem, 3, 0},
        {"  item\t12  ", host::EventKind::kItem, 12, 0},
        {"item 3x", host::EventKind::kBad, 0, 0},
        {"item", host::EventKind::kBad, 0, 0},
        {"item 99999", host::EventKind::kBad, 0, 0},
        {"item -2", host::EventKind::kBad, 0, 0},
        {"item BENZENE", host::EventKind::kItem, 0, 0},
        {"pick 2 5", host::EventKind::kPick, 2, 5},
        {"pick 2", host::EventKind::kBad, 0, 0},
        {"quit", host::EventKind::kQuit, 0, 0},
        {"quit now", host::EventKind::kBad, 0, 0},
        {"key q", host::EventKind::kKey, 'q', 0},
        {"key  ", host::EventKind::kKey, ' ', 0},
        {"key ", host::EventKind::kBad, 0, 0},
        {"key ab", host::EventKind::kBad, 0, 0},
        {"xkey 59", host::EventKind::kXkey, 59, 0},
        {"xkey 256", host::EventKind::kBad, 0, 0},
        {"polls -1", host::EventKind::kBad, 0, 0},
        {"# pick 2 5", host::EventKind::kEnd, 0, 0},
        {"   ", host::EventKind::kEnd, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host::Event ev = host::event_parse(c.line);
        EXPECT_EQ(int(ev.kind), int(c.kind));
        // The numbers of a bad event are not checked, so the zeros in those rows are only fillers.
        if (ev.kind != host::EventKind::kBad) {
            EXPECT_EQ(ev.a, c.a);
            EXPECT_EQ(ev.b, c.b);
        }
    }
    EXPECT_EQ(host::event_parse("type  A ").text, " A ");
}

TEST(EventSource, ScriptFileWithCrLfLines)
{
    pctest::TempDir dir;
    // The carriage return must go from both lines: left in place it would make the typed text four
    // characters long instead of three.
    pctest::write_file(dir.file("ev.txt"), "# from a file\r\nitem 1\r\ntype ABC\r\n");
    host::reset();
    host::Config cfg;
    cfg.events = dir.file("ev.txt");
    // No workspace file is named here, and nothing is to be saved when the process ends.
    cfg.save_at_exit = false;
    host::configure(cfg);
    int16_t m = host_menu_new(1, 11);
    host_menu_add(m, 11, "ONE", 0, "H.HLP");
    host_menu_show(m);
    HostPick p{};
    host_next_pick(&p, 8);
    EXPECT_EQ(p.item, 1);
    // Room for the 40 characters asked for and the terminator.
    char buf[41];
    EXPECT_EQ(host_read_line(buf, 40), 3);
    EXPECT_STREQ(buf, "ABC");
    host::reset();
}

}  // namespace
