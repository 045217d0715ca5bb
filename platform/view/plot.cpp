// The energy plot of a minimization: total energy (thick) and the five term energies
// (thin) against the iteration number on the left axis, the gradient measure on a log
// scale on the right axis (dashed), the end banner and the length of the run below.
//
// Each series is one polyline with an id ("total-energy", "gradient", "term-bond" ...),
// its points in report order; values that are not finite are left out of the lines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/view/view.h"

namespace view {

namespace {

// Turns the record of one minimization run into a complete SVG document held in a string. A first
// pass over the reports finds the data ranges, which are widened to round ticks and fixed in three
// Axis values. Grid, tick labels and series all map through those, so the ranges must be final
// before the first of them is drawn. Helpers return fragments that are appended to one growing
// string, and since SVG paints in document order, the order of appending decides what lies on top.
constexpr double kWidth = 960, kHeight = 600;
// The margins leave a frame from x 90 to 870 and from y 80 to 510.
constexpr double kLeft = 90, kRight = 90, kTop = 80, kBottom = 90;
constexpr const char* kGround = "#101018";
constexpr const char* kAxis = "#AAAAAA";
constexpr const char* kTotalColour = "#FFFFFF";
constexpr const char* kGradientColour = "#FFFF55";

struct TermSeries {
    const char* id;
    const char* name;
    int colour;  // palette number
};
// Row t describes terms[t] of a report, so the rows must keep the order of that array.
constexpr TermSeries kTermSeries[kTerms] = {
    {"term-bond", "Bond", 9},     {"term-angle", "Angle", 10}, {"term-torsion", "Torsion", 12},
    {"term-oop", "Oop", 13},      {"term-vdw", "Vdw", 11},
};

// On a log axis lo and hi are already base-10 exponents, while at() still takes the plain value.
struct Axis {
    double lo, hi;   // data range
    double a, b;     // screen range (a at lo)
    bool log = false;
    double at(double v) const
    {
        double u = log ? std::log10(v) : v;
        // With a below b on screen, larger values rise: data 0 to 100 on screen 510 to 80 puts 50
        // at 295. An empty range gives the middle instead of a division by zero.
        return hi > lo ? a + (u - lo) / (hi - lo) * (b - a) : (a + b) / 2;
    }
};

// A round step for about n ticks over a range.
double tick_step(double range, int n)
{
    if (!(range > 0))
        return 1;
    // p is the power of ten at or below the raw step. Range 130 with n 6 gives raw 21.7 and p 10;
    // 10 and 20 are too small, so the step is 50.
    double raw = range / n, p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p)
            return m * p;
    return 10 * p;
}

std::string text(double x, double y, const char* anchor, double size, const char* fill,
                 const std::string& s)
{
    // Only s goes through xml_text; anchor and fill are inserted as they stand and must be plain
    // attribute values.
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
           "\" font-family=\"monospace\" font-size=\"" + num(size) + "\" fill=\"" + fill + "\">" +
           xml_text(s) + "</text>\n";
}

std::string polyline(const char* id, const std::vector<std::pair<double, double>>& pts,
                     const char* colour, double width, const char* dash)
{
    // A series without points still yields its element, with an empty point list, so its id stays
    // present.
    std::string s = "<polyline id=\"" + std::string(id) + "\" fill=\"none\" stroke=\"" + colour +
                    "\" stroke-width=\"" + num(width) + "\"";
    if (dash)
        s += " stroke-dasharray=\"" + std::string(dash) + "\"";
    s += " points=\"";
    for (size_t i = 0; i < pts.size(); ++i)
        s += (i ? " " : "") + num(pts[i].first) + "," + num(pts[i].second);
    return s + "\"/>\n";
}

std::string label_number(double v)
{
    char t[32];
    // Ten significant digits hide binary residue, so 0.30000000000000004 prints as 0.3. From a
    // million on the label is shortened: 1234567 becomes 1.23e+06.
    std::snprintf(t, sizeof t, std::fabs(v) >= 1e6 ? "%.3g" : "%.10g", v);
    return t;
}

std::string banner(const Status& st)
{
    switch (st.end) {
    case RunEnd::kComplete: return "Minimization Complete";
    case RunEnd::kTerminated: return "Minimization Terminated Before Complete";
    case RunEnd::kFailed:
        return st.failure.empty() ? "Minimization Failed" : "Minimization Failed: " + st.failure;
    case RunEnd::kNone: break;
    }
    return "No end banner: the run did not finish, or the file was cut short";
}

}  // namespace

