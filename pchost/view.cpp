// pchost view: the main and auxiliary views of a workspace as an SVG drawing or as a
// self-contained HTML page, drawn from the host's picture records.
//
// The workspace is only read. Damaged picture records are drawn as far as they go and
// each damage is named on standard error; the drawing is still written.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/drawing.h"
#include "pchost/listing.h"
#include "pchost/output.h"
#include "platform/view/view.h"

namespace {


// Matches the word exactly, case included. An unknown word returns false and leaves *which as it
// was, so the caller's starting value stands.
bool parse_which(const std::string& word, view::Which* which)
{
    struct Name {
        const char* word;
        view::Which which;
    };
    constexpr Name kNames[] = {
        {"main", view::Which::kMain}, {"aux", view::Which::kAux}, {"both", view::Which::kBoth}};
    for (const Name& n : kNames)
        if (word == n.word) {
            *which = n.which;
            return true;
        }
    return false;
}

// Gives the panel's title followed by "empty", "1 picture" or, for three, "3 pictures". When --mol
// is given the count is taken after keep_molecules, so it tells what was drawn and not what the
// view holds.
std::string panel_summary(const view::Panel& panel)
{
    std::string s = view::panel_title(panel.view);
    size_t n = panel.pictures.size();
    if (n == 0)
        return s + " empty";
    return s + " " + std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

// Adds the words of one --mol value ("3" or "1,3") to *words; false for an empty word.
bool add_mol_words(const std::string& value, std::vector<std::string>* words)
{
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // Without a further comma the count is npos, which takes the rest of the value. For "1,3"
        // the first word runs from 0 for 1 character, start moves to 2, and the second word is
        // "3". A trailing comma, as in "1,", leaves start at the end of the value, where substr
        // gives an empty word and the value is refused.
        std::string word = value.substr(start, comma == std::string::npos ? comma : comma - start);
        if (word.empty())
            return false;
        words->push_back(word);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Keeps only the pictures of the chosen molecules.
void keep_molecules(view::Panel* panel, const std::vector<int16_t>& chosen)
{
    auto& p = panel->pictures;
    // remove_if moves the kept pictures forward in their old order and erase cuts off the rest. An
    // empty list of chosen molecules would remove every picture, so the caller must not pass one.
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const view::Picture& pic) {
                               return std::find(chosen.begin(), chosen.end(), pic.molecule) ==
                                      chosen.end();
                           }),
            p.end());
}

bool panel_shows(const view::Panel& panel, int16_t molecule)
{
    return std::any_of(panel.pictures.begin(), panel.pictures.end(),
                       [&](const view::Picture& pic) { return pic.molecule == molecule; });
}

int view_command(const pchost::Args& args)
{
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    std::string out = args.value("-o");
    std::string which_word = args.has("--view") ? args.value("--view") : "both";
    bool html = args.has("--html");
    std::vector<std::string> mol_words;
    for (const std::string& value : args.values("--mol"))
        if (!add_mol_words(value, &mol_words))
            return args.usage_error("--mol takes molecule numbers or names separated by commas, "
                                    "not '%s'", value.c_str());
    view::Which which = view::Which::kBoth;
    parse_which(which_word, &which);  // the parser took only these words
    // The default name is settled before output_allowed, so that it passes the same check as a
    // name given with -o.
    if (out.empty())
        out = html ? "view.html" : "view.svg";
    if (!pchost::output_allowed("view", out, ws))
        return 2;
    if (!pchost::open_listing("view", ws))
        return 1;
    std::vector<int16_t> chosen;
    for (const std::string& word : mol_words) {
        int status = 0;
        // Words are looked up only once the workspace is open, because they may be molecule names.
        // A result of 0 means no molecule, and status then holds the exit status to return.
        int16_t n = pchost::named_molecule("view", word, &status);
        if (n == 0)
            return status;
        chosen.push_back(n);
    }

    view::Scene scene = view::scene_read();
    for (const std::string& p : scene.problems)
        std::fprintf(stderr, "pchost: view: %s\n", p.c_str());
    // Without --mol nothing is filtered. Both panels are filtered even when one is drawn, which
    // does no harm as the other is left out below.
    if (!chosen.empty()) {
        keep_molecules(&scene.main, chosen);
        keep_molecules(&scene.aux, chosen);
        // A molecule counts as shown only in a view that is drawn. With --view main, a molecule
        // found only in the auxiliary view fails both halves and gets the note. The drawing is
        // still written and the exit status stays 0.
        for (int16_t n : chosen)
            if (!(which != view::Which::kAux && panel_shows(scene.main, n)) &&
                !(which != view::Which::kMain && panel_shows(scene.aux, n)))
                std::fprintf(stderr, "pchost: view: note: molecule %d is in none of the views "
                                     "drawn\n", n);
    }
    // The style changes the scene itself, so it must be applied before the text is made from it.
    view::style_apply(&scene, pchost::drawing_style(args));
    std::string text = html ? view::scene_page(scene, which) : view::scene_svg(scene, which);
    if (!pchost::write_output("view", out, text))
        return 1;
    // With "-" the drawing goes to the standard output, where a summary line would end up mixed
    // into it.
    if (out != "-") {
        std::string summary;
        if (which != view::Which::kAux)
            summary = panel_summary(scene.main);
        // The comma is added only after a main summary, so --view aux does not begin with one.
        if (which != view::Which::kMain)
            summary += (summary.empty() ? "" : ", ") + panel_summary(scene.aux);
        std::printf("%s: %s\n", out.c_str(), summary.c_str());
    }
    return 0;
}

// The words of --view must stay in step with kNames in parse_which. view_command ignores that
// function's result, so a word added only here would be accepted and drawn as both.
constexpr pchost::Option kOptions[] = {
    {"--view", pchost::Takes::kValue, "main|aux|both", "main, aux or both (default), side by side",
     nullptr, true},
    {"--mol", pchost::Takes::kValues, "N,...",
     "only the pictures of molecule N (a number, or a name no other\n"
     "molecule has), in the view that shows it; more than one as\n"
     "--mol 1,3 or --mol 1 --mol 3 ('pchost list' gives the numbers)"},
    {"--html", pchost::Takes::kFlag, nullptr,
     "a page to open in a web browser: drag to turn a view, wheel to\n"
     "zoom, point at an atom for its molecule and atom number"},
    {"-o", pchost::Takes::kValue, "FILE",
     "where to write (default view.svg, or view.html with --html;\n"
     "- for the standard output)"},
    pchost::kLabelsOption,
    pchost::kNoHydrogensOption,
    pchost::kLayoutOption,
    pchost::kColourOption,
    pchost::kWorkspaceOption,
};

}  // namespace

const pchost::Command pchost::command_view = {
    "view",
    "the views as SVG, or as a page to turn",
    kOptions,
    "Draws what the views of the workspace (./WORKSPACE.PCW, or --ws FILE) show: every\n"
    "picture's bonds in the colours of their atoms, labels, marked atoms ringed, each\n"
    "picture placed as the host holds it, the nearer parts drawn over the farther.\n"
    "In the SVG every atom names its molecule and number in a tooltip.\n",
    view_command,
};
