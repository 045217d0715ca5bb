// minim end to end: minsetup then minim under pchost on workspace folders made by pchost
// init, checked against MINIM.STA line by line (dates masked), the printed lines, the
// request log and the workspace afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "pclib/ff/ffdata.h"
#include "tests/getmol/session.h"

using looptest::Session;

namespace {

// Each name serves twice in prepare: with ".MOL" added it is the example file to copy in, and as
// it stands it is the item typed into getmol, so an entry must be valid as both.
const std::vector<std::string> kSamples = {"ETHANE", "METHANOL", "ACETIC", "NMA", "ACETONIT",
                                           "BENZENE", "CYCLOPRO", "HEXANE", "TRIHEXAN",
                                           "TRICOSAN"};

// A sample molecule loaded and set up: what minim starts from.
void prepare(Session& s, const std::string& name)
{
    // The order matters: getmol needs the example file in place, and minsetup needs the molecule
    // that getmol loaded. A failed ASSERT leaves only this function, so the calling test still
    // runs on after a failed set-up.
    s.add_example(name + ".MOL");
    s.run("getmol", "item " + name + "\nquit\n");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    s.run("minsetup", "");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    ASSERT_TRUE(s.printed("SETUP COMPLETE")) << name;
}

// The handle of the menu minsetup opened, from its log.
int setup_menu(const Session& s)
{
    // The prefix is 23 characters long, so substr(23) starts at the handle itself. Call this while
    // minsetup is still the last program run. With no such line the result is 0, which is also the
    // handle minim removes when no set-up was done.
    for (const std::string& line : s.log)
        if (line.rfind("11 menu_new a=1 b=1 -> ", 0) == 0)
            return std::stoi(line.substr(23));
    return 0;
}

std::string status_file(const Session& s) { return pctest::read_file(s.dir + "/MINIM.STA"); }

// The file with its two date texts replaced by "<date>".
std::string masked(std::string text)
{
    // The pattern wants a day of two digits, as in "Mon Jan 05 10:20:30 2024". A day padded with a
    // space would stay unmasked and then differ from the "<date>" lines expected below.
    static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    return std::regex_replace(text, date, "<date>");
}

std::vector<std::string> lines_of(const std::string& text)
{
    // Empty lines are kept, and a text that ends in a line end gives one more, empty, entry:
    // "a\n\nb" gives "a", "", "b", while "a\n" gives "a", "".
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));  // the last line has no line end
    return lines;
}

std::vector<std::string> header(const std::string& name, int atoms, int bonds)
{
    // Ten lines, the first one empty because the file starts with a line end. The date stands
    // already masked, so compare this only with text that went through masked().
    return {"",
            "QUORVEN MINIMIZATION",
            "",
            "Date: <date>",
            "",
            "Molecule: " + name,
            "  Number of Atoms: " + std::to_string(atoms),
            "  Number of bonds: " + std::to_string(bonds),
            "",
            "    ************************************************"};
}

// The gradient stays text because it is matched character for character against the screen line. A
// number would lose the way it was printed.
struct Report {
    int iteration;
    double energy;
    std::string gradient;
};

// Checks the whole file line by line: header, the reports (three lines each), the end
// block with its banner; returns the reports.
std::vector<Report> check_file(const std::string& text, const std::vector<std::string>& head,
                               bool stopped)
{
    // regex_match must cover the whole line, so the trailing spaces in both patterns are part of
    // the format under test. An energy that is not a plain number with one decimal, such as nan,
    // does not match and ends the list of reports.
    static const std::regex first("Iteration (-?[0-9]+)  Total Energy (-?[0-9]+\\.[0-9])  Gradient (\\S+)  ");
    static const std::regex second("Bond -?[0-9]+\\.[0-9]  Angle -?[0-9]+\\.[0-9]  Torsion -?[0-9]+\\.[0-9]  "
                                   "Oop -?[0-9]+\\.[0-9]  Vdw -?[0-9]+\\.[0-9]    ");
    std::vector<std::string> lines = lines_of(masked(text));
    std::vector<Report> reports;
    // Six is the end block without any report: five tail lines and the length line. The check is
    // an EXPECT followed by a return because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_GE(lines.size(), head.size() + 6);
    if (lines.size() < head.size() + 6)
        return reports;
    for (size_t i = 0; i < head.size(); i++)
        EXPECT_EQ(lines[i], head[i]) << "header line " << i + 1;
    size_t i = head.size();
    std::smatch m;
    // The file decides how many reports there are: the loop stops at the first line that is not an
    // iteration line, and i then marks the start of the end block. With a ten-line header and four
    // reports, i ends at 10 + 12 = 22.
    while (i + 2 < lines.size() && std::regex_match(lines[i], m, first)) {
        reports.push_back({std::stoi(m[1]), std::stod(m[2]), m[3]});
        EXPECT_TRUE(std::regex_match(lines[i + 1], second)) << "line " << i + 2 << ": " << lines[i + 1];
        EXPECT_EQ(lines[i + 2], "") << "line " << i + 3;
        i += 3;
    }
    // These two empty lines come on top of the one that closes the last report, which the loop has
    // already taken.
    std::vector<std::string> tail = {
        "", "",
        stopped ? "    ****** Minimization Terminated Before Complete ******"
                : "    **********  Minimization Complete ************",
        "", "Minimization Ended: <date>"};
    // The exact count rules out stray lines between the blocks. In the example of four reports it
    // is 22 + 5 + 1 = 28 lines.
    EXPECT_EQ(lines.size(), i + tail.size() + 1) << "nothing after the length line";
    for (size_t k = 0; k < tail.size() && i + k < lines.size(); k++)
        EXPECT_EQ(lines[i + k], tail[k]) << "line " << i + k + 1;
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Length of Run: [0-9]+ seconds")))
        << lines.back();
    return reports;
}

