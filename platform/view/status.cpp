// Reading the minimizer's status file: the title, start date, molecule, one report of two
// lines per iteration, the end banner, the end date and the length of the run.
//
// Every line of the file ends with a line end except the last, the length line. So a
// file whose last line has no line end and is not a whole length line was cut off in
// the middle of that line: the cut line is left out and said so, and what comes before
// it is read. Line ends may be CR-LF (a file copied through another system).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/view/view.h"

namespace view {

namespace {

constexpr const char* kTitle = "QUORVEN MINIMIZATION";
constexpr const char* kComplete = "**********  Minimization Complete ************";
constexpr const char* kTerminated = "****** Minimization Terminated Before Complete ******";
constexpr const char* kFailed = "****** Minimization Failed";  // then ": why" and " ******"

bool starts(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string trimmed(std::string s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A failed run's banner (trimmed): kFailed, then ": why" or nothing, then " ******". True
// with the reason in *why ("" when none); false, *why untouched, for any other line.
bool failed_banner(const std::string& t, std::string* why)
{
    static constexpr char kClose[] = " ******";
    const size_t head = std::strlen(kFailed), tail = sizeof kClose - 1;
    if (!starts(t, kFailed) || t.size() < head + tail ||
        t.compare(t.size() - tail, tail, kClose) != 0)
        return false;
    std::string rest = t.substr(head, t.size() - tail - head);
    *why = starts(rest, ": ") ? rest.substr(2) : rest;
    return true;
}

std::string line_note(int line, const char* what)
{
    char text[120];
    std::snprintf(text, sizeof text, "line %d: %s", line, what);
    return text;
}

// A whole "Length of Run: N seconds" line, N into *seconds.
bool length_line(const std::string& s, int* seconds)
{
    int n = 0, used = 0;
    if (std::sscanf(s.c_str(), "Length of Run: %d seconds%n", &n, &used) != 1 ||
        used != int(s.size()))
        return false;
    *seconds = n;
    return true;
}

bool first_line(const std::string& s, Report* r)
{
    return std::sscanf(s.c_str(), "Iteration %d  Total Energy %lf  Gradient %lf", &r->iteration,
                       &r->energy, &r->gradient) == 3;
}

bool second_line(const std::string& s, Report* r)
{
    double* t = r->terms;
    return std::sscanf(s.c_str(), "Bond %lf  Angle %lf  Torsion %lf  Oop %lf  Vdw %lf", &t[0],
                       &t[1], &t[2], &t[3], &t[4]) == kTerms;
}

}  // namespace

bool status_parse(const std::string& text, Status* out, std::string* error)
{
    *out = Status{};
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos
                                                                        : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    size_t first = 0;
    while (first < lines.size() && trimmed(lines[first]).empty())
        ++first;
    if (first == lines.size()) {
        *error = "it is empty";
        return false;
    }
    if (trimmed(lines[first]) != kTitle) {
        *error = std::string("it does not begin with \"") + kTitle + "\"";
        return false;
    }
    // The last line has no line end: unless it is the length line (or empty, or the
    // title itself), it was cut.
    int seconds = 0;
    if (lines.size() - 1 > first && !lines.back().empty() && !length_line(lines.back(), &seconds)) {
        out->problems.push_back(line_note(int(lines.size()), "the file ends in the middle of "
                                                             "this line; it is left out"));
        lines.back().clear();
    }

    for (size_t i = first + 1; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        int number = int(i) + 1;
        if (starts(s, "Date: ")) {
            out->date = s.substr(6);
        } else if (starts(s, "Molecule: ")) {
            std::string name = s.substr(10);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            out->molecule = name;
        } else if (starts(s, "  Number of Atoms: ")) {
            std::sscanf(s.c_str() + 19, "%d", &out->n_atoms);
        } else if (starts(s, "  Number of bonds: ")) {
            std::sscanf(s.c_str() + 19, "%d", &out->n_bonds);
        } else if (starts(s, "Iteration ")) {
            Report r;
            if (!first_line(s, &r)) {
                out->problems.push_back(line_note(number, "a report that does not read; left out"));
                continue;
            }
            if (i + 1 < lines.size() && starts(lines[i + 1], "Bond ")) {
                r.has_terms = second_line(lines[i + 1], &r);
                if (!r.has_terms)
                    out->problems.push_back(line_note(number + 1, "term energies that do not "
                                                                  "read; left out"));
                ++i;
            }
            out->reports.push_back(r);
        } else if (trimmed(s) == kComplete) {
            out->end = RunEnd::kComplete;
        } else if (trimmed(s) == kTerminated) {
            out->end = RunEnd::kTerminated;
        } else if (failed_banner(trimmed(s), &out->failure)) {
            out->end = RunEnd::kFailed;
        } else if (starts(s, "Minimization Ended: ")) {
            out->ended = s.substr(20);
        } else if (length_line(s, &seconds)) {
            out->seconds = seconds;
        }
    }
    return true;
}

}  // namespace view
