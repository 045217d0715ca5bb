// What pchost tells about a program's results, end to end: a minimisation the iteration
// limit ended (the line after `pchost run minim`, the mark of `pchost plot`), a fit
// measured against the best superposition of its pairs, minim's gradient checked against
// central differences of its energy (`pchost ff --check-gradient`), and the pairs that
// `pchost pairs` finds from two molecules' common substructure, run by fit as scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/getmol/session.h"

using looptest::Session;

namespace {

// Loads a sample molecule, or one the test placed in the folder.
void load(Session& s, const std::string& name)
{
    // A file the test has already written, such as LINEAR.MOL, is kept; otherwise the sample of
    // that name is copied in. The name goes in without its extension, because the same string is
    // also the item getmol is asked for below.
    if (!pctest::file_exists(s.dir + "/" + name + ".MOL"))
        s.add_example(name + ".MOL");
    s.run("getmol", "item " + name + "\nquit\n");
    // ASSERT_EQ returns from this helper alone: a failed load is recorded, but the calling test
    // goes on to its next step, so later failures in the same trace may only follow from this one.
    ASSERT_EQ(s.last.status, 0) << s.last.err;
}

// Each row takes a fresh session through getmol, minsetup, the setting and minim, in that order,
// since the setting has to be in place before the run it governs. The outcome is then looked for
// in minim's error text, its output, the plot file and the plot command's own output.
TEST(RunResults, TheIterationLimitIsSaidWhenItEndsARunShortOfTheTolerance)
{
    // limit_reached is compared for equality with each search below, so a false row proves that
    // the notice is absent and not merely that the run succeeded.
    struct Row {
        const char* reason;
        const char* molecule;
        const char* settings;
        bool limit_reached;
    } rows[] = {
        {"three iterations end the run far from a minimum", "TRIHEXAN", "iterations=3", true},
        {"a converged run says nothing more", "HEXANE", "iterations=500", false},
        {"a tolerance so loose the first gradient is below it", "TRIHEXAN", "tolerance=1000", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        load(s, r.molecule);
        s.run("minsetup", "");
        ASSERT_EQ(s.pchost({"set", r.settings}).status, 0);
        s.run("minim", "");
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        // The banner is expected in all three rows, even the one cut off after three iterations,
        // so it cannot tell a converged run from a stopped one. The notice checked next makes that
        // difference.
        std::string status = pctest::read_file(s.dir + "/MINIM.STA");
        EXPECT_TRUE(pctest::contains(status, "**********  Minimization Complete ************"))
            << "the banner stays as it is";
        // The limit 3 and the tolerance 0.001 are literal here, which fits the one row that
        // reaches its limit: it sets iterations=3 and leaves the tolerance alone. A further limit
        // row with other settings would need a pattern of its own.
        static const std::regex note(
            "pchost: minim stopped at its iteration limit \\(3\\) with the gradient at [0-9.]+ "
            "kcal/mol/A, above the tolerance 0.001: the molecule is not yet at a minimum. To go "
            "on from here, run minsetup and minim again, or raise the limit with 'pchost set "
            "iterations=N'\n");
        EXPECT_EQ(std::regex_search(s.last.err, note), r.limit_reached) << s.last.err;
        // This looser search matters for the rows that expect silence: a notice with changed
        // wording would escape the full pattern above, but not this phrase.
        EXPECT_EQ(pctest::contains(s.last.err, "iteration limit"), r.limit_reached) << s.last.err;
        EXPECT_FALSE(pctest::contains(s.last.out, "iteration limit")) << "the program's output is its own";

        pctest::RunResult plot = s.pchost({"plot"});
        EXPECT_EQ(plot.status, 0) << plot.err;
        std::string svg = pctest::read_file(s.dir + "/minim.svg");
        EXPECT_EQ(pctest::contains(svg, "Minimization Complete (iteration limit reached)"),
                  r.limit_reached);
        EXPECT_EQ(pctest::contains(plot.out, ", iteration limit reached"), r.limit_reached)
            << plot.out;
    }
}

// Two point sets of eight atoms, the second the first turned and shaken: the fit's two
// reference pairs start it far off, and its ten sweeps stop 0.1 A above the optimum.
const char* const kFarMain =
    "    8            7  FARMAIN\n"
    "    1 C3     -1.5722   0.0885  -0.0780\n"
    "    2 C3      0.6235   0.2514  -0.2607\n"
    "    3 C3     -2.9210   0.6749  -0.1444\n"
    "    4 C3     -1.5940   0.9913  -0.0178\n"
    "    5 C3      2.0188  -0.0473   0.0834\n"
    "    6 C3     -2.0963   0.2697   0.2208\n"
    "    7 C3      0.1391   0.4825   0.1028\n"
    "    8 C3     -2.6158   0.5165   0.0547\n";
// The atoms carry the same numbers as in kFarMain, so atom k of one set pairs with atom k of the
// other.
const char* const kFarAux =
    "    8            7  FARAUX\n"
    "    1 C3     -0.3952  -0.7623   0.0299\n"
    "    2 C3     -1.5397   0.9055  -0.1914\n"
    "    3 C3      1.5937  -3.0514  -0.0059\n"
    "    4 C3     -0.2306  -1.3680  -0.3719\n"
    "    5 C3     -0.7233   3.2382   0.1079\n"
    "    6 C3      1.6912  -1.7723   0.0208\n"
    "    7 C3     -0.8483   0.1703  -0.6319\n"
    "    8 C3      0.7974  -0.9522  -1.9186\n";
// Seven bonds join the eight atoms in a row, matching the 8 and 7 in both header lines. The text
// is appended to either atom block to complete the file, so a change in the number of atoms must
// be made in all three strings.
const char* const kChainBonds =
    "    1     1     2  SINGLE\n    2     2     3  SINGLE\n    3     3     4  SINGLE\n"
    "    4     4     5  SINGLE\n    5     5     6  SINGLE\n    6     6     7  SINGLE\n"
    "    7     7     8  SINGLE\n";

// Turns atom numbers into the events fit reads: two picks for each atom, with the same number on
// both sides of the pair, then the item that starts the fit. For {1, 2} the picks are "1 1", "3
// 1", "1 2", "3 2". The order of the list is kept, and the report's rows are checked in that
// order.
std::string pick_pairs(const std::vector<int>& atoms)
{
    std::string ev;
    for (int a : atoms)
        ev += "pick 1 " + std::to_string(a) + "\npick 3 " + std::to_string(a) + "\n";
    return ev + "item READY TO FIT\n";
}

// Runs fit on known pairs, then reads pchost's report from the error text: a heading, one row for
// each pair, and a total. The total is checked three ways: against fit's own result line, against
// the distances in the rows, and against an optimum worked out separately.
TEST(RunResults, AFitIsMeasuredAgainstTheBestSuperpositionOfItsPairs)
{
    struct Row {
        const char* reason;
        const char* main;
        const char* aux;
        std::vector<int> atoms;
        const char* shown;  // the fit's own result line
        double best;        // the best superposition's RMS, from an SVD of the same pairs
        bool short_of_it;
    } rows[] = {
        {"the butanes' six pairs: the fit finds the optimum", "BUTANEA", "BUTANEG",
         {1, 2, 3, 4, 8, 9}, "Root mean square distance =  0.690", 0.6899, false},
        {"eight shaken points: ten sweeps stop short", "FARMAIN", "FARAUX",
         {1, 2, 3, 4, 5, 6, 7, 8}, "Root mean square distance =  1.176", 1.0766, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        s.add_example("BUTANEA.MOL");
        s.add_example("BUTANEG.MOL");
        s.add_file("FARMAIN.MOL", std::string(kFarMain) + kChainBonds);
        s.add_file("FARAUX.MOL", std::string(kFarAux) + kChainBonds);
        s.run("fit", "item " + std::string(r.main) + "\nitem " + r.aux + "\n" + pick_pairs(r.atoms));
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        EXPECT_EQ(s.out.back(), r.shown) << "the fit's own output ends as it did";

        std::vector<std::string> err = pctest::split_lines(s.last.err);
        // Other lines may come before the report, so its heading is searched for. If there is
        // none, head ends equal to err.size().
        size_t head = 0;
        while (head < err.size() && !pctest::contains(err[head], "the fit's "))
            ++head;
        // The heading is at head, the n rows follow, and the total is at head + n + 1; with six
        // pairs that is head + 7. This has to hold before any of them is indexed, and it also
        // stops the test when the heading was not found.
        ASSERT_LT(head + r.atoms.size() + 1, err.size()) << s.last.err;
        EXPECT_EQ(err[head], "pchost: the fit's " + std::to_string(r.atoms.size()) +
                                 " pairs, main atom, auxiliary atom, distance (A):");
        double sum = 0.0;
        for (size_t k = 0; k < r.atoms.size(); k++) {
            std::smatch m;
            std::string row = err[head + 1 + k];
            std::string atom = std::to_string(r.atoms[k]);
            ASSERT_TRUE(std::regex_match(row, m, std::regex(" +" + std::to_string(k + 1) +
                                                            " +[A-Z0-9]+\\(" + atom + "\\) +[A-Z0-9]+\\(" +
                                                            atom + "\\) +([0-9]+\\.[0-9]{3})")))
                << row;
            // The distances are squared and summed so that the root mean square can be formed
            // again from the printed rows.
            sum += std::stod(m[1]) * std::stod(m[1]);
        }
        std::smatch m;
        std::string total = err[head + 1 + r.atoms.size()];
        ASSERT_TRUE(std::regex_match(total, m, std::regex("pchost: root mean square distance ([0-9.]+) A; "
                                                          "the best superposition of the same pairs "
                                                          "gives ([0-9.]+) A")))
            << total;
        double got = std::stod(m[1]), best = std::stod(m[2]);
        // substr(28) cuts off the words and the equals sign, leaving " 0.690", whose leading space
        // stod skips. The shown figure has three decimals and so may be off by 0.0005, which 6e-4
        // just covers.
        EXPECT_NEAR(got, std::stod(std::string(r.shown).substr(28)), 6e-4) << "the fit's result";
        EXPECT_NEAR(got, std::sqrt(sum / double(r.atoms.size())), 2e-3) << "from the rows";
        EXPECT_NEAR(best, r.best, 1e-4);
        // The total line also speaks of "the best superposition", so the word "above" is what
        // singles out the extra notice.
        bool said = pctest::contains(s.last.err, "above the best superposition");
        EXPECT_EQ(said, r.short_of_it);
        if (r.short_of_it) {
            // The 0.100 is fixed text for the one row that stops short, about 1.176 less 1.0766.
            // Another such row would need its own figure.
            EXPECT_TRUE(pctest::contains(s.last.err, "pchost: the fit ended 0.100 A above the best "
                                                     "superposition: its refinement stops after "
                                                     "ten sweeps, short of the optimum"))
                << s.last.err;
        }
    }
}

// The class rows of the check: class name -> the whole row.
std::map<std::string, std::string> check_rows(const std::string& out)
{
    std::map<std::string, std::string> rows;
    // A row counts only if the line starts with two spaces, the class name and a space; rfind with
    // position 0 tests just the start. A later line of the same class replaces the earlier one, so
    // five entries mean that each class was seen at least once.
    for (const std::string& line : pctest::split_lines(out))
        for (const char* c : {"bond", "angle", "torsion", "out-of-plane", "van der Waals"})
            if (line.rfind(std::string("  ") + c + " ", 0) == 0)
                rows[c] = line;
    return rows;
}

// A molecule may lack some kinds of term, so a class row passes either by ending in " ok" or by
// saying "no terms"; all five rows must still be there.
TEST(FfCheckGradient, EverySampleMoleculePasses)
{
    const std::vector<std::string> samples = {"ETHANE", "METHANOL", "ACETIC", "NMA", "ACETONIT",
                                              "BENZENE", "CYCLOPRO", "HEXANE", "TRIHEXAN", "TRICOSAN"};
    for (const std::string& name : samples) {
        SCOPED_TRACE(name);
        Session s;
        load(s, name);
        s.run("minsetup", "");
        pctest::RunResult r = s.pchost({"ff", "--check-gradient"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(pctest::contains(r.out, "Gradient check passed")) << r.out;
        std::map<std::string, std::string> rows = check_rows(r.out);
        EXPECT_EQ(rows.size(), 5u) << r.out;
        for (const auto& [c, row] : rows)
            EXPECT_TRUE(row.size() > 3 && (row.compare(row.size() - 3, 3, " ok") == 0 ||
                                           pctest::contains(row, "no terms")))
                << row;
    }
}

// One row has a real numerical limit that must be explained and still pass. The others plant an
// error in one term through the environment, and the check must fail with that very term in the
// row of its class.
TEST(FfCheckGradient, AKnownLimitIsNamedAndAWrongGradientFailsNamingItsTerm)
{
    struct Row {
        const char* reason;
        const char* molecule;
        const char* plant;   // the test hook's class and term, "" for none
        const char* cls;     // the class row to look at
        const char* shows;   // what that row holds
        int status;
    } rows[] = {
        {"an angle at 179.99 degrees: explained by the float cosine", "LINEAR", "", "angle",
         "term 7    C3(1)-C1(2)-N1(3)            explained: the angle is 179.99 deg", 0},
        {"a wrong bond gradient", "ETHANE", "bond 3", "bond", "term 3    C3(1)-H(4)", 1},
        {"a wrong angle gradient", "ETHANE", "angle 2", "angle", "term 2    C3(2)-C3(1)-H(4)", 1},
        {"a wrong torsion gradient", "ETHANE", "torsion 5", "torsion",
         "term 5    H(4)-C3(1)-C3(2)-H(7)", 1},
        {"a wrong van der Waals gradient", "ETHANE", "vdw 1", "van der Waals", "term 1    H(3)...H(6)", 1},
    };
    // ACETONIT with its nitrogen moved 0.0002 A off the axis: the angle at C1 is 179.99.
    std::string linear = pctest::read_file(pctest::source_dir() + "/examples/ACETONIT.MOL");
    // The 20 characters replaced and their replacement are equally long, so the columns stay in
    // place. If the sample no longer held this text, find would give npos and replace would throw,
    // rather than let the test run on an unbent molecule.
    linear.replace(linear.find("    3 N1      0.0000"), 20, "    3 N1      0.0002");
    linear.replace(linear.find("ACETONIT"), 8, "LINEAR");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        s.add_file("LINEAR.MOL", linear);
        load(s, r.molecule);
        s.run("minsetup", "");
        std::vector<std::string> env;
        // Without a plant the variable is not set at all, so the LINEAR row runs the plain check.
        if (r.plant[0])
            env.push_back(std::string("PCHOST_PLANT_GRADIENT=") + r.plant);
        pctest::RunResult out = s.pchost({"ff", "--check-gradient"}, env);
        EXPECT_EQ(out.status, r.status) << out.out << out.err;
        // A class missing from the output yields an empty string here, which then fails the search
        // for r.shows.
        std::string row = check_rows(out.out)[r.cls];
        EXPECT_TRUE(pctest::contains(row, r.shows)) << row;
        if (r.status) {
            // The size test comes first because size() - 6 is unsigned and would wrap round on a
            // shorter row.
            EXPECT_TRUE(row.size() > 6 && row.compare(row.size() - 6, 6, " WRONG") == 0) << row;
            EXPECT_TRUE(pctest::contains(row, "e-01  at ")) << "the planted 0.5: " << row;
            EXPECT_TRUE(pctest::contains(out.out, "Gradient check FAILED"));
        } else {
            EXPECT_TRUE(pctest::contains(out.out, "Gradient check passed"));
        }
    }
}

// ETHANE with the coordinates of its hydrogens 3 and 4 exchanged: the same molecule, but
// only the mapping that exchanges them back superposes it exactly (no rotation does).
std::string swapped_ethane()
{
    std::string t = pctest::read_file(pctest::source_dir() + "/examples/ETHANE.MOL");
    const std::string h3 = "       1.0277   0.0000  -0.3633", h4 = "      -0.5138  -0.8900  -0.3633";
    // The 7 is the length of "    3 H". Searching with the atom number in front matters for the
    // next line: atom 3 now holds the coordinates of atom 4, and only the number tells the two
    // lines apart.
    t.replace(t.find("    3 H" + h3), 7 + h3.size(), "    3 H" + h4);
    t.replace(t.find("    4 H" + h4), 7 + h4.size(), "    4 H" + h3);
    t.replace(t.find("ETHANE"), 6, "ETHSWAP");
    return t;
}

// Follows the pairs from choice to use: pchost pairs lists them, foretells two distances and
// writes a script; fit then runs that script, and the report after the run must agree with both
// forecasts.
TEST(Pairs, TheCommonSubstructurePairedAtTheLowestRmsAndScriptedForFit)
{
    struct Row {
        const char* reason;
        const char* main;
        const char* aux;
        bool with_h;
        int pairs;
        double best;        // the best superposition of the pairs
        double tolerance;   // on best
        const char* pair;   // one pair the listing must show ("" for none)
        bool fit_reaches;   // fit by the script ends within 1e-3 A of best
    } rows[] = {
        {"the butanes' carbons", "BUTANEA", "BUTANEG", false, 4, 0.7277, 1e-4, "C3(1)      C3(1)", false},
        {"the butanes with their hydrogens: each methyl's and methylene's hydrogens tried in "
         "every order", "BUTANEA", "BUTANEG", true, 14, 1.2658, 1e-4, "", true},
        {"benzene and paracetamol share the ring: the ring is paired", "BENZENE", "PARACETAMOL",
         false, 6, 0.02, 0.02, "", true},
        {"two hydrogens exchanged: the mapping that exchanges them back", "ETHANE", "ETHSWAP",
         true, 8, 0.0, 1e-4, "H(3)       H(4)", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        s.add_file("ETHSWAP.MOL", swapped_ethane());
        for (const char* name : {"BUTANEA", "BUTANEG", "BENZENE", "ETHANE"})
            s.add_example(std::string(name) + ".MOL");
        s.add_example("PARACET.smi");
        // PARACETAMOL is not asked for here, because it comes from a SMILES file and is brought in
        // by pchost import once getmol has ended.
        s.run("getmol", "item " + std::string(r.main) + "\n" +
                            (std::string(r.aux) == "PARACETAMOL" ? "" : "item " + std::string(r.aux) + "\n") +
                            "quit\n");
        ASSERT_EQ(s.last.status, 0) << s.last.err;
        if (std::string(r.aux) == "PARACETAMOL") {
            ASSERT_EQ(s.pchost({"import", "PARACET.smi"}).status, 0);
        }

        std::vector<std::string> args = {"pairs", r.main, r.aux, "-o", "fit.events"};
        if (r.with_h)
            args.push_back("--with-h");
        pctest::RunResult p = s.pchost(args);
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(p.out, m, std::regex("^([0-9]+) pairs of molecule")))
            << p.out;
        EXPECT_EQ(std::stoi(m[1]), r.pairs);
        ASSERT_TRUE(std::regex_search(p.out, m, std::regex("the best superposition of these pairs "
                                                           "gives a root mean square distance of "
                                                           "([0-9.]+) A, fit by them in this order "
                                                           "([0-9.]+) A")))
            << p.out;
        double best = std::stod(m[1]), predicted = std::stod(m[2]);
        EXPECT_NEAR(best, r.best, r.tolerance);
        if (r.pair[0]) {
            EXPECT_TRUE(pctest::contains(p.out, r.pair)) << p.out;
        }

        // The script as it stands: fit moves AUX onto MAIN by the pairs, and pchost's
        // measure after the run agrees with what pairs foretold.
        std::string script = pctest::read_file(s.dir + "/fit.events");
        // Counts the script's event lines as newlines less '#' characters, which relies on one '#'
        // in each comment line. Expected are two molecule items, two picks for each pair and the
        // closing item: 2 + 8 + 1 = 11 for four pairs.
        EXPECT_EQ(int(std::count(script.begin(), script.end(), '\n')) -
                      int(std::count(script.begin(), script.end(), '#')),
                  2 + 2 * r.pairs + 1)
            << script;
        s.run("fit", script);
        EXPECT_EQ(s.last.status, 0) << s.last.err;
        ASSERT_TRUE(std::regex_search(s.last.err, m, std::regex("root mean square distance ([0-9.]+) A; "
                                                                "the best superposition of the same "
                                                                "pairs gives ([0-9.]+) A")))
            << s.last.err;
        double got = std::stod(m[1]);
        EXPECT_NEAR(std::stod(m[2]), best, 1e-4);
        EXPECT_NEAR(got, predicted, 1e-3) << "pairs foretells fit's result";
        // Checked in both directions: the butanes' four carbons must end more than 1e-3 A above
        // the optimum, and the other rows within it.
        EXPECT_EQ(got - best <= 1e-3, r.fit_reaches) << got << " against " << best;
        EXPECT_TRUE(pctest::contains(s.out.back(), "Root mean square distance ="));
    }
}

// All rows share one session holding two molecules, so number 9 names none. Status 2 goes with
// arguments that cannot make a pair, status 1 with a molecule that is not there or a common part
// that is too small: ethane and methanol share a single heavy atom.
TEST(Pairs, WrongMoleculesAreRefusedClearly)
{
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {{"pairs", "1", "1"}, 2, "MAIN and AUX are the same molecule (1)"},
        {{"pairs", "1", "9"}, 1, "9"},
        {{"pairs", "1"}, 2, "which auxiliary molecule?"},
        {{"pairs", "ETHANE", "METHANOL"}, 1, "have only 1 heavy atom in common; a fit needs at least 3"},
    };
    Session s;
    s.add_example("ETHANE.MOL");
    s.add_example("METHANOL.MOL");
    s.run("getmol", "item ETHANE\nitem METHANOL\nquit\n");
    for (const Row& r : rows) {
        pctest::RunResult p = s.pchost(r.args);
        SCOPED_TRACE(p.err);
        EXPECT_EQ(p.status, r.status);
        EXPECT_TRUE(pctest::contains(p.err, r.says));
    }
}

}  // namespace
