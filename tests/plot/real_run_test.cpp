// The plot of a real minimization: a sample molecule loaded, set up and minimized under
// pchost, its MINIM.STA plotted, and the views drawn after the run.
#include <gtest/gtest.h>

#include <string>

#include "platform/view/view.h"
#include "tests/getmol/session.h"
#include "tests/plot/fixture.h"
#include "tests/view/tools.h"

namespace {

using looptest::Session;

TEST(RealRun, MinimizedSampleEnergyFallsInThePlot)
{
    Session s;
    s.add_example("NMA.MOL");
    s.run("getmol", "item NMA\nquit\n");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    s.run("minsetup", "");
    ASSERT_EQ(s.last.status, 0) << s.last.err;
    s.run("minim", "");
    ASSERT_EQ(s.last.status, 0) << s.last.err;

    std::string text = pctest::read_file(s.dir + "/MINIM.STA");
    view::Status st;
    std::string error;
    ASSERT_TRUE(view::status_parse(text, &st, &error)) << error;
    EXPECT_TRUE(st.problems.empty());
    ASSERT_GE(st.reports.size(), 3u);
    EXPECT_EQ(st.end, view::RunEnd::kComplete);
    EXPECT_LT(st.reports.back().energy, st.reports.front().energy);

    pctest::RunResult r = s.pchost({"plot"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "minim.svg: " + std::to_string(st.reports.size()) +
                         " reports, minimization complete\n");
    std::string svg = pctest::read_file(s.dir + "/minim.svg");
    EXPECT_EQ(viewtest::xml_problem(svg), "");
    auto pts = plottest::points(svg, "total-energy");
    ASSERT_EQ(pts.size(), st.reports.size());
    EXPECT_GT(pts.back().second, pts.front().second);  // lower on the page: the energy fell
    std::string why;
    viewtest::Image img = viewtest::render_svg(s.dir + "/minim.svg", &why);
    if (!img.empty()) {
        EXPECT_TRUE(viewtest::colour_near(img, pts.front().first, pts.front().second, 0xFFFFFF, 1, 30));
        EXPECT_TRUE(viewtest::colour_near(img, pts.back().first, pts.back().second, 0xFFFFFF, 1, 30));
    }

    // The views after the run: the minimized molecule in the main view.
    r = s.pchost({"view", "-o", "after.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "after.svg: MAIN WINDOW 1 picture, AUXILIARY WINDOW empty\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(viewtest::xml_problem(pctest::read_file(s.dir + "/after.svg")), "");
}

}  // namespace
