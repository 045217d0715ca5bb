// The views drawn from the host's records: what a scene reads, the SVG parsed as XML and
// rendered by a real renderer, with the atoms of known molecules found in their colours
// where their placed coordinates project, in both views; empty and damaged views.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/view/scenes.h"
#include "tests/support/support.h"
#include "tests/view/tools.h"

namespace {

using namespace viewtest;

using pctest::contains;

// Renders the SVG, or skips the test when no renderer is installed.
#define RENDER_OR_SKIP(img, dir, svg)                                  \
    std::string why_##img;                                             \
    pctest::write_file((dir).file("v.svg"), svg);                      \
    Image img = render_svg((dir).file("v.svg"), &why_##img);           \
    if (img.empty() && find_tool("rsvg-convert").empty())              \
        GTEST_SKIP() << "rendering not checked: " << why_##img;       \
    ASSERT_FALSE(img.empty()) << why_##img

TEST(ViewScene, ReadsLineEndsLabelsAndColoursAsTheDisplayStoredThem)
{
    pctest::fresh_workspace();
    int16_t m = shown_molecule("FORMALD   ", kFormaldehyde, kFormaldehydeBonds);
    view::Scene s = view::scene_read();
    EXPECT_TRUE(s.problems.empty());
    ASSERT_EQ(s.main.pictures.size(), 1u);
    EXPECT_TRUE(s.aux.pictures.empty());
    const view::Picture& p = s.main.pictures[0];
    EXPECT_EQ(p.molecule, m);
    EXPECT_EQ(p.name, "FORMALD");  // trailing blanks dropped
    ASSERT_EQ(p.atoms.size(), 4u);
    EXPECT_FLOAT_EQ(p.atoms[1].x, float(int16_t(1.21f * 400.0)) / 400.0f);
    ASSERT_EQ(p.bonds.size(), 3u);
    // The C=O bond: style 2, drawn in the colours of its two ends.
    EXPECT_EQ(p.bonds[0].a, 0);
    EXPECT_EQ(p.bonds[0].b, 1);
    EXPECT_EQ(p.bonds[0].style, 2);
    EXPECT_EQ(p.bonds[0].colour_a, type_colour("C2"));
    EXPECT_EQ(p.bonds[0].colour_b, type_colour("O2"));
    EXPECT_EQ(p.bonds[1].style, 1);
    ASSERT_EQ(p.labels.size(), 4u);
    EXPECT_EQ(p.labels[1].text, "O2");
    EXPECT_EQ(p.atoms[3].colour, type_colour("H"));
}

TEST(ViewSvg, AtomsAppearInTheirColoursWhereTheyProjectInBothViews)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds, 1);
    int16_t aux = shown_molecule("TURNED", kFormaldehyde, kFormaldehydeBonds, 2);
    // The auxiliary picture turned a quarter about z, shifted and magnified by the host.
    const float rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, shift[3] = {200, 0, 0};
    const float scale = 2.0f;
    uint8_t state[kPictureStateBytes] = {};
    std::memcpy(state, rot, sizeof rot);
    std::memcpy(state + 36, shift, sizeof shift);
    std::memcpy(state + 48, &scale, sizeof scale);
    int16_t aux_pic = PC_MOL_FIND_HDR(aux)->picture;
    host_picture_set_state(aux_pic, state);
    // Atom 3 of the auxiliary molecule marked in yellow, as fit marks a picked atom.
    host_colour_vertex(host_picture_find(aux_pic), 14, 2, 111);

    view::Scene scene = view::scene_read();
    std::string svg = view::scene_svg(scene, view::Which::kBoth);
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_TRUE(contains(svg, ">MAIN WINDOW<") && contains(svg, ">AUXILIARY WINDOW<"));
    EXPECT_TRUE(contains(svg, "FORMALD") && contains(svg, "TURNED"));
    RENDER_OR_SKIP(img, dir, svg);
    EXPECT_EQ(img.width, int(view::kMargin * 3 + view::kPanelSize * 2));

