// The drawing options on rendered images: without hydrogens no hydrogen is drawn, side by
// side four molecules shown on top of each other lie apart, numbers label each atom as a
// pick names it; and the SVG names every atom in a tooltip. Rendered with rsvg-convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/view/scenes.h"
#include "tests/view/tools.h"

namespace {

using namespace viewtest;

#define RENDER_OR_SKIP(img, dir, svg)                                  \
    std::string why_##img;                                             \
    pctest::write_file((dir).file(#img ".svg"), svg);                  \
    Image img = render_svg((dir).file(#img ".svg"), &why_##img);       \
    if (img.empty() && find_tool("rsvg-convert").empty())              \
        GTEST_SKIP() << "rendering not checked: " << why_##img;       \
    ASSERT_FALSE(img.empty()) << why_##img

std::string styled_svg(const view::Style& style)
{
    view::Scene scene = view::scene_read();
    view::style_apply(&scene, style);
    return view::scene_svg(scene, view::Which::kMain);
}

// The box of the pixels of one colour inside the main panel's drawing area.
struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    bool overlaps(const PixelBox& o) const
    {
        return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
};

PixelBox pixels_of(const Image& img, uint32_t colour, int tol = 24)
{
    view::Box area = view::drawing_box(0);
    PixelBox b;
    for (int y = int(area.top); y < int(area.top + area.height); ++y)
        for (int x = int(area.left); x < int(area.left + area.width); ++x)
            if (near(img.at(x, y), colour, tol)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ViewStyle, WithoutHydrogensNoHydrogenIsDrawn)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    uint32_t white = rgb(view::palette(type_colour("H")));
    view::Style no_h;
    no_h.no_h = true;
    std::string with = styled_svg({}), without = styled_svg(no_h);
    EXPECT_EQ(count(with, "data-atom="), 4);
    EXPECT_EQ(count(without, "data-atom="), 2);
    RENDER_OR_SKIP(all, dir, with);
    RENDER_OR_SKIP(heavy, dir, without);
    // The hydrogens (their dots, half bonds and labels) are the only white of the drawing.
    EXPECT_GT(pixels_of(all, white, 8).count, 20);
    EXPECT_EQ(pixels_of(heavy, white, 8).count, 0);
    // The carbon and the oxygen are still there.
    uint32_t oxygen = rgb(view::palette(type_colour("O2")));
    EXPECT_GT(pixels_of(heavy, oxygen, 8).count, 0);
}

TEST(ViewStyle, SideBySideFourMoleculesShownOnTopOfEachOtherLieApart)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    for (const char* name : {"FORM1", "FORM2", "FORM3", "FORM4"})
        shown_molecule(name, kFormaldehyde, kFormaldehydeBonds);
    view::Style coloured;
    coloured.colour_molecule = true;
    view::Style grid = coloured;
    grid.grid = true;
    RENDER_OR_SKIP(stacked, dir, styled_svg(coloured));
    RENDER_OR_SKIP(apart, dir, styled_svg(grid));
    // Each molecule in a colour of its own: its pixels' box is the molecule's.
    view::Scene scene = view::scene_read();
    view::style_apply(&scene, grid);
    ASSERT_EQ(scene.main.pictures.size(), 4u);
    std::vector<PixelBox> on_top, side_by_side;
    for (const view::Picture& p : scene.main.pictures) {
        uint32_t c = rgb(view::palette(p.atoms[0].colour));
        on_top.push_back(pixels_of(stacked, c));
        side_by_side.push_back(pixels_of(apart, c));
    }
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("molecule " + std::to_string(i + 1));
        EXPECT_GT(side_by_side[i].count, 20);
        for (size_t j = i + 1; j < 4; ++j) {
            EXPECT_FALSE(side_by_side[i].overlaps(side_by_side[j])) << "and " << j + 1;
            // The host's placement draws them on top of each other (only the last shows).
            EXPECT_TRUE(on_top[j].count == 0 || on_top[i].count == 0 ||
                        on_top[i].overlaps(on_top[j]));
        }
    }
    // Only the drawing moved: the host's records are as they were.
    view::Scene host_scene = view::scene_read();
    EXPECT_EQ(host_scene.main.pictures[0].atoms[0].x, host_scene.main.pictures[3].atoms[0].x);
}

TEST(ViewStyle, LabelsAreTheOnesAskedForAndEveryAtomIsNamedInATooltip)
{
    pctest::fresh_workspace();
    int16_t m = shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    struct Row {
        view::Labels labels;
        std::vector<std::string> texts;
        const char* reason;
    };
    const Row rows[] = {
        {view::Labels::kHost, {"C2", "O2", "H", "H"}, "the host's labels (the type names here)"},
        {view::Labels::kType, {"C2", "O2", "H", "H"}, "type names"},
        {view::Labels::kElement, {"C", "O", "H", "H"}, "element symbols"},
        {view::Labels::kNumber, {"1", "2", "3", "4"}, "the numbers a pick names"},
        {view::Labels::kNone, {}, "no labels"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        view::Style style;
        style.labels = row.labels;
        view::Scene scene = view::scene_read();
        view::style_apply(&scene, style);
        std::vector<std::string> texts;
        for (const view::Label& l : scene.main.pictures[0].labels)
            texts.push_back(l.text);
        EXPECT_EQ(texts, row.texts);
        std::string svg = view::scene_svg(scene, view::Which::kMain);
        for (const std::string& t : row.texts)
            EXPECT_NE(svg.find(">" + t + "</text>"), std::string::npos) << t;
        // Whatever the labels, each atom's tooltip names it as a pick does.
        EXPECT_NE(svg.find("<title>molecule " + std::to_string(m) + " FORMALD, atom 2 (" +
                           (row.texts.empty() ? "O2" : row.texts[1]) + ")</title>"),
                  std::string::npos)
            << svg;
    }
}

TEST(ViewStyle, NumberLabelsAreDrawnBesideTheirAtoms)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
    view::Style numbers, none;
    numbers.labels = view::Labels::kNumber;
    none.labels = view::Labels::kNone;
    RENDER_OR_SKIP(numbered, dir, styled_svg(numbers));
    RENDER_OR_SKIP(bare, dir, styled_svg(none));
    // Where each number is written (beside its atom, up and to the right), the drawing
    // differs from the one without labels.
    std::vector<double> xy;
    for (const AtomSpec& a : kFormaldehyde) {
        std::array<double, 3> p = placed(a, kIdentity, kNoShift, 1.0f);
        xy.push_back(p[0]);
        xy.push_back(p[1]);
    }
    view::Fit f = view::fit_points(xy, view::drawing_box(0));
    for (size_t k = 0; k < kFormaldehyde.size(); ++k) {
        SCOPED_TRACE("atom " + std::to_string(k + 1));
        int x = int(f.sx(xy[2 * k])) + 6, y = int(f.sy(xy[2 * k + 1])) - 5;
        int changed = 0;
        for (int dy = -9; dy <= 1; ++dy)
            for (int dx = 0; dx <= 7; ++dx)
                changed += !near(numbered.at(x + dx, y + dy), bare.at(x + dx, y + dy), 30);
        EXPECT_GT(changed, 5);
    }
}

TEST(ViewStyle, OptionsReadAndWrittenAsOneText)
{
    struct Row {
        const char* text;
        bool ok;
        const char* reason;
    };
    const Row rows[] = {
        {"", true, "the default"},
        {"labels=number,no-h,layout=grid,colour=molecule", true, "all at once"},
        {"labels=element", true, "one"},
        {"labels=colour", false, "a label kind that is none"},
        {"layout=spiral", false, "a layout that is none"},
        {"no-h=1", false, "a value for a flag"},
        {"shadow", false, "an option that is none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        view::Style s;
        std::string error;
        EXPECT_EQ(view::style_parse(row.text, &s, &error), row.ok) << error;
        if (row.ok)
            EXPECT_EQ(view::style_text(s), row.text);
        else
            EXPECT_FALSE(error.empty());
    }
}

}  // namespace