std::vector<std::string> screen_iterations(const Session& s)
{
    // This can hold more entries than the file has reports: after a key has closed the file, the
    // final report still reaches the screen.
    std::vector<std::string> got;
    for (const std::string& line : s.out)
        if (line.rfind("Iteration ", 0) == 0)
            got.push_back(line);
    return got;
}

// What the workspace holds after a run: the force-field reference and molecule 1.
struct After {
    uint32_t ff_data = 0;
    filetest::Molecule mol;
};
After after(Session& s)
{
    // Keep this order: pc_comm is read after molecules() and before host::reset(). A workspace
    // without molecules leaves mol with no atoms, and ff_data is 0 when there is no structure.
    After a;
    std::vector<filetest::Molecule> mols = s.molecules();
    a.ff_data = pc_comm ? pc_comm->ff_data.off : 0;
    if (!mols.empty())
        a.mol = mols[0];
    host::reset();
    return a;
}

double largest_move(const filetest::Molecule& a, const filetest::Molecule& b)
{
    // The result is the largest shift along one axis, not a distance: a move of (0.03, 0.04, 0)
    // gives 0.04. Only atoms present in both lists are compared, so an empty list also gives 0.0,
    // and a test that must tell the two apart checks the atom count as well.
    double most = 0.0;
    for (size_t i = 0; i < a.atoms.size() && i < b.atoms.size(); i++) {
        most = std::max(most, std::fabs(double(a.atoms[i].x) - b.atoms[i].x));
        most = std::max(most, std::fabs(double(a.atoms[i].y) - b.atoms[i].y));
        most = std::max(most, std::fabs(double(a.atoms[i].z) - b.atoms[i].z));
    }
    return most;
}

TEST(MinimRun, FullRunToConvergence)
{
    Session s;
    prepare(s, "HEXANE");
    // Both the menu handle and the starting coordinates have to be taken before minim runs, since
    // minim removes the menu and moves the atoms.
    int menu = setup_menu(s);
    After before = after(s);
    ASSERT_NE(before.ff_data, 0u);

    s.run("minim", "");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    std::vector<Report> r = check_file(status_file(s), header("HEXANE", 20, 19), false);
    ASSERT_GE(r.size(), 3u);
    EXPECT_LT(r.back().iteration, 500) << "converged before the limit";
    for (size_t k = 0; k < r.size(); k++) {
        EXPECT_EQ(r[k].iteration, int(k)) << "one report per iteration, then the final one";
        if (k) {
            // The file gives energies to one decimal, so 0.05 lets equal values pass in spite of
            // conversion error but catches the smallest visible rise: 12.3 after 12.3 passes, 12.4
            // after 12.3 fails.
            EXPECT_LE(r[k].energy, r[k - 1].energy + 0.05) << "report " << k;
        }
    }
    EXPECT_LT(r.back().energy, r.front().energy);

    // The screen shows the same reports, three lines each, with the file's gradient.
    std::vector<std::string> screen = screen_iterations(s);
    ASSERT_EQ(screen.size(), r.size());
    for (size_t k = 0; k < r.size(); k++) {
        SCOPED_TRACE(screen[k]);
        // The gradient becomes part of a pattern, so its "." and "+" are escaped first: 1.2e+01
        // turns into 1\.2e\+01. The energy is matched loosely because the screen prints it in
        // another format than the file.
        EXPECT_TRUE(std::regex_match(screen[k],
            std::regex("Iteration " + std::to_string(k) + "  Energy \\S+  Gradient " +
                       std::regex_replace(r[k].gradient, std::regex("[.+]"), "\\$&"))));
    }
    EXPECT_EQ(s.count("7 redraw"), int(r.size()) + 1) << "each report, and the set-down";
    // The space after the handle keeps menu 1 from matching menu 12.
    EXPECT_EQ(s.count("14 menu_remove menu=" + std::to_string(menu) + " "), 1) << "menu of minsetup";

    After done = after(s);
    EXPECT_EQ(done.ff_data, 0u);
    EXPECT_EQ(done.mol.atoms.size(), 20u);
    EXPECT_GT(largest_move(before.mol, done.mol), 0.01) << "the minimised coordinates are kept";
    pctest::RunResult list = s.pchost({"list"});
    EXPECT_NE(list.out.find("Force-field data: none"), std::string::npos) << list.out;
}

