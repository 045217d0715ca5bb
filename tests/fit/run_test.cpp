// fit end to end: scripted runs under pchost, checked against the printed message lines,
// the request log and the workspace afterwards.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fit/session.h"

using namespace fittest;

namespace {

const std::string kMainPrompt = "Pick molecule or menu item for MAIN window";
const std::string kAuxPrompt = "Pick molecule or menu item for AUXILIARY window";
std::string pair_prompt(int k, bool main)
{
    return main ? "Pair " + std::to_string(k) + ": Pick an atom from the MAIN window "
                : "Pair " + std::to_string(k) + ": Pick an atom from the AUXILIARY window";
}

// "pick 1 m\npick 3 a\n" for each pair: molecule 1 is the MAIN one, 3 the AUXILIARY one.
std::string pairs_of(const std::vector<std::pair<int, int>>& pairs)
{
    std::string s;
    for (auto [m, a] : pairs)
        s += "pick 1 " + std::to_string(m) + "\npick 3 " + std::to_string(a) + "\n";
    return s;
}

const std::vector<std::pair<int, int>> kSixPairs = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 8}, {9, 9}};

std::vector<P3> file_atoms(const std::string& name)
{
    std::vector<P3> pts;
    std::vector<std::string> lines =
        pctest::split_lines(pctest::read_file(pctest::source_dir() + "/examples/" + name));
    int n = std::stoi(lines.at(0).substr(0, 5));
    for (int k = 1; k <= n; ++k) {
        const std::string& l = lines.at(size_t(k));
        pts.push_back({std::stod(l.substr(11, 9)), std::stod(l.substr(20, 9)),
                       std::stod(l.substr(29, 9))});
    }
    return pts;
}

// After a successful fit of the gauche butane (3) onto the anti one (1) by `pairs`: the
// main molecule as read, the auxiliary one at its optimal place, shown in the main view
// with the main picture's state, the current molecule, no marks left.
void expect_fitted(const std::vector<std::pair<int, int>>& pairs)
{
    std::vector<P3> anti = file_atoms("BUTANEA.MOL"), gauche = file_atoms("BUTANEG.MOL"), a, b;
    for (auto [m, x] : pairs) {
        a.push_back(anti[m - 1]);
        b.push_back(gauche[x - 1]);
    }
    Optimal o = optimal(a, b);
    std::vector<P3> main = atoms_of(1), aux = atoms_of(3);
    ASSERT_EQ(main.size(), 14u);
    ASSERT_EQ(aux.size(), 14u);
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(float(main[k].x), float(anti[k].x)) << "main atom " << k + 1 << " unchanged";
        EXPECT_LT(dist(aux[k], o.apply(gauche[k])), 1e-4) << "aux atom " << k + 1;
    }
    EXPECT_EQ(pc_comm->n_mols, 2);
    EXPECT_EQ(pc_comm->cur_mol, 3);
    EXPECT_EQ(view_of(3), 1);
    EXPECT_EQ(picture_view(4), 1) << "the auxiliary picture in the main view";
    EXPECT_EQ(picture_view(2), 1);
    EXPECT_EQ(state_of(4), state_of(2));
    EXPECT_TRUE(vertices_follow_atoms(3));
    EXPECT_EQ(marked_vertices(2), 0);
    EXPECT_EQ(marked_vertices(4), 0);
}

