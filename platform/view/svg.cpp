// The views as one SVG document: a titled panel per view, each picture's bonds as lines
// in the colours of their two ends, atoms as dots, marked atoms ringed in their mark
// colour, labels beside their atoms.
//
// Depth: the eye looks down z; bonds and atoms are drawn far to near, and the far ones
// thinner, so the nearer parts of a molecule cover the farther ones.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/view/view.h"

namespace view {

namespace {

constexpr const char* kGround = "#1C1C26";    // around the panels
constexpr const char* kPanelFill = "#101018"; // inside a panel (colour 0 still shows)
constexpr const char* kPanelEdge = "#4A4A5A";
constexpr double kLineOffset = 3.0;            // pixels between the lines of a double bond
// Names past this length are cut to 69 characters plus "...", 72 in all.
constexpr size_t kNamesChars = 72;             // what the names line holds at 12 pixels

// Bond halves and atom dots of all the pictures in a panel go into one list of these. SVG paints
// later elements over earlier ones, so the sort in draw_panel alone decides what covers what.
struct Prim {
    double z;
    int order;  // lines before dots at the same depth
    std::string svg;
};

std::string line(double x1, double y1, double x2, double y2, int colour, double width)
{
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" stroke=\"" + palette(colour) + "\" stroke-width=\"" + num(width) +
           "\" stroke-linecap=\"round\"/>\n";
}

// Only s is escaped, by xml_text. The fill and weight go into the markup as they are, so they must
// be plain attribute values.
std::string text(double x, double y, double size, const char* fill, const std::string& s,
                 const char* weight = "normal")
{
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) +
           "\" font-family=\"monospace\" font-size=\"" + num(size) + "\" font-weight=\"" + weight +
           "\" fill=\"" + fill + "\">" + xml_text(s) + "</text>\n";
}

std::string names_line(const Panel& panel)
{
    if (panel.pictures.empty())
        return "(empty)";
    std::string s;
    for (const Picture& p : panel.pictures) {
        if (!s.empty())
            s += ", ";
        // A molecule number of 0 counts as none, and the picture's id stands in for it.
        s += p.molecule ? std::to_string(p.molecule) + " " + (p.name.empty() ? "(unnamed)" : p.name)
                        : "picture " + std::to_string(p.id);
    }
    // The cut comes before text() escapes the string, so it can't split an entity such as "&amp;".
    return s.size() > kNamesChars ? s.substr(0, kNamesChars - 3) + "..." : s;
}

// The depth range of a panel, so that 0 is the farthest atom and 1 the nearest.
struct Depth {
    double zmin = 0, zmax = 0;
    // When all depths are equal, or no atom was seen, the answer is 1: everything is drawn at full
    // thickness and nothing is divided by zero.
    double t(double z) const { return zmax > zmin ? (z - zmin) / (zmax - zmin) : 1.0; }
};

// Splits a bond at its midpoint into two halves, each with the colour of its own end and its own
// depth, so a bond that runs away from the eye can be partly covered.
void bond_prims(const Picture& p, const Bond& b, const Fit& f, const Depth& d,
                std::vector<Prim>* out)
{
    const Atom &a1 = p.atoms[size_t(b.a)], &a2 = p.atoms[size_t(b.b)];
    double x1 = f.sx(a1.x), y1 = f.sy(a1.y), x2 = f.sx(a2.x), y2 = f.sy(a2.y);
    double len = std::hypot(x2 - x1, y2 - y1);
    // The unit normal to the bond on the page, along which parallel lines are spread. It is zero
    // when both ends fall on the same point, as in a bond seen end on.
    double nx = len > 0 ? -(y2 - y1) / len : 0, ny = len > 0 ? (x2 - x1) / len : 0;
    double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    // Styles below 1 draw one line and styles above 3 draw three.
    int lines = std::clamp(b.style, 1, 3);
    for (int half = 0; half < 2; ++half) {
        const Atom& a = half == 0 ? a1 : a2;
        // The depth at the middle of this half. For ends at z 0 and 4 the midpoint is 2, so the
        // halves sort at 1 and 3: the far atom is painted before its half, the near atom after.
        double z = (a.z + (a1.z + a2.z) / 2) / 2;
        double width = 1.0 + 2.5 * d.t(z);
        int colour = half == 0 ? b.colour_a : b.colour_b;
        double ex = half == 0 ? x1 : x2, ey = half == 0 ? y1 : y2;
        std::string svg;
        for (int k = 0; k < lines; ++k) {
            // Offsets are centred on the bond's axis: 0 for one line, -1.5 and 1.5 for two, -3, 0
            // and 3 for three.
            double o = (k - (lines - 1) / 2.0) * kLineOffset;
            svg += line(ex + nx * o, ey + ny * o, mx + nx * o, my + ny * o, colour, width);
        }
        out->push_back({z, 0, svg});
    }
}

// What a pointer over an atom names: "molecule 1 BUTANEA, atom 7 (C3)", as a pick asks.
std::string atom_title(const Picture& p, int k)
{
    std::string s = p.molecule ? "molecule " + std::to_string(p.molecule) + " " + p.name
                               : "picture " + std::to_string(p.id);
    s += ", atom " + std::to_string(k + 1);
    // A label on the atom wins over its type name, so the title agrees with what is drawn beside
    // it.
    for (const Label& l : p.labels)
        if (l.atom == k)
            return s + " (" + l.text + ")";
    if (!p.atoms[size_t(k)].type_name.empty())
        s += " (" + p.atoms[size_t(k)].type_name + ")";
    return s;
}

// The slot says only where the panel stands; the id and title come from panel.view. The auxiliary
// view drawn alone is therefore in slot 0 and still "view-aux".
std::string draw_panel(const Panel& panel, int slot)
{
    Box box = panel_box(slot), area = drawing_box(slot);
    std::string id = panel.view == 2 ? "view-aux" : "view-main";
    std::string svg = "<g id=\"" + id + "\">\n";
    svg += "<rect x=\"" + num(box.left) + "\" y=\"" + num(box.top) + "\" width=\"" +
           num(box.width) + "\" height=\"" + num(box.height) + "\" fill=\"" + kPanelFill +
           "\" stroke=\"" + kPanelEdge + "\"/>\n";
    svg += text(box.left + 12, box.top + 24, 16, "#FFFFFF", panel_title(panel.view), "bold");
    svg += text(box.left + 12, box.top + 44, 12, "#AAAAAA", names_line(panel));

    std::vector<double> xy;
    // Starts inside out so that the first visible atom sets both ends. This pass must finish
    // before anything is drawn, since each width and radius depends on the whole range.
    Depth depth{1e30, -1e30};
    for (const Picture& p : panel.pictures)
        for (const Atom& a : p.atoms) {
            if (a.hidden)
                continue;
            xy.push_back(a.x);
            xy.push_back(a.y);
            depth.zmin = std::min(depth.zmin, double(a.z));
            depth.zmax = std::max(depth.zmax, double(a.z));
        }
    // One fit serves all the pictures of the panel, which keeps their places relative to each
    // other.
    Fit f = fit_points(xy, area);

    std::vector<Prim> prims;
    // Kept out of the depth sort and appended after it, so no bond or dot covers a ring or a
    // label; labels come last, over the rings.
    std::string marks, labels;
    for (const Picture& p : panel.pictures) {
        for (const Bond& b : p.bonds)
            bond_prims(p, b, f, depth, &prims);
        for (size_t i = 0; i < p.atoms.size(); ++i) {
            const Atom& a = p.atoms[i];
            if (a.hidden)
                continue;
            double x = f.sx(a.x), y = f.sy(a.y), t = depth.t(a.z);
            // The radius grows from 2 for the farthest atom to 3.5 for the nearest. data-atom
            // counts from 1, like the title.
            prims.push_back({a.z, 1, "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" +
                                         num(2.0 + 1.5 * t) + "\" fill=\"" + palette(a.colour) +
                                         "\" data-atom=\"" + std::to_string(i + 1) + "\"><title>" +
                                         xml_text(atom_title(p, int(i))) + "</title></circle>\n"});
            if (a.mark != 0)
                marks += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) +
                         "\" r=\"8\" fill=\"none\" stroke=\"" + palette(a.mark) +
                         "\" stroke-width=\"2\"/>\n";
        }
        for (const Label& l : p.labels) {
            const Atom& a = p.atoms[size_t(l.atom)];
            labels += text(f.sx(a.x) + 6, f.sy(a.y) - 5, 10, palette(l.colour), l.text);
        }
    }
    // Smaller z is farther and goes first. Being stable, the sort leaves ties in scene order, so
    // the same scene gives the same document.
    std::stable_sort(prims.begin(), prims.end(), [](const Prim& a, const Prim& b) {
        return a.z != b.z ? a.z < b.z : a.order < b.order;
    });
    for (const Prim& p : prims)
        svg += p.svg;
    svg += marks + labels + "</g>\n";
    return svg;
}

}  // namespace

