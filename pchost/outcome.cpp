// What pchost says after minim and fit (outcome.h). The pairs of a fit are read back from
// its request log: each atom pick is marked (request 33) on the picture record of its
// view, a main atom first, and a pair is complete when its auxiliary atom is marked.
#include "pchost/outcome.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "pchost/common.h"
#include "pchost/superpose.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace pchost {

// Returns an empty string when there is nothing to say: the run did not complete, left no report,
// ended before the limit, or reached the tolerance.
std::string iteration_limit_note(const view::Status& st, int limit, double tolerance)
{
    if (st.end != view::RunEnd::kComplete || st.reports.empty() || st.n_atoms <= 0)
        return "";
    const view::Report& last = st.reports.back();
    if (last.iteration < limit)
        return "";
    // The protocol's gradient measure is g.g per atom; the run converges when the
    // gradient's length sqrt(g.g) falls below the tolerance.
    double length = std::sqrt(last.gradient * st.n_atoms);
    // Written as a negation so that a NaN length also gives no note. As an example, a measure of
    // 0.0004 over 25 atoms gives sqrt(0.01) = 0.1, which is above a tolerance of 0.05 and is
    // reported.
    if (!(length >= tolerance))
        return "";
    char line[400];
    std::snprintf(line, sizeof line,
                  "minim stopped at its iteration limit (%d) with the gradient at %.3g "
                  "kcal/mol/A, above the tolerance %g: the molecule is not yet at a minimum. "
                  "To go on from here, run minsetup and minim again, or raise the limit with "
                  "'pchost set iterations=N'",
                  limit, length, tolerance);
    return line;
}

// On failure *limit and *tolerance keep their old values. The settings are copied out before
// host::reset(), which runs whether or not the attach worked.
bool minim_settings(const std::string& ws, int* limit, double* tolerance)
{
    std::string error;
    bool ok = attach_unsaved(ws, &error);
    if (ok) {
        host::Settings s = host::settings();
        *limit = s.iteration_limit;
        *tolerance = s.tolerance;
    }
    host::reset();
    return ok;
}

void tell_minim_outcome(const std::string& ws)
{
    // The status file is looked for in the current directory. The note is an extra, so a missing
    // or unreadable file, or a workspace that cannot be attached, just means silence.
    std::ifstream in("MINIM.STA", std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    view::Status st;
    std::string error;
    int limit = 0;
    double tolerance = 0.0;
    // The order matters: the workspace is attached only once the status text has parsed.
    if (!view::status_parse(text, &st, &error) || !minim_settings(ws, &limit, &tolerance))
        return;
    std::string note = iteration_limit_note(st, limit, tolerance);
    if (!note.empty())
        std::fprintf(stderr, "pchost: %s\n", note.c_str());
}

namespace {

struct FitLog {
    int main_picture = 0, aux_picture = 0;
    std::vector<std::pair<int, int>> pairs;  // atom numbers, main and auxiliary
    double rms = -1.0;                       // the fit's own result, -1 when none shown
};

// The pairs and the result of a fit from its request log; false when it holds no fit.
bool read_fit_log(const std::string& path, FitLog* out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // These patterns follow the log's wording exactly, so a change in how requests are logged must
    // be repeated here, or the fit is no longer recognised.
    static const std::regex find("21 picture_find id=(-?[0-9]+) -> 0x([0-9A-Fa-f]+)");
    static const std::regex mark("33 colour_vertex record=0x([0-9A-Fa-f]+) colour=-?[0-9]+ "
                                 "vertex=(-?[0-9]+) mode=111");
    static const std::regex result("8 show_text col=5 row=9 \"Root mean square distance = *"
                                   "(-?[0-9.]+)\"");
    std::map<std::string, int> picture_of;  // record address -> picture number
    int pending = 0;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, find)) {
            // A record address seen again takes the newer picture number, so a mark is always read
            // against the latest find before it.
            picture_of[m[2]] = std::stoi(m[1]);
        } else if (std::regex_search(line, m, mark)) {
            int picture = picture_of.count(m[1]) ? picture_of[m[1]] : 0;
            // The log counts vertices from 0 and atoms are numbered from 1, so vertex=4 is atom 5.
            int atom = std::stoi(m[2]) + 1;
            // The first mark on a known picture decides which picture is the main one.
            if (out->main_picture == 0)
                out->main_picture = picture;
            // A second main pick before an auxiliary one replaces the first, and an auxiliary pick
            // with no main atom waiting is ignored. Marks main 5, main 7, auxiliary 2, auxiliary 3
            // therefore give the single pair (7, 2).
            if (picture == out->main_picture) {
                pending = atom;
            } else if (pending) {
                out->aux_picture = picture;
                out->pairs.push_back({pending, atom});
                pending = 0;
            }
        } else if (std::regex_search(line, m, result)) {
            out->rms = std::stod(m[1]);
        }
    }
    // Three pairs are the fewest that can fix a superposition in space. The logged rms serves only
    // as proof that a fit finished; tell_fit_measure works out its own from the coordinates.
    return out->rms >= 0.0 && out->aux_picture != 0 && out->pairs.size() >= 3;
}