TEST(FitRun, TheSampleScriptReadsBothMoleculesAndFitsThem)
{
    Session s;
    s.add_example("BUTANEA.MOL");
    s.add_example("BUTANEG.MOL");
    s.run("fit", pctest::read_file(pctest::source_dir() + "/examples/fit-butane.events"));
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.last.err.find("pchost: the fit's 6 pairs"), 0u) << "pchost's measure alone";
    std::vector<std::string> lines = {kMainPrompt, "Reading molecule : BUTANEA.MOL", kAuxPrompt,
                                      "Reading molecule : BUTANEG.MOL"};
    for (int k = 1; k <= 6; ++k) {
        lines.push_back(pair_prompt(k, true));
        lines.push_back(pair_prompt(k, false));
    }
    lines.push_back(pair_prompt(7, true));
    lines.push_back("Root mean square distance =  0.690");
    EXPECT_TRUE(s.printed_in_order(lines));
    EXPECT_EQ(s.line_with("PC-"), -1) << "no error report";
    EXPECT_EQ(s.mark_colours(), (std::vector<int>{9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14}));
    // The pair menu, with its help files.
    EXPECT_GE(s.log_line("12 menu_add menu=2 b=11 \"MAIN WINDOW\" zero=0 help=\"FIT_M.HLP\""), 0);
    EXPECT_GE(s.log_line("12 menu_add menu=2 b=11 \"AUXILIARY WINDOW\" zero=0 help=\"FIT_S.HLP\""), 0);
    EXPECT_GE(s.log_line("12 menu_add menu=2 b=11 \"READY TO FIT\" zero=0 help=\"FIT_R.HLP\""), 0);
    // The end: the state copied, the marks removed, the picture moved to the main view.
    int get = s.log_line("44 picture_get_state id=2 "), set = s.log_line("45 picture_set_state id=4 ");
    int unmark = s.log_line("72 picture_unmark id=2"), show = s.log_line("24 view_show view=1 id=4 -> 0");
    EXPECT_GE(get, 0);
    EXPECT_GT(set, get);
    EXPECT_GT(unmark, set);
    EXPECT_GT(show, unmark);
    EXPECT_EQ(s.count("11 menu_new"), 2) << "the file menu is built once, for both choices";
    EXPECT_EQ(s.count("14 menu_remove"), 2) << "the file menu and the pair menu";
    s.attach();
    expect_fitted(kSixPairs);
}

TEST(FitRun, MoleculesPickedOnTheScreenAreFittedInPlace)
{
    Session s;
    s.load_butanes();
    // A main picture turned and scaled by the user: the fitted one takes its state.
    s.attach(true);
    host::HostPicture* main = picture(2);
    ASSERT_NE(main, nullptr);
    main->placement.rot[0] = 0.0f;
    main->placement.rot[1] = -1.0f;
    main->placement.rot[3] = 1.0f;
    main->placement.rot[4] = 0.0f;
    main->placement.shift[0] = 120.0f;
    main->scale = 1.5f;
    std::vector<uint8_t> turned = state_of(2);
    s.save();

    s.run("fit", "pick 1 5\npick 3 7\n" + pairs_of(kSixPairs) + "item READY TO FIT\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_TRUE(s.printed_in_order({kMainPrompt, kAuxPrompt, pair_prompt(1, true),
                                    "Root mean square distance =  0.690"}));
    EXPECT_EQ(s.line_with("Reading molecule"), -1);
    int out = s.log_line("25 view_take_out view=1 id=4"), in = s.log_line("24 view_show view=2 id=4 -> 0");
    EXPECT_GE(out, 0);
    EXPECT_GT(in, out);
    EXPECT_EQ(s.log_line("18 view_aux", in), in + 1);
    s.attach();
    expect_fitted(kSixPairs);
    EXPECT_EQ(state_of(4), turned);
}

TEST(FitRun, TheMainMoleculeCannotBeTheAuxiliaryOneToo)
{
    Session s;
    s.load_butanes();
    s.run("fit", "pick 1 1\npick 1 5\npick 3 1\nquit\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_TRUE(s.printed_in_order({kMainPrompt, kAuxPrompt,
                                    "ERROR: Cannot pick the same molecule twice.",
                                    "Select another molecule.", kAuxPrompt, pair_prompt(1, true)}));
    EXPECT_EQ(s.count("25 view_take_out view=1 id=2"), 0) << "the main picture stays";
    EXPECT_EQ(s.count("25 view_take_out view=1 id=4"), 1);
}

