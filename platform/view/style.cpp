// Drawing options: which labels the atoms carry, hydrogens left out, the molecules of a
// view side by side, each molecule in a colour of its own. They change the scene read
// from the host before it is drawn (as SVG, as a page or on the screen), never the
// host's records, so every drawing of one scene under one style is the same.
//
// Side by side ("grid"): each picture's placed atoms are shifted so that its box of x and
// y lies in a cell of its own, cells as large as the largest box plus a gap, in rows of
// ceil(sqrt(n)). Depth (z) is kept.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/view/view.h"

namespace view {

namespace {

constexpr double kGridGap = 1.5;  // Angstrom between the boxes of two molecules

// Colours for --colour molecule, in turn: bright and far from each other on the ground.
constexpr int kMoleculeColours[] = {10, 13, 11, 14, 12, 9, 15, 6};

constexpr const char* kElements[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
    "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og",
};

struct LabelName {
    const char* word;
    Labels labels;
};
constexpr LabelName kLabelNames[] = {{"host", Labels::kHost},       {"type", Labels::kType},
                                     {"element", Labels::kElement}, {"number", Labels::kNumber},
                                     {"none", Labels::kNone}};

void relabel(Picture* p, Labels labels)
{
    if (labels == Labels::kHost)
        return;
    // An atom keeps the colour of its host label, else its own.
    std::vector<int> colour(p->atoms.size());
    for (size_t i = 0; i < p->atoms.size(); ++i)
        colour[i] = p->atoms[i].colour;
    for (const Label& l : p->labels)
        colour[size_t(l.atom)] = l.colour;
    p->labels.clear();
    if (labels == Labels::kNone)
        return;
    for (size_t i = 0; i < p->atoms.size(); ++i) {
        const Atom& a = p->atoms[i];
        std::string text = labels == Labels::kNumber ? std::to_string(i + 1)
                           : labels == Labels::kType ? a.type_name
                                                     : element_symbol(a.element);
        if (!text.empty())
            p->labels.push_back({int(i), colour[i], text});
    }
}

void hide_hydrogens(Picture* p)
{
    for (Atom& a : p->atoms)
        a.hidden = a.hidden || a.element == 1;
    auto gone = [&](int k) { return p->atoms[size_t(k)].hidden; };
    p->bonds.erase(std::remove_if(p->bonds.begin(), p->bonds.end(),
                                  [&](const Bond& b) { return gone(b.a) || gone(b.b); }),
                   p->bonds.end());
    p->labels.erase(std::remove_if(p->labels.begin(), p->labels.end(),
                                   [&](const Label& l) { return gone(l.atom); }),
                    p->labels.end());
}

void colour_by_molecule(Picture* p, int colour)
{
    for (Atom& a : p->atoms)
        a.colour = colour;
    for (Bond& b : p->bonds)
        b.colour_a = b.colour_b = colour;
    for (Label& l : p->labels)
        l.colour = colour;
}

struct Extent {
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    bool empty() const { return x0 > x1; }
};

Extent extent(const Picture& p)
{
    Extent e;
    for (const Atom& a : p.atoms) {
        if (a.hidden)
            continue;
        e.x0 = std::min(e.x0, double(a.x));
        e.x1 = std::max(e.x1, double(a.x));
        e.y0 = std::min(e.y0, double(a.y));
        e.y1 = std::max(e.y1, double(a.y));
    }
    return e;
}

void grid(Panel* panel)
{
    size_t n = panel->pictures.size();
    if (n < 2)
        return;
    double cell = 0;
    std::vector<Extent> boxes;
    for (const Picture& p : panel->pictures) {
        boxes.push_back(extent(p));
        if (!boxes.back().empty())
            cell = std::max({cell, boxes.back().x1 - boxes.back().x0,
                             boxes.back().y1 - boxes.back().y0});
    }
    cell += kGridGap;
    size_t columns = size_t(std::ceil(std::sqrt(double(n))));
    for (size_t j = 0; j < n; ++j) {
        if (boxes[j].empty())
            continue;
        double cx = double(j % columns) * cell, cy = -double(j / columns) * cell;
        double dx = cx - (boxes[j].x0 + boxes[j].x1) / 2, dy = cy - (boxes[j].y0 + boxes[j].y1) / 2;
        for (Atom& a : panel->pictures[j].atoms) {
            a.x = float(a.x + dx);
            a.y = float(a.y + dy);
        }
    }
}

}  // namespace

const char* element_symbol(int z)
{
    return z >= 1 && z <= int(std::size(kElements)) ? kElements[z - 1] : "";
}

bool style_option(const std::string& name, const std::string& value, Style* style,
                  std::string* error)
{
    if (name == "labels") {
        for (const LabelName& l : kLabelNames)
            if (value == l.word) {
                style->labels = l.labels;
                return true;
            }
        *error = "--labels takes type, element, number, none or host, not '" + value + "'";
        return false;
    }
    if (name == "no-h" && value.empty()) {
        style->no_h = true;
        return true;
    }
    if (name == "layout") {
        if (value == "grid" || value == "host") {
            style->grid = value == "grid";
            return true;
        }
        *error = "--layout takes grid or host, not '" + value + "'";
        return false;
    }
    if (name == "colour" || name == "color") {
        if (value == "molecule" || value == "host") {
            style->colour_molecule = value == "molecule";
            return true;
        }
        *error = "--colour takes molecule or host, not '" + value + "'";
        return false;
    }
    *error = "no drawing option '" + name + "'";
    return false;
}

std::string style_text(const Style& style)
{
    std::vector<std::string> parts;
    for (const LabelName& l : kLabelNames)
        if (l.labels == style.labels && l.labels != Labels::kHost)
            parts.push_back(std::string("labels=") + l.word);
    if (style.no_h)
        parts.push_back("no-h");
    if (style.grid)
        parts.push_back("layout=grid");
    if (style.colour_molecule)
        parts.push_back("colour=molecule");
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

bool style_parse(const std::string& text, Style* style, std::string* error)
{
    Style s;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t eq = part.find('=');
        std::string name = part.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (!style_option(name, value, &s, error))
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    *style = s;
    return true;
}

void style_apply(Scene* scene, const Style& style)
{
    int next_colour = 0;
    for (Panel* panel : {&scene->main, &scene->aux}) {
        for (Picture& p : panel->pictures) {
            if (style.no_h)
                hide_hydrogens(&p);
            relabel(&p, style.labels);
            if (style.no_h)  // labels made anew for hidden atoms go again
                hide_hydrogens(&p);
            if (style.colour_molecule)
                colour_by_molecule(&p, kMoleculeColours[next_colour++ % std::size(kMoleculeColours)]);
        }
        if (style.grid)
            grid(panel);
    }
}

}  // namespace view