TEST(MinimRun, KeysStopTheRun)
{
    // There is one poll per report. "polls 3" lets three go by without a key, so the key is seen
    // at the fourth report, iteration 3. An extended key gives a zero byte first, which does not
    // stop the run, and its code byte at the next poll, hence five reports.
    struct Case {
        const char* reason;
        const char* events;
        int reports;
    } cases[] = {
        {"a key at the fourth poll stops at the fourth report", "polls 3\nkey q\n", 4},
        {"an extended key stops when its code byte is read, one report later",
         "polls 3\nxkey 59\n", 5},
        {"a key at the first poll: one report", "key  \n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Session s;
        prepare(s, "TRIHEXAN");
        After before = after(s);
        s.run("minim", c.events);
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        std::vector<Report> r = check_file(status_file(s), header("TRIHEXAN", 65, 64), true);
        ASSERT_EQ(int(r.size()), c.reports);
        for (int k = 0; k < c.reports; k++)
            EXPECT_EQ(r[k].iteration, k);
        EXPECT_EQ(int(screen_iterations(s).size()), c.reports + 1) << "and the final report";
        After done = after(s);
        EXPECT_EQ(done.ff_data, 0u);
        // With one report the run ends at the start point, and the exact 0.0 demands that writing
        // the coordinates back changes no bit of them.
        if (c.reports > 1) {
            EXPECT_GT(largest_move(before.mol, done.mol), 0.0) << "the last point is written back";
        } else {
            EXPECT_EQ(largest_move(before.mol, done.mol), 0.0) << "stopped before any step";
        }
    }
}

TEST(MinimRun, IterationLimitZeroGivesOneReport)
{
    Session s;
    prepare(s, "ETHANE");
    // The limit is changed after minsetup has run, so minim finds it in the workspace. Reaching
    // the limit counts as a normal end, which is why check_file expects the "Complete" banner.
    ASSERT_EQ(s.pchost({"set", "iterations=0"}).status, 0);
    After before = after(s);
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    std::vector<Report> r = check_file(status_file(s), header("ETHANE", 8, 7), false);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].iteration, 0);
    EXPECT_EQ(after(s).ff_data, 0u);
    EXPECT_EQ(largest_move(before.mol, after(s).mol), 0.0) << "the start point, unchanged";
}

TEST(MinimRun, WithoutSetUpTheFileHoldsTheHeaderOnly)
{
    Session s;
    s.add_example("ETHANE.MOL");
    s.run("getmol", "item ETHANE\nquit\n");
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_TRUE(s.printed("*** INVALID FORCE FIELD DATA STRUCTURE ***"));
    std::vector<std::string> head = header("ETHANE", 8, 7);
    // The header's last line ends in a line end, so lines_of gives one empty entry after it. The
    // header is there at all because minim writes it before it refuses the missing structure.
    head.push_back("");
    EXPECT_EQ(lines_of(masked(status_file(s))), head);
    EXPECT_EQ(s.count("14 menu_remove menu=0 "), 1);
}

TEST(MinimRun, EarlyEndsLeaveNoStatusFile)
{
    Session s;
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.out, (std::vector<std::string>{"*** NO CURRENT MOLECULE ***"}));
    // The current molecule is checked before the file is created, unlike the force-field structure
    // in the test above.
    EXPECT_FALSE(pctest::file_exists(s.dir + "/MINIM.STA"));
}