// The molecule whose picture has that number, 0 when none.
int16_t molecule_of_picture(int picture)
{
    for (MolTableBlock* b = far_ptr(pc_comm->mol_table); b; b = far_ptr(b->next))
        for (int s = 0; s < kMolSlots; ++s)
            if (MolHeader* h = far_ptr(b->slot[s]))
                if (h->picture == picture)
                    return h->id;
    return 0;
}

}  // namespace

// Needs an attached workspace, as it looks the atom up there. An atom or type that is not found
// shows as "?", for instance "?(12)".
std::string atom_label(int16_t mol, int atom)
{
    AtomRecord* a = PC_FIND_ATOM(mol, int16_t(atom));
    AtomTypeRecord* t = a ? find_atype(a->type) : nullptr;
    // The name may fill its field with no terminating zero, so its length is bounded by the field
    // size.
    std::string name = t ? std::string(t->name, strnlen(t->name, sizeof t->name)) : "?";
    UTL_ERROR_CLEAR();
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name + "(" + std::to_string(atom) + ")";
}

// Prints nothing unless every pair in the log can be found in the workspace, because a measure
// over some of the pairs would not be comparable with the fit's.
void tell_fit_measure(const std::string& ws, const std::string& log)
{
    FitLog fit;
    if (log.empty() || !read_fit_log(log, &fit))
        return;
    std::string error;
    if (!attach_unsaved(ws, &error)) {
        host::reset();
        return;
    }
    utl_error_reset();
    pc_comm = nullptr;
    std::vector<Point> a, b;
    std::vector<std::string> rows;
    // These stay 0 when the common block or a picture's molecule is not found; the first pair then
    // ends the loop below.
    int16_t main_mol = 0, aux_mol = 0;
    if (PC_GET_COMM_PTR(&pc_comm)) {
        main_mol = molecule_of_picture(fit.main_picture);
        aux_mol = molecule_of_picture(fit.aux_picture);
    }
    for (const auto& [m, x] : fit.pairs) {
        AtomRecord* p = main_mol ? PC_FIND_ATOM(main_mol, int16_t(m)) : nullptr;
        AtomRecord* q = aux_mol ? PC_FIND_ATOM(aux_mol, int16_t(x)) : nullptr;
        // Leaving early makes a shorter than fit.pairs, which the size test after the loop turns
        // into a silent return.
        if (!p || !q)
            break;
        a.push_back({p->x, p->y, p->z});
        b.push_back({q->x, q->y, q->z});
        double d = std::sqrt(std::pow(double(p->x) - q->x, 2) + std::pow(double(p->y) - q->y, 2) +
                             std::pow(double(p->z) - q->z, 2));
        char row[160];
        // The row is formatted now because atom_label reads records that are out of reach after
        // the reset. a.size() already counts this pair, so numbering starts at 1.
        std::snprintf(row, sizeof row, "  %3zu  %-10s %-10s %8.3f", a.size(),
                      atom_label(main_mol, int16_t(m)).c_str(),
                      atom_label(aux_mol, int16_t(x)).c_str(), d);
        rows.push_back(row);
    }
    // From here on only the copied points and rows are used, so the workspace can be let go before
    // the figures are worked out.
    UTL_ERROR_CLEAR();
    pc_comm = nullptr;
    host::reset();
    if (a.size() != fit.pairs.size())
        return;
    // got measures the atoms where they now lie, best after an ideal superposition of the same
    // pairs; the gap shows how far the fit fell short.
    double best = best_rms(a, b), got = rms_as_is(a, b);
    std::fprintf(stderr, "pchost: the fit's %zu pairs, main atom, auxiliary atom, distance (A):\n",
                 a.size());
    for (const std::string& row : rows)
        std::fprintf(stderr, "%s\n", row.c_str());
    std::fprintf(stderr,
                 "pchost: root mean square distance %.4f A; the best superposition of the same "
                 "pairs gives %.4f A\n",
                 got, best);
    if (got - best > kFitSlack)
        std::fprintf(stderr,
                     "pchost: the fit ended %.3f A above the best superposition: its refinement "
                     "stops after ten sweeps, short of the optimum\n",
                     got - best);
}

}  // namespace pchost