    struct Case {
        int slot;
        const float* rot;
        const float* shift;
        float scale;
        const char* reason;
    };
    const Case cases[] = {{0, kIdentity, kNoShift, 1.0f, "main view, unplaced"},
                          {1, rot, shift, scale, "auxiliary view, turned and shifted"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::array<double, 3>> at;
        std::vector<double> xy;
        for (const AtomSpec& a : kFormaldehyde) {
            at.push_back(placed(a, c.rot, c.shift, c.scale));
            xy.push_back(at.back()[0]);
            xy.push_back(at.back()[1]);
        }
        view::Fit f = view::fit_points(xy, view::drawing_box(c.slot));
        for (size_t k = 0; k < at.size(); ++k) {
            SCOPED_TRACE("atom " + std::to_string(k + 1));
            uint32_t want = rgb(view::palette(type_colour(kFormaldehyde[k].type)));
            EXPECT_TRUE(colour_near(img, f.sx(at[k][0]), f.sy(at[k][1]), want, 1))
                << std::hex << img.at(int(f.sx(at[k][0])), int(f.sy(at[k][1])));
        }
        // The C=O bond in two colours: the carbon's near the carbon, the oxygen's near
        // the oxygen.
        auto along = [&](double t, size_t i) { return at[0][i] + t * (at[1][i] - at[0][i]); };
        EXPECT_TRUE(colour_near(img, f.sx(along(0.3, 0)), f.sy(along(0.3, 1)),
                                rgb(view::palette(type_colour("C2"))), 2));
        EXPECT_TRUE(colour_near(img, f.sx(along(0.7, 0)), f.sy(along(0.7, 1)),
                                rgb(view::palette(type_colour("O2"))), 2));
        // The ring of the marked atom, 8 pixels around it.
        bool ring = colour_near(img, f.sx(at[2][0]) + 8, f.sy(at[2][1]), rgb(view::palette(14)), 1);
        EXPECT_EQ(ring, c.slot == 1);
    }
}

TEST(ViewSvg, NearerBondsAreDrawnOverFartherOnes)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // An O-O bond behind (z = -1) crossing an N-N bond in front (z = +1), both through
    // the origin as seen from the front; listed far one last, so order must come from depth.
    shown_molecule("CROSS", {{"N3", 0, -1, 1}, {"N3", 0, 1, 1}, {"O3", -1, 0, -1}, {"O3", 1, 0, -1}},
                   {{kBondSingle, 1, 2}, {kBondSingle, 3, 4}});
    view::Scene scene = view::scene_read();
    std::string svg = view::scene_svg(scene, view::Which::kMain);
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_FALSE(contains(svg, "AUXILIARY WINDOW"));
    RENDER_OR_SKIP(img, dir, svg);
    view::Fit f = view::fit_points({0, -1, 0, 1, -1, 0, 1, 0}, view::drawing_box(0));
    EXPECT_TRUE(colour_near(img, f.sx(0), f.sy(0), rgb(view::palette(type_colour("N3"))), 0, 20))
        << std::hex << img.at(int(f.sx(0)), int(f.sy(0)));
    // The far bond comes first in the drawing, so the near one covers it.
    size_t first = svg.find("stroke=\"" + std::string(view::palette(type_colour("O3"))));
    size_t near_line = svg.find("stroke=\"" + std::string(view::palette(type_colour("N3"))));
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(near_line, std::string::npos);
    EXPECT_LT(first, near_line);
}

TEST(ViewSvg, EmptyViewsAreTitledPanels)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    view::Scene scene = view::scene_read();
    EXPECT_TRUE(scene.main.pictures.empty() && scene.aux.pictures.empty());
    std::string svg = view::scene_svg(scene, view::Which::kBoth);
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_TRUE(contains(svg, ">MAIN WINDOW<") && contains(svg, ">AUXILIARY WINDOW<"));
    EXPECT_TRUE(contains(svg, ">(empty)<"));
    RENDER_OR_SKIP(img, dir, svg);
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot == 0 ? "main" : "auxiliary");
        view::Box area = view::drawing_box(slot);
        int drawn = 0;
        for (int y = int(area.top); y < int(area.top + area.height); y += 2)
            for (int x = int(area.left); x < int(area.left + area.width); x += 2)
                drawn += !near(img.at(x, y), 0x101018, 4);
        EXPECT_EQ(drawn, 0);
        // The title is drawn: light pixels in the title band.
        view::Box box = view::panel_box(slot);
        int title = 0;
        for (int y = int(box.top) + 8; y < int(box.top) + 30; ++y)
            for (int x = int(box.left) + 10; x < int(box.left) + 140; ++x)
                title += near(img.at(x, y), 0xFFFFFF, 80);
        EXPECT_GT(title, 20);
    }
}

TEST(ViewSvg, NamesAndLabelsAreSafeXml)
{
    pctest::fresh_workspace();
    shown_molecule("A<&>\"\xE9\x01", kFormaldehyde, kFormaldehydeBonds);
    std::string svg = view::scene_svg(view::scene_read(), view::Which::kBoth);
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_TRUE(contains(svg, "A&lt;&amp;&gt;&quot;\xC3\xA9?")) << svg.substr(0, 1200);
    std::string page = view::scene_page(view::scene_read(), view::Which::kBoth);
    EXPECT_FALSE(contains(page, "A<&>"));
    EXPECT_TRUE(contains(page, "A\\u003c\\u0026\\u003e\\u0022\\u00e9?"));
}

