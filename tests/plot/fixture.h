// Status files as the minimizer writes them: the same texts and formats, part by part, so
// the reader and the plot are tested on exactly what a run leaves.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace plottest {

struct Line {
    int iteration;
    double energy, gradient;
    double terms[5];
};

enum class Ending { kComplete, kTerminated, kNone };

struct StatusRun {
    std::string molecule = "FORMALD";
    int atoms = 4, bonds = 3;
    std::vector<Line> reports;
    Ending ending = Ending::kComplete;
    int seconds = 3;
};

inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return text;
}

// The points of the polyline with the given id in an SVG text, in drawing order.
inline std::vector<std::pair<double, double>> points(const std::string& svg, const std::string& id)
{
    std::vector<std::pair<double, double>> out;
    size_t at = svg.find("<polyline id=\"" + id + "\"");
    if (at == std::string::npos)
        return out;
    size_t p = svg.find("points=\"", at) + 8, end = svg.find('"', p);
    std::string list = svg.substr(p, end - p);
    double x, y;
    int used;
    for (const char* s = list.c_str(); std::sscanf(s, " %lf,%lf%n", &x, &y, &used) == 2; s += used)
        out.push_back({x, y});
    return out;
}

constexpr const char* kStartDate = "Thu Dec 24 10:12:01 2026\n";
constexpr const char* kEndDate = "Thu Dec 24 10:12:04 2026\n";

inline std::string status_text(const StatusRun& run)
{
    std::string s = "\nQUORVEN MINIMIZATION";
    s += format("\n\nDate: %s", kStartDate);
    s += format("\nMolecule: %s\n  Number of Atoms: %d\n  Number of bonds: %d", run.molecule.c_str(),
                run.atoms, run.bonds);
    s += "\n\n    ************************************************\n";
    for (const Line& r : run.reports) {
        std::string first = format("Iteration %d  Total Energy %.1f  Gradient %.2g  ", r.iteration,
                                   r.energy, r.gradient);
        std::string second = format("Bond %.1f  Angle %.1f  Torsion %.1f  Oop %.1f  Vdw %.1f    ",
                                    r.terms[0], r.terms[1], r.terms[2], r.terms[3], r.terms[4]);
        s += format("%s", first.c_str());
        s += format("\n%s\n\n", second.c_str());
    }
    if (run.ending == Ending::kNone)
        return s;
    s += run.ending == Ending::kComplete
             ? "\n\n    **********  Minimization Complete ************"
             : "\n\n    ****** Minimization Terminated Before Complete ******";
    s += format("\n\nMinimization Ended: %s", kEndDate);
    s += format("Length of Run: %d seconds", run.seconds);
    return s;
}

// A run whose energy falls from 40 towards 5 over n reports, the gradient by decades.
inline StatusRun falling_run(int n)
{
    StatusRun run;
    for (int k = 0; k < n; ++k) {
        double e = 5 + 35.0 / (1 + k);
        run.reports.push_back({k + 1, e, 2.5 * std::pow(10.0, -0.5 * k),
                               {e * 0.4, e * 0.3, e * 0.1, 0.05 * k, e * 0.2 - 1}});
    }
    return run;
}

}  // namespace plottest
