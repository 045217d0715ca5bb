// pchost view: the main and auxiliary views of a workspace as an SVG drawing or as a
// self-contained HTML page, drawn from the host's picture records.
//
// The workspace is only read. Damaged picture records are drawn as far as they go and
// each damage is named on standard error; the drawing is still written.
#include <cstdio>
#include <cstring>
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/listing.h"
#include "pchost/output.h"
#include "platform/view/view.h"

namespace {

constexpr const char* kHelp =
    "usage: pchost view [--view main|aux|both] [--html] [-o FILE] [--ws FILE]\n"
    "\n"
    "Draws what the views of the workspace (./WORKSPACE.PCW, or --ws FILE) show: every\n"
    "picture's bonds in the colours of their atoms, labels, marked atoms ringed, each\n"
    "picture placed as the host holds it, the nearer parts drawn over the farther.\n"
    "\n"
    "  --view WHICH  main, aux or both (default), side by side\n"
    "  --html        a page to open in a web browser: drag to turn a view, wheel to\n"
    "                zoom, point at an atom for its molecule and atom number\n"
    "  -o FILE       where to write (default view.svg, or view.html with --html;\n"
    "                - for the standard output)\n";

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

std::string panel_summary(const view::Panel& panel)
{
    std::string s = view::panel_title(panel.view);
    size_t n = panel.pictures.size();
    if (n == 0)
        return s + " empty";
    return s + " " + std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

}  // namespace

int pchost_view(int argc, char** argv)
{
    if (pchost::wants_help(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string ws = pchost::kWorkspaceName, out, which_word = "both";
    bool html = false;
    for (int i = 1; i < argc;) {
        if (pchost::is_option(argv[i], "--ws")) {
            if (!pchost::option_value(argc, argv, &i, "--ws", &ws))
                return 2;
        } else if (pchost::is_option(argv[i], "--view")) {
            if (!pchost::option_value(argc, argv, &i, "--view", &which_word))
                return 2;
        } else if (pchost::is_option(argv[i], "-o")) {
            if (!pchost::option_value(argc, argv, &i, "-o", &out))
                return 2;
        } else if (std::strcmp(argv[i], "--html") == 0) {
            html = true;
            ++i;
        } else {
            pchost::fail("view: unexpected argument '%s' (see 'pchost view --help')", argv[i]);
            return 2;
        }
    }
    view::Which which;
    if (!parse_which(which_word, &which)) {
        pchost::fail("view: --view takes main, aux or both, not '%s'", which_word.c_str());
        return 2;
    }
    if (out.empty())
        out = html ? "view.html" : "view.svg";
    if (!pchost::open_listing("view", ws))
        return 1;

    view::Scene scene = view::scene_read();
    for (const std::string& p : scene.problems)
        std::fprintf(stderr, "pchost: view: %s\n", p.c_str());
    std::string text = html ? view::scene_page(scene, which) : view::scene_svg(scene, which);
    if (!pchost::write_output("view", out, text))
        return 1;
    if (out != "-") {
        std::string summary;
        if (which != view::Which::kAux)
            summary = panel_summary(scene.main);
        if (which != view::Which::kMain)
            summary += (summary.empty() ? "" : ", ") + panel_summary(scene.aux);
        std::printf("%s: %s\n", out.c_str(), summary.c_str());
    }
    return 0;
}