// A quit at each stage ends quietly. Molecules read for the MAIN choice stay; one read
// from a file for the AUXILIARY choice goes again; one picked on the screen is workspace
// data and goes back, unchanged and unmarked, into the view it came from.
TEST(FitRun, QuittingAtEachStage)
{
    struct Case {
        bool on_screen;  // the butanes are loaded by getmol first
        std::string events;
        int molecules;   // afterwards
        const char* reason;
    } cases[] = {
        {false, "quit\n", 0, "at the MAIN choice"},
        {false, "item BUTANEA\nquit\n", 1, "at the AUXILIARY choice: MAIN read stays"},
        {false, "item BUTANEA\nitem BUTANEG\npick 1 1\npick 3 1\npick 1 2\nquit\n", 1,
         "at the pairs: AUXILIARY read from a file is removed"},
        {true, "pick 1 1\nquit\n", 2, "at the AUXILIARY choice, from the screen"},
        {true, "pick 1 1\npick 3 1\npick 1 1\npick 3 1\npick 1 2\nquit\n", 2,
         "at the pairs: AUXILIARY picked on the screen is kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Session s;
        if (c.on_screen)
            s.load_butanes();
        s.add_example("BUTANEA.MOL");
        s.add_example("BUTANEG.MOL");
        s.run("fit", c.events);
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        EXPECT_EQ(s.line_with("PC-"), -1) << "no error report";
        s.attach();
        EXPECT_EQ(pc_comm->n_mols, c.molecules);
        if (c.molecules >= 1) {
            EXPECT_EQ(view_of(1), 1);
            EXPECT_EQ(marked_vertices(2), 0);
        }
        if (c.molecules == 1) {
            EXPECT_EQ(view_of(3), -1) << "the auxiliary molecule is gone";
            EXPECT_EQ(picture(4), nullptr) << "its picture went with it";
        }
        if (c.molecules == 2) {
            std::vector<P3> gauche = file_atoms("BUTANEG.MOL"), now = atoms_of(3);
            ASSERT_EQ(now.size(), 14u) << "the auxiliary molecule is kept";
            for (int k = 0; k < 14; ++k)
                EXPECT_EQ(float(now[k].y), float(gauche[k].y)) << "atom " << k + 1;
            EXPECT_EQ(view_of(3), 1);
            EXPECT_EQ(picture_view(4), 1) << "back in the main view";
            EXPECT_EQ(marked_vertices(4), 0);
            EXPECT_TRUE(vertices_follow_atoms(3));
        }
    }
}

// A failure after the molecules were chosen (here the fit itself: one pair picked three
// times) ends with the report; the same rule as for a quit decides what stays.
TEST(FitRun, AFailedFitReportsAndKeepsAMoleculePickedOnTheScreen)
{
    for (bool on_screen : {false, true}) {
        SCOPED_TRACE(on_screen ? "picked on the screen" : "read from files");
        Session s;
        if (on_screen)
            s.load_butanes();
        else {
            s.add_example("BUTANEA.MOL");
            s.add_example("BUTANEG.MOL");
        }
        std::string choose = on_screen ? "pick 1 1\npick 3 1\n" : "item BUTANEA\nitem BUTANEG\n";
        s.run("fit", choose + pairs_of({{1, 1}, {1, 1}, {1, 1}}) + "item READY TO FIT\n");
        EXPECT_EQ(s.last.status, 0);
        EXPECT_TRUE(s.printed_in_order({"PC-GENERIC-F-NULL_PTR", "ATTEMPT TO ACCESS NONEXISTENT MEMORY",
                                        "Traceback:  LSFIT"}));
        EXPECT_EQ(s.line_with("Root mean square"), -1);
        s.attach();
        EXPECT_EQ(pc_comm->n_mols, on_screen ? 2 : 1);
        EXPECT_EQ(marked_vertices(2), 0);
        if (on_screen) {
            EXPECT_EQ(picture_view(4), 1);
            EXPECT_EQ(marked_vertices(4), 0);
        }
    }
}

TEST(FitRun, ReadyToFitWantsThreeCompletePairs)
{
    Session s;
    s.load_butanes();
    // Five picks, READY; then the sixth and a seventh, READY: the fit uses three pairs.
    s.run("fit", "pick 1 1\npick 3 1\n"
                 "pick 1 1\npick 3 1\npick 1 2\npick 3 2\npick 1 3\nitem READY TO FIT\n"
                 "pick 3 3\npick 1 4\nitem READY TO FIT\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.printed("At least 3 pairs of atoms must be specified"), 1);
    EXPECT_EQ(s.printed(pair_prompt(3, false)), 1) << "the prompt is kept, not built anew";
    EXPECT_EQ(s.mark_colours(), (std::vector<int>{9, 9, 10, 10, 11, 11, 12}));
    std::vector<P3> anti = file_atoms("BUTANEA.MOL"), gauche = file_atoms("BUTANEG.MOL");
    Optimal o = optimal({anti[0], anti[1], anti[2]}, {gauche[0], gauche[1], gauche[2]});
    char line[64];
    snprintf(line, sizeof line, "Root mean square distance = %6.3f", o.rms);
    EXPECT_EQ(s.printed(line), 1) << s.last.out;
    s.attach();
    expect_fitted({{1, 1}, {2, 2}, {3, 3}});
}

TEST(FitRun, AnAtomOfTheWrongMoleculeIsRefused)
{
    Session s;
    s.load_butanes();
    s.run("fit", "pick 1 1\npick 3 1\n"
                 "pick 3 1\n"             // the auxiliary molecule while a main atom is awaited
                 "pick 1 1\npick 1 2\n"   // the main molecule while its partner is awaited
                 "pick 3 1\n" + pairs_of({{2, 2}, {3, 3}}) + "item READY TO FIT\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.printed("Wrong molecule picked"), 2);
    EXPECT_EQ(s.printed(pair_prompt(1, true)), 1) << "the same pair number and prompt";
    EXPECT_EQ(s.printed(pair_prompt(1, false)), 1);
    EXPECT_EQ(s.mark_colours(), (std::vector<int>{9, 9, 10, 10, 11, 11}));
    s.attach();
    expect_fitted({{1, 1}, {2, 2}, {3, 3}});
}

// A picture can show more vertices than its molecule has atoms (here the auxiliary
// molecule lost its last atom after its picture was built). Such a vertex names no atom:
// as the molecule choice it is no pick, as a pair atom it is a wrong pick; it is never
// stored as a pair.
TEST(FitRun, AVertexThatNamesNoAtomIsNeverAPair)
{
    Session s;
    s.load_butanes();
    s.attach(true);
    MolHeader* h = PC_MOL_FIND_HDR(3);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(PC_DELETE_ATOM(h, PC_FIND_ATOM(3, 14)), 1);
    ASSERT_EQ(h->n_atoms, 13);
    s.save();
    s.run("fit", "pick 1 1\npick 3 14\npick 3 1\n"
                 "pick 1 14\npick 3 14\npick 3 13\n" + pairs_of({{2, 2}, {3, 3}}) +
                 "item READY TO FIT\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.last.err.find("pchost: the fit's 3 pairs"), 0u) << "the host took every pick";
    EXPECT_EQ(s.printed(kAuxPrompt), 2) << "asked again after the vertex past the atoms";
    EXPECT_EQ(s.printed("Wrong molecule picked"), 1);
    EXPECT_EQ(s.count("33 colour_vertex record="), 6);
    int vertex13 = 0;
    for (const std::string& l : s.log)
        vertex13 += l.rfind("33 ", 0) == 0 && l.find(" vertex=13 ") != std::string::npos;
    EXPECT_EQ(vertex13, 1) << "vertex 13 is marked in the main picture only";
    EXPECT_GE(s.line_with("Root mean square distance = "), 0);
    EXPECT_EQ(s.line_with("PC-"), -1);
}

TEST(FitRun, TheWindowItemsOnlyChangeTheCurrentView)
{
    Session s;
    s.load_butanes();
    s.run("fit", "pick 1 1\npick 3 1\npick 1 1\nitem MAIN WINDOW\nitem AUXILIARY WINDOW\n"
                 "pick 3 1\nquit\n");
    EXPECT_EQ(s.printed(pair_prompt(1, false)), 1) << "the prompt stays";
    int main_item = s.log_line("10 next_pick mask=12 -> kind=1 item=1 ");
    int aux_item = s.log_line("10 next_pick mask=12 -> kind=1 item=2 ");
    ASSERT_GE(main_item, 0);
    ASSERT_GT(aux_item, main_item);
    // clear the message lines, then the view; then straight back to waiting.
    EXPECT_EQ(s.log[size_t(main_item) + 2], "19 view_main");
    EXPECT_EQ(s.log[size_t(main_item) + 3].rfind("10 next_pick", 0), 0u);
    EXPECT_EQ(s.log[size_t(aux_item) + 2], "18 view_aux");
    EXPECT_EQ(s.log[size_t(aux_item) + 3].rfind("10 next_pick", 0), 0u);
    EXPECT_EQ(s.mark_colours(), (std::vector<int>{9, 9}));
}

TEST(FitRun, AClickOnNothingAndOtherEventsWhileWaiting)
{
    Session s;
    s.load_butanes();
    s.run("fit", "pick 1 1\npick 3 1\nmiss 1\nmiss 2\nnone\npick 1 1\nquit\n");
    // A click into the main view makes it current and the wait goes on; another event
    // ends the wait, and the prompt is built anew with the next pair number.
    int miss1 = s.log_line("10 next_pick mask=12 -> kind=3 item=0 view=1 ");
    ASSERT_GE(miss1, 0);
    EXPECT_EQ(s.log[size_t(miss1) + 1], "19 view_main");
    EXPECT_TRUE(s.printed_in_order({pair_prompt(1, true), pair_prompt(2, true)}));
    EXPECT_EQ(s.mark_colours(), (std::vector<int>{10})) << "the first atom is of pair 2";
}

// Two molecules of 60 atoms: atoms 31 to 60 live in the second atom block, the vertices
// of atoms 51 to 60 in the second vertex block. The auxiliary one is the main one moved
// rigidly; atoms 55 and 56 sit at x = 1.2345 and -1.2345 in the main molecule.
std::string sixty_atom_file(const std::string& name, const M3& r, P3 shift)
{
    std::string text;
    char line[96];
    snprintf(line, sizeof line, "%5d%8s%5d  %s\n", 60, "", 59, name.c_str());
    text += line;
    for (int k = 1; k <= 60; ++k) {
        P3 p = {std::cos(k * 0.9) * 3.0, std::sin(k * 0.9) * 3.0, k * 0.25 - 7.0};
        if (k == 55)
            p = {1.2345, 0.5, 2.0};
        if (k == 56)
            p = {-1.2345, -0.5, 2.5};
        p = mul(r, p) + shift;
        snprintf(line, sizeof line, "%5d %-4s %9.4f%9.4f%9.4f\n", k, "C3", p.x, p.y, p.z);
        text += line;
    }
    for (int k = 1; k <= 59; ++k) {
        snprintf(line, sizeof line, "%5d %5d %5d  SINGLE\n", k, k, k + 1);
        text += line;
    }
    return text;
}

TEST(FitRun, SixtyAtomMoleculesCrossTheAtomAndVertexBlocks)
{
    Session s;
    M3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.add_file("LONGA.MOL", sixty_atom_file("LONGA", identity, {0, 0, 0}));
    // The rigid motion of a quarter turn about z moves no coordinate off the file's grid.
    s.add_file("LONGB.MOL", sixty_atom_file("LONGB", rotation({0, 0, 1}, 90), {5, -3, 1}));
    s.run("fit", "item LONGA\nitem LONGB\n" +
                     pairs_of({{1, 1}, {31, 31}, {45, 45}, {51, 51}, {55, 55}, {60, 60}}) +
                     "item READY TO FIT\n");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.printed("Root mean square distance =  0.000"), 1) << s.last.out;
    s.attach();
    std::vector<P3> main = atoms_of(1), aux = atoms_of(3);
    ASSERT_EQ(aux.size(), 60u);
    for (int k = 0; k < 60; ++k)
        EXPECT_LT(dist(aux[k], main[k]), 2e-4) << "atom " << k + 1;
    EXPECT_TRUE(vertices_follow_atoms(3));
    host::HostPicture* pic = picture(4);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(host::picture_vertex(pic, 54)->x, 493);
    EXPECT_EQ(host::picture_vertex(pic, 55)->x, -493);
}

TEST(FitRun, AFileThatCannotBeReadEndsWithTheReport)
{
    Session s;
    s.add_file("BAD.MOL", "    1            0  BAD\n    1 QQ      0.0000   0.0000   0.0000\n");
    s.run("fit", "item BAD\n");
    EXPECT_EQ(s.last.status, 0);
    EXPECT_TRUE(s.printed_in_order({"Reading molecule : BAD.MOL", "PC-GENERIC-F-BAD_ATYPE",
                                    "PC-EFILE-F-FILE_NOT_FOUND", "UNABLE TO LOCATE SPECIFIED FILE",
                                    "FIT_GET_MOL", "FIT_GET_MOLS"}));
    EXPECT_EQ(s.count("14 menu_remove"), 1) << "the file menu is removed";
    s.attach();
    EXPECT_EQ(pc_comm->n_mols, 0);
}

TEST(FitRun, NoMoleculeFilesStillLetMoleculesBePickedOnTheScreen)
{
    Session s;
    s.load_butanes();
    std::filesystem::remove(s.dir + "/BUTANEA.MOL");
    std::filesystem::remove(s.dir + "/BUTANEG.MOL");
    s.run("fit", "pick 1 1\npick 3 1\n" + pairs_of(kSixPairs) + "item READY TO FIT\n");
    EXPECT_TRUE(s.printed_in_order({"No molecules found", kMainPrompt, "Root mean square"}));
    s.attach();
    expect_fitted(kSixPairs);
}

TEST(FitRun, WithoutAWorkspaceTheRunEndsWithTheReport)
{
    pctest::TempDir dir;
    pctest::RunResult r = pctest::run({"fit"}, dir.path, {"PCHOST_WS=", "PCHOST_EVENTS=-"});
    EXPECT_EQ(r.status, 0) << "fit always ends with status 0";
    EXPECT_EQ(pctest::split_lines(r.out),
              (std::vector<std::string>{"PC-GENERIC-F-NO_COMMPTR",
                                        "UNABLE TO ACCESS APPLICATION AREA OF MEMORY",
                                        "Traceback:  PC_GET_COMM_PTR"}));
}

TEST(FitRun, ABadMoleculesDirectoryEndsAtOnce)
{
    Session s;
    std::string gone = s.tmp.path + "/gone";
    std::filesystem::create_directory(gone);
    ASSERT_EQ(s.pchost({"set", "moldir=" + gone}).status, 0);
    std::filesystem::remove(gone);
    s.run("fit", "item 1\n");
    EXPECT_EQ(s.last.status, 0);
    EXPECT_TRUE(s.printed_in_order({"*** ERROR SETTING PATH ***", "Error:  Path to molecules is bad.",
                                    "Use configure system to change"}));
    EXPECT_EQ(s.count("11 menu_new"), 0);
    EXPECT_EQ(s.count("10 next_pick"), 0);
}

}  // namespace