std::string status_svg(const Status& st, const std::string& title)
{
    double x0 = kLeft, x1 = kWidth - kRight, y0 = kTop, y1 = kHeight - kBottom;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) +
                      "\" height=\"" + num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
                      num(kHeight) + "\">\n<rect width=\"" + num(kWidth) + "\" height=\"" +
                      num(kHeight) + "\" fill=\"" + kGround + "\"/>\n";
    std::string head = "Minimization of " + (st.molecule.empty() ? "(unnamed)" : st.molecule);
    if (st.n_atoms >= 0)
        head += "  (" + std::to_string(st.n_atoms) + " atoms, " + std::to_string(st.n_bonds) +
                " bonds)";
    svg += text(x0, 30, "start", 16, "#FFFFFF", head);
    std::string started = st.date.empty() ? "" : "   started " + st.date;
    svg += text(x0, 50, "start", 12, kAxis, title + started);

    // Ranges: iterations, finite energies of every series, positive gradients.
    double i0 = 0, i1 = 1, e0 = 0, e1 = 0, g0 = 0, g1 = 0;
    // The flags let the first usable value seed both ends; starting from 0 would stretch the axis
    // of a run near -5000 up to zero.
    bool any_e = false, any_g = false;
    for (size_t k = 0; k < st.reports.size(); ++k) {
        const Report& r = st.reports[k];
        i0 = k ? std::min(i0, double(r.iteration)) : r.iteration;
        i1 = k ? std::max(i1, double(r.iteration)) : r.iteration;
        std::vector<double> es = {r.energy};
        if (r.has_terms)
            es.insert(es.end(), r.terms, r.terms + kTerms);
        for (double e : es)
            if (std::isfinite(e)) {
                e0 = any_e ? std::min(e0, e) : e;
                e1 = any_e ? std::max(e1, e) : e;
                any_e = true;
            }
        // Zero and negative gradients have no logarithm and would spoil the range.
        if (std::isfinite(r.gradient) && r.gradient > 0) {
            double lg = std::log10(r.gradient);
            g0 = any_g ? std::min(g0, lg) : lg;
            g1 = any_g ? std::max(g1, lg) : lg;
            any_g = true;
        }
    }
    // A single report at iteration 7 gets the range 7 to 8.
    if (i1 <= i0)
        i1 = i0 + 1;
    // A flat run at -50 gets -51 to -49; without finite energies the range is -1 to 1.
    if (e1 <= e0) {
        e0 -= 1;
        e1 += 1;
    }
    double es = tick_step(e1 - e0, 6);
    // Both ends move outward to whole steps: -12 to 118 with step 50 becomes -50 to 150.
    e0 = std::floor(e0 / es) * es;
    e1 = std::ceil(e1 / es) * es;
    g0 = std::floor(g0);
    // The axis spans whole decades and at least one: gradients 0.03 to 25 give exponents -2 to 2.
    g1 = std::max(std::ceil(g1), g0 + 1);
    Axis ix{i0, i1, x0, x1}, ey{e0, e1, y1, y0}, gy{g0, g1, y1, y0, true};

    // Frame, grid and tick labels.
    svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(x1 - x0) +
           "\" height=\"" + num(y1 - y0) + "\" fill=\"none\" stroke=\"" + kAxis + "\"/>\n";
    // Half a step of tolerance keeps the top tick despite rounding, and computing from k stops
    // errors from adding up.
    for (int k = 0; k <= 20 && e0 + k * es <= e1 + es / 2; ++k) {
        double e = e0 + k * es;
        double y = ey.at(e);
        svg += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x1) + "\" y2=\"" +
               num(y) + "\" stroke=\"#2A2A3A\"/>\n";
        // Rounding can leave a tiny remainder at the zero tick, which is labelled as plain 0.
        svg += text(x0 - 6, y + 4, "end", 11, kAxis, label_number(std::fabs(e) < es / 2 ? 0 : e));
    }
    // Iterations are whole, so steps stay at 1 or more. For 3 to 47 the step is 10 and the first
    // label 10.
    double is = std::max(1.0, tick_step(i1 - i0, 8));
    for (int k = 0; k <= 20 && std::ceil(i0 / is) * is + k * is <= i1 + 1e-9; ++k) {
        double i = std::ceil(i0 / is) * is + k * is;
        svg += text(ix.at(i), y1 + 18, "middle", 11, kAxis, label_number(i));
    }
    // g is an exponent, so it is raised to a plain value before at() takes the logarithm again.
    if (any_g)
        for (double g = g0; g <= g1 + 0.5 && g <= g0 + 40; g += 1)
            svg += text(x1 + 6, gy.at(std::pow(10.0, g)) + 4, "start", 11, kGradientColour,
                        "1e" + label_number(g));
    svg += text((x0 + x1) / 2, y1 + 40, "middle", 12, kAxis, "iteration");
    svg += text(x0, y0 - 8, "middle", 12, kAxis, "kcal/mol");
    svg += text(kWidth - 20, y0 - 8, "end", 12, kGradientColour, "gradient (log)");

    // The series: terms first (thin), then the gradient, then the total on top.
    for (int t = 0; t < kTerms; ++t) {
        std::vector<std::pair<double, double>> pts;
        for (const Report& r : st.reports)
            if (r.has_terms && std::isfinite(r.terms[t]))
                pts.push_back({ix.at(r.iteration), ey.at(r.terms[t])});
        svg += polyline(kTermSeries[t].id, pts, palette(kTermSeries[t].colour), 1, nullptr);
    }
    std::vector<std::pair<double, double>> total, grad;
    for (const Report& r : st.reports) {
        if (std::isfinite(r.energy))
            total.push_back({ix.at(r.iteration), ey.at(r.energy)});
        if (std::isfinite(r.gradient) && r.gradient > 0)
            grad.push_back({ix.at(r.iteration), gy.at(r.gradient)});
    }
    svg += polyline("gradient", grad, kGradientColour, 1.5, "6 4");
    svg += polyline("total-energy", total, kTotalColour, 2.5, nullptr);

    // Legend, top right inside the frame.
    double lx = x1 - 150, ly = y0 + 16;
    // Each call moves ly down one row, so the order of calls is the order of the legend.
    auto entry = [&](const char* name, const char* colour, double width, const char* dash) {
        svg += "<line x1=\"" + num(lx) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(lx + 24) +
               "\" y2=\"" + num(ly - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"" +
               num(width) + "\"" + (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
               "/>\n";
        svg += text(lx + 30, ly, "start", 11, colour, name);
        ly += 16;
    };
    entry("Total energy", kTotalColour, 2.5, nullptr);
    for (const TermSeries& t : kTermSeries)
        entry(t.name, palette(t.colour), 1, nullptr);
    entry("Gradient", kGradientColour, 1.5, "6 4");

    // What the run came to.
    std::string end = banner(st);
    if (st.reports.empty())
        end = "No iterations recorded. " + end;
    if (!st.mark.empty())
        end += " (" + st.mark + ")";
    // Red marks any end but completion, green a completion without a mark, yellow one with a mark.
    const char* colour = st.end != RunEnd::kComplete ? "#FF5555" : st.mark.empty() ? "#55FF55" : "#FFFF55";
    svg += text(x0, kHeight - 40, "start", 13, colour, end);
    std::string tail;
    if (!st.reports.empty()) {
        const Report& r = st.reports.back();
        char t[160];
        // The last report is printed as recorded, even when its values were left out of the lines.
        std::snprintf(t, sizeof t, "last report: iteration %d, total energy %.1f, gradient %.2g",
                      r.iteration, r.energy, r.gradient);
        tail = t;
    }
    // A negative length leaves this part out; zero is still shown.
    if (st.seconds >= 0)
        tail += (tail.empty() ? "" : "; ") + std::string("length of run ") +
                std::to_string(st.seconds) + " s";
    svg += text(x0, kHeight - 20, "start", 12, kAxis, tail);
    return svg + "</svg>\n";
}

}  // namespace view
