// The view page in a real headless browser: the molecule is visible where it projects, the
// atom under the pointer is named, a drag with the mouse turns the picture, the wheel
// zooms it, and the page raises no console error. Skipped when no browser is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/view/browser.h"
#include "tests/view/scenes.h"
#include "tests/view/tools.h"

namespace {

using namespace viewtest;

struct Canvas {
    double left = 0, top = 0;
};

// The main view's canvas on the page, from the page itself.
Canvas main_canvas(Browser* b)
{
    std::string r = browser_eval(
        b, "(function(){var r=document.querySelector('#view-main canvas').getBoundingClientRect();"
           "return r.left+','+r.top;})()");
    Canvas c;
    if (std::sscanf(r.c_str(), "%lf,%lf", &c.left, &c.top) != 2)
        ADD_FAILURE() << "no canvas: '" << r << "'";
    return c;
}

int differing(const Image& a, const Image& b)
{
    int n = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x)
            n += !near(a.at(x, y), b.at(x, y), 8);
    return n;
}

TEST(ViewPage, MoleculeIsVisibleNamedOnHoverAndTurnsWithADrag)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    int16_t m = shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    std::string page = view::scene_page(view::scene_read(), view::Which::kBoth);
    // Self-contained: nothing is loaded from anywhere.
    for (const char* ref : {"http:", "https:", "src=", "url(", "@import", "<link"})
        EXPECT_EQ(page.find(ref), std::string::npos) << ref;
    pctest::write_file(dir.file("view.html"), page);

    Browser b;
    std::string why;
    if (!browser_start(&b, 1240, 720, &why)) {
        browser_stop(&b);
        if (find_tool("chromium").empty())
            GTEST_SKIP() << "page not checked in a browser: " << why;
        FAIL() << why;
    }
    ASSERT_TRUE(browser_open(&b, "file://" + dir.file("view.html"), &why)) << why;
    EXPECT_EQ(browser_eval(&b, "document.body.getAttribute('data-ready')"), "1");
    Canvas c = main_canvas(&b);
    Image before = browser_screenshot(&b);
    ASSERT_FALSE(before.empty());

    // Each atom in its colour where the view's fit puts it on the canvas.
    std::vector<double> xy;
    for (const AtomSpec& a : kFormaldehyde) {
        std::array<double, 3> p = placed(a, kIdentity, kNoShift, 1.0f);
        xy.push_back(p[0]);
        xy.push_back(p[1]);
    }
    view::Fit f = view::fit_points(
        xy, {view::kPad, 0, view::kPanelSize - 2 * view::kPad,
             view::kPanelSize - view::kTitleBand - view::kPad});
    for (size_t k = 0; k < kFormaldehyde.size(); ++k) {
        SCOPED_TRACE("atom " + std::to_string(k + 1));
        double x = c.left + f.sx(xy[2 * k]), y = c.top + f.sy(xy[2 * k + 1]);
        EXPECT_TRUE(colour_near(before, x, y, rgb(view::palette(type_colour(kFormaldehyde[k].type))), 1))
            << std::hex << before.at(int(x), int(y));
    }

    // Pointing at the oxygen names it.
    double ox = c.left + f.sx(xy[2]), oy = c.top + f.sy(xy[3]);
    ASSERT_TRUE(browser_mouse(&b, "mouseMoved", ox + 2, oy + 1, "none"));
    EXPECT_EQ(browser_eval(&b, "document.querySelector('#view-main .info').textContent"),
              "molecule " + std::to_string(m) + " FORMALD, atom 2 (O2)");

    // A drag across the canvas turns the molecule: the picture changes, and the oxygen
    // is no longer where it was.
    double sx = c.left + 280, sy = c.top + 250;
    ASSERT_TRUE(browser_mouse(&b, "mousePressed", sx, sy, "left"));
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(browser_mouse(&b, "mouseMoved", sx + 20 * step, sy + 8 * step, "left"));
    ASSERT_TRUE(browser_mouse(&b, "mouseReleased", sx + 120, sy + 48, "left"));
    Image turned = browser_screenshot(&b);
    ASSERT_FALSE(turned.empty());
    EXPECT_GT(differing(before, turned), 200);
    EXPECT_FALSE(colour_near(turned, ox, oy, rgb(view::palette(type_colour("O2"))), 1));

    // The wheel zooms: the picture changes again.
    ASSERT_FALSE(browser_call(&b, "Input.dispatchMouseEvent",
                              "{\"type\":\"mouseWheel\",\"x\":" + std::to_string(sx) + ",\"y\":" +
                                  std::to_string(sy) + ",\"deltaX\":0,\"deltaY\":-400}")
                     .empty());
    Image zoomed = browser_screenshot(&b);
    EXPECT_GT(differing(turned, zoomed), 200);

    std::vector<std::string> errors = browser_errors(&b);
    for (const std::string& e : errors)
        ADD_FAILURE() << "console: " << e;
    browser_stop(&b);
}

}  // namespace