Box panel_box(int slot)
{
    return {kMargin + slot * (kPanelSize + kMargin), kMargin, kPanelSize, kPanelSize};
}

Box drawing_box(int slot)
{
    Box b = panel_box(slot);
    return {b.left + kPad, b.top + kTitleBand, b.width - 2 * kPad, b.height - kTitleBand - kPad};
}

// Takes x and y in turn, in one flat list. The centre of the points' range maps to the centre of
// the box; with no points the scale and centre keep their defaults.
Fit fit_points(const std::vector<double>& xy, const Box& box)
{
    Fit f;
    f.ox = box.left + box.width / 2;
    f.oy = box.top + box.height / 2;
    if (xy.size() < 2)
        return f;
    double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        x0 = std::min(x0, xy[i]);
        x1 = std::max(x1, xy[i]);
        y0 = std::min(y0, xy[i + 1]);
        y1 = std::max(y1, xy[i + 1]);
    }
    f.cx = (x0 + x1) / 2;
    f.cy = (y0 + y1) / 2;
    // The smaller ratio wins, so both directions fit under one scale and shapes are not stretched:
    // a range of 10 by 5 in a box of 400 by 400 allows 40 and 80, and takes at most 40. The
    // starting k is the upper limit, and it stands when all points coincide.
    if (x1 > x0)
        f.k = std::min(f.k, box.width / (x1 - x0));
    if (y1 > y0)
        f.k = std::min(f.k, box.height / (y1 - y0));
    return f;
}

std::string scene_svg(const Scene& scene, Which which)
{
    std::vector<const Panel*> panels;
    // Each test excludes only the other view, so any value besides kMain and kAux draws both, main
    // first.
    if (which != Which::kAux)
        panels.push_back(&scene.main);
    if (which != Which::kMain)
        panels.push_back(&scene.aux);
    // One margin before the first panel and one after each, matching panel_box: two panels take
    // three margins.
    double width = kMargin + double(panels.size()) * (kPanelSize + kMargin);
    double height = 2 * kMargin + kPanelSize;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) +
                      "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " +
                      num(height) + "\">\n";
    svg += "<rect width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"" + kGround +
           "\"/>\n";
    for (size_t i = 0; i < panels.size(); ++i)
        svg += draw_panel(*panels[i], int(i));
    return svg + "</svg>\n";
}

}  // namespace view