// Damage done to the host's records after a molecule was shown: each is drawn as far as
// the records go and named, never read out of bounds (the sanitizer build checks that).
TEST(ViewScene, DamagedRecordsAreDrawnAsFarAsTheyGoAndNamed)
{
    using Damage = std::function<void(host::HostPicture*)>;
    auto ends_block = [](host::HostPicture* p) {
        return static_cast<host::HostLineEndBlock*>(
            host::resolve(p->ends, sizeof(host::HostLineEndBlock)));
    };
    auto first_label = [](host::HostPicture* p) {
        return static_cast<host::HostLabel*>(host::resolve(p->labels, sizeof(host::HostLabel)));
    };
    struct Row {
        const char* reason;
        Damage damage;
        const char* problem;
        int bonds;  // bonds still drawn, -1 = not checked
    };
    const Row rows[] = {
        {"line-end chain leads outside host memory",
         [&](host::HostPicture* p) { ends_block(p)->next = 0x7FFFFFF0u; },
         "line-end chain damaged after 6 line ends", 3},
        {"line-end block with an impossible count",
         [&](host::HostPicture* p) { ends_block(p)->count = 1000; },
         "line-end chain damaged after 0 line ends", 0},
        {"line end naming a vertex the picture lacks",
         [&](host::HostPicture* p) { ends_block(p)->e[0].vertex = 999; }, "left out", 2},
        {"first end where the second is due",
         [&](host::HostPicture* p) { ends_block(p)->e[1].flags = 0x41; }, "without a partner", -1},
        {"vertex count beyond the vertex chain",
         [](host::HostPicture* p) { p->n_vertices = 120; }, "vertex chain ends after 50 of 120", 3},
        {"negative vertex count", [](host::HostPicture* p) { p->n_vertices = -5; },
         "vertex count -5 is not possible", 0},
        {"label chain leads outside host memory",
         [&](host::HostPicture* p) { first_label(p)->next = 0x7FFFFFF0u; },
         "label chain damaged after 1 labels", 3},
        {"label at a vertex the picture lacks",
         [&](host::HostPicture* p) { first_label(p)->vertex = 4; },
         "1 labels at vertices the picture lacks left out", 3},
        {"placement that is not a number",
         [](host::HostPicture* p) { p->placement.rot[4] = std::numeric_limits<float>::quiet_NaN(); },
         "placement is not usable", 3},
        {"picture chain leads outside host memory",
         [](host::HostPicture* p) { p->next = 0x7FFFFFF0u; }, "picture chain damaged after 1", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        int16_t m = shown_molecule("FORMALD", kFormaldehyde, kFormaldehydeBonds);
        row.damage(record_of(m));
        view::Scene s = view::scene_read();
        std::string all;
        for (const std::string& p : s.problems)
            all += p + "\n";
        EXPECT_TRUE(contains(all, row.problem)) << all;
        ASSERT_EQ(s.main.pictures.size(), 1u);
        if (row.bonds >= 0) {
            EXPECT_EQ(int(s.main.pictures[0].bonds.size()), row.bonds);
        }
        EXPECT_EQ(xml_problem(view::scene_svg(s, view::Which::kBoth)), "");
        EXPECT_FALSE(view::scene_page(s, view::Which::kBoth).empty());
    }
}

TEST(ViewScene, PictureWithoutVerticesIsAnEmptyPictureOfItsView)
{
    pctest::fresh_workspace();
    int16_t id = host_new_number();
    ASSERT_NE(host_picture_new(id), 0u);
    ASSERT_EQ(host_view_show(2, id), 0);
    view::Scene s = view::scene_read();
    ASSERT_EQ(s.aux.pictures.size(), 1u);
    EXPECT_TRUE(s.aux.pictures[0].atoms.empty());
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0], "picture " + std::to_string(id) + " has no vertices");
    std::string svg = view::scene_svg(s, view::Which::kBoth);
    EXPECT_EQ(xml_problem(svg), "");
    EXPECT_TRUE(contains(svg, "picture " + std::to_string(id)));  // named, as no molecule has it
}

}  // namespace

namespace {

// The README's palette is the one drawn.
TEST(ViewPalette, ReadmeNamesTheColoursDrawn)
{
    std::string readme = pctest::read_file(pctest::source_dir() + "/README.md");
    for (int c = 0; c < view::kColours; ++c) {
        std::string row = "| " + std::to_string(c) + " | " + view::palette_name(c) + " `" +
                          view::palette(c) + "` |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
    EXPECT_STREQ(view::palette(16 + 12), view::palette(12));  // four bits, as the flags hold
}

}  // namespace