TEST(MinimRun, StatusFileThatCannotBeCreatedLeavesTheStructure)
{
    Session s;
    prepare(s, "ETHANE");
    After before = after(s);
    // A directory of the same name makes opening the file for writing fail whatever rights the
    // user has, which removing write permission would not do for root.
    ASSERT_EQ(mkdir((s.dir + "/MINIM.STA").c_str(), 0755), 0);
    s.run("minim", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.out, (std::vector<std::string>{"PC-EFILE-F-FILE_OPEN_ERROR", "ERROR OPENING FILE",
                                               "Traceback:  MINIM_STATUS_OPEN"}));
    After done = after(s);
    EXPECT_EQ(done.ff_data, before.ff_data) << "the structure stays for another try";
    EXPECT_EQ(largest_move(before.mol, done.mol), 0.0);
    EXPECT_EQ(s.count("7 redraw"), 0);
}

TEST(MinimRun, DamagedStructureIsRefusedUntouched)
{
    // Each row spoils one field of a structure that was valid until then, so a refusal can only
    // come from that field. The bond row works because ETHANE has 8 atoms and 99 lies outside
    // them.
    struct Row {
        const char* reason;
        void (*damage)(ForceFieldData*);
    } rows[] = {
        {"more angles than the block holds", [](ForceFieldData* f) { f->n_angles = 30000; }},
        {"a torsion list that is gone", [](ForceFieldData* f) { f->torsions = Far<TorsionTerm>{12345678}; }},
        {"a bond naming an atom the structure lacks",
         [](ForceFieldData* f) { far_array(f->bonds, 1)[0].b = 99; }},
        {"no term energies", [](ForceFieldData* f) { f->term_energy = Far<float>{0}; }},
        // The rules the validator shares with pchost ff.
        {"a force-field type naming no atom type",
         [](ForceFieldData* f) { far_array(f->type_atype, 1)[0] = 999; }},
        {"no van der Waals pair set", [](ForceFieldData* f) { f->vdw_pairs = Far<UtlSet>{0}; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        prepare(s, "ETHANE");
        // Called for its effect, not its result: it brings the workspace into this process, so
        // that pc_comm and the structure can be reached and changed here.
        s.molecules();
        ForceFieldData* f = far_ptr(pc_comm->ff_data);
        ASSERT_NE(f, nullptr);
        uint32_t held = pc_comm->ff_data.off;
        r.damage(f);
        std::string error;
        // The damage exists only in this process until it is saved. The save must come before
        // host::reset(), and both before minim, which reads the workspace from the file.
        ASSERT_TRUE(host::save(s.dir + "/WORKSPACE.PCW", &error)) << error;
        host::reset();
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 255);
        EXPECT_TRUE(s.printed("*** INVALID FORCE FIELD DATA STRUCTURE ***"));
        EXPECT_EQ(s.count("7 redraw"), 0) << "nothing minimised, nothing written back";
        EXPECT_EQ(after(s).ff_data, held);
    }
}

TEST(MinimRun, SameMinimisationTwiceGivesTheSameFileAndCoordinates)
{
    Session s;
    prepare(s, "TRIHEXAN");
    std::string ready = s.tmp.path + "/ready.PCW";
    // minim uses up its input, since it drops the structure and moves the atoms. The second run
    // therefore needs this copy of the workspace put back first.
    pctest::copy_file(s.dir + "/WORKSPACE.PCW", ready);
    s.run("minim", "");
    std::string first = masked(status_file(s));
    std::string shown = s.pchost({"show", "1"}).out;
    pctest::copy_file(ready, s.dir + "/WORKSPACE.PCW");
    s.run("minim", "");
    std::string again = masked(status_file(s));
    // Only the length of the run may differ.
    std::regex length("Length of Run: [0-9]+ seconds");
    EXPECT_EQ(std::regex_replace(first, length, ""), std::regex_replace(again, length, ""));
    EXPECT_EQ(shown, s.pchost({"show", "1"}).out);
}

TEST(MinimRun, EnergyOfEverySampleFalls)
{
    for (const std::string& name : kSamples) {
        SCOPED_TRACE(name);
        Session s;
        prepare(s, name);
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        std::string text = status_file(s);
        std::vector<Report> r;
        std::smatch m;
        // This looks only for iteration and energy and leaves the layout to check_file in the
        // other tests. The iterator points into text, so text has to be a named string that
        // outlives the loop.
        std::regex first("Iteration (-?[0-9]+)  Total Energy (-?[0-9]+\\.[0-9])");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), first); it != std::sregex_iterator(); ++it)
            r.push_back({std::stoi((*it)[1]), std::stod((*it)[2]), ""});
        ASSERT_GE(r.size(), 2u);
        EXPECT_LT(r.back().energy, r.front().energy);
        // An energy of nan would not match the pattern and would just be missing from r, so the
        // whole text is searched for it, gradients and class energies included.
        EXPECT_EQ(text.find("nan"), std::string::npos);
    }
}

}  // namespace
