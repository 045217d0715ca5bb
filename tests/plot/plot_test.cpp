// The energy plot: the total energy's line falls where the run's energy fell, the
// gradient and the five terms are drawn, the ending is noted; rendered with a real
// renderer; and pchost plot run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/view/view.h"
#include "tests/plot/fixture.h"
#include "tests/support/support.h"
#include "tests/view/tools.h"

namespace {

using namespace plottest;

using pctest::contains;

// Takes the run through its text form and the parser before drawing, so the plot is made from the
// rounded values a status file holds and not from the doubles in run. The parse is checked with
// EXPECT because the ASSERT macros need a function that returns void.
std::string plotted(const StatusRun& run)
{
    view::Status st;
    std::string error;
    EXPECT_TRUE(view::status_parse(status_text(run), &st, &error)) << error;
    return view::status_svg(st, "MINIM.STA");
}

TEST(EnergyPlot, TotalEnergyFallsAsTheRunsEnergyFell)
{
    // The energies are 5 + 35 / (1 + k): 40, 22.5, 16.7 and so on down to 9.4, each lower than the
    // one before even after rounding to one decimal. The strict comparisons below depend on that.
    std::string svg = plotted(falling_run(8));
    EXPECT_EQ(viewtest::xml_problem(svg), "");
    auto total = points(svg, "total-energy");
    ASSERT_EQ(total.size(), 8u);
    for (size_t k = 1; k < total.size(); ++k) {
        EXPECT_GT(total[k].first, total[k - 1].first);    // iterations to the right
        // SVG y grows downwards, so a falling energy means a rising y.
        EXPECT_GT(total[k].second, total[k - 1].second);  // lower energy lower on the page
    }
    // The gradient falls by half a decade a report: equal steps on the log axis.
    auto grad = points(svg, "gradient");
    // The gradients are 2.5, 0.79, 0.25, 0.079 and so on, each the one before divided by the
    // square root of ten. The first step is the measure for all later ones.
    ASSERT_EQ(grad.size(), 8u);
    for (size_t k = 2; k < grad.size(); ++k)
        EXPECT_NEAR(grad[k].second - grad[k - 1].second, grad[1].second - grad[0].second,
                    0.5);  // the gradient is printed to 2 digits
    for (const char* term : {"term-bond", "term-angle", "term-torsion", "term-oop", "term-vdw"})
        EXPECT_EQ(points(svg, term).size(), 8u) << term;
    // The angle brackets tie the match to the full content of a text element, so the note cannot
    // pass as part of a longer sentence.
    EXPECT_TRUE(contains(svg, ">Minimization Complete<"));
    EXPECT_TRUE(contains(svg, "Minimization of FORMALD  (4 atoms, 3 bonds)"));
    EXPECT_TRUE(contains(svg, "length of run 3 s"));
}

TEST(EnergyPlot, EndingsAreNoted)
{
    struct Row {
        Ending ending;
        int reports;
        const char* note;
    };
    // The last note has no closing bracket, so only the start of that text is checked.
    const Row rows[] = {
        {Ending::kTerminated, 3, ">Minimization Terminated Before Complete<"},
        {Ending::kNone, 3, ">No end banner: the run did not finish, or the file was cut short<"},
        {Ending::kNone, 0, ">No iterations recorded. No end banner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        StatusRun run = falling_run(row.reports);
        run.ending = row.ending;
        std::string svg = plotted(run);
        EXPECT_EQ(viewtest::xml_problem(svg), "");
        EXPECT_TRUE(contains(svg, row.note));
        // points returns an empty list when the polyline is not in the drawing, so the row without
        // reports passes whether the line is absent or empty.
        EXPECT_EQ(points(svg, "total-energy").size(), size_t(row.reports));
    }
}

TEST(EnergyPlot, RenderedTheLineRunsDownToTheRight)
{
    pctest::TempDir dir;
    std::string svg = plotted(falling_run(8));
    pctest::write_file(dir.file("plot.svg"), svg);
    std::string why;
    viewtest::Image img = viewtest::render_svg(dir.file("plot.svg"), &why);
    // The test is skipped only when the renderer is not installed. If rsvg-convert is found and
    // still gives no image, the ASSERT below fails with the reason.
    if (img.empty() && viewtest::find_tool("rsvg-convert").empty())
        GTEST_SKIP() << "rendering not checked: " << why;
    ASSERT_FALSE(img.empty()) << why;
    auto total = points(svg, "total-energy");
    uint32_t white = 0xFFFFFF;
    // The polyline's SVG coordinates are used directly as image positions, which holds as long as
    // the drawing is rendered at its own size.
    EXPECT_TRUE(viewtest::colour_near(img, total.front().first, total.front().second, white, 1, 30));
    EXPECT_TRUE(viewtest::colour_near(img, total.back().first, total.back().second, white, 1, 30));
    // Above the last point, at its iteration, the line is not there: the energy is lower.
    EXPECT_FALSE(viewtest::colour_near(img, total.back().first - 3, total.front().second, white, 2, 30));
}

TEST(PchostPlot, WritesThePlotOrSaysWhatIsWrong)
{
    pctest::TempDir dir;
    pctest::write_file(dir.file("MINIM.STA"), status_text(falling_run(3)));
    std::string cut = status_text(falling_run(3));
    pctest::write_file(dir.file("CUT.STA"), cut.substr(0, cut.find("Iteration 3") + 15));
    pctest::write_file(dir.file("BENZENE.MOL"), "BENZENE\n    6    6\n");
    // Status 2 stands for a command line that cannot be understood, status 1 for a file or output
    // name that is refused. A damaged but readable file still gives 0, with the warning on
    // standard error.
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
        const char* file;  // written, "" = none
    };
    // The empty argument list relies on the MINIM.STA written above and on the default output
    // minim.svg. A.STA and B.STA do not exist, so that row also shows that the arguments are
    // checked before a file is opened.
    const Row rows[] = {
        {{}, 0, "minim.svg: 3 reports, minimization complete\n", "", "minim.svg"},
        {{"MINIM.STA", "-o", "run.svg"}, 0, "run.svg: 3 reports, minimization complete\n", "",
         "run.svg"},
        {{"CUT.STA", "-o", "cut.svg"}, 0, "cut.svg: 2 reports, no end banner\n",
         "pchost: plot: CUT.STA, line 17: the file ends in the middle of this line; it is left out\n",
         "cut.svg"},
        {{"BENZENE.MOL"}, 1, "",
         "pchost: plot: BENZENE.MOL is not a minimization status file: it does not begin with "
         "\"QUORVEN MINIMIZATION\"\n", ""},
        {{"NONE.STA"}, 1, "", "pchost: plot: cannot open NONE.STA: No such file or directory\n", ""},
        {{"A.STA", "B.STA"}, 2, "", "pchost: plot: unexpected argument 'B.STA' (see 'pchost plot --help')\n", ""},
        {{"--log"}, 2, "", "pchost: plot: unknown option '--log' (see 'pchost plot --help')\n", ""},
        {{"-o", "minim.png"}, 1, "",
         "pchost: plot: minim.png: pchost writes SVG and HTML, not png: name it .svg and "
         "convert it, for example with rsvg-convert\n", ""},
    };
    for (const Row& row : rows) {
        // Refused rows are traced by their error text and the plain successes, which have none, by
        // their output.
        SCOPED_TRACE(row.err[0] ? row.err : row.out);
        std::vector<std::string> argv = {"pchost", "plot"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        pctest::RunResult r = pctest::run(argv, dir.path);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        if (row.file[0]) {
            EXPECT_EQ(viewtest::xml_problem(pctest::read_file(dir.file(row.file))), "");
        }
    }
    // No temporary file of a refused or failed write is left beside the drawing.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().rfind("minim.svg.tmp", 0), std::string::npos)
            << entry.path();
    // The input of that row was fine, so only the png name stood in the way, and nothing may be
    // written under it.
    EXPECT_FALSE(pctest::file_exists(dir.file("minim.png")));
}

}  // namespace
