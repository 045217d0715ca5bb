// pchost plot: the energy plot of a minimization status file (MINIM.STA) as SVG.
//
// A file that is not a status file is refused with its reason; one that was cut short
// is drawn as far as it reads, and what was left out is named on standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "pchost/outcome.h"
#include "pchost/output.h"
#include "platform/dos/dos.h"
#include "platform/view/view.h"

namespace {


constexpr long kMaxStatusBytes = 64L << 20;  // a run of a million iterations is far less

// The whole file, false with a message when it cannot be read.
bool read_status(const std::string& path, std::string* text)
{
    // Only a regular file: a FIFO would hang the plot, a link to a device read for ever.
    std::string kind;
    FILE* f = dos::open_regular_path(path, &kind);
    if (!f && !kind.empty()) {
        pchost::fail("plot: %s is %s, not a status file", path.c_str(), kind.c_str());
        return false;
    }
    if (!f) {
        pchost::fail("plot: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text->append(buf, n);
        if (long(text->size()) > kMaxStatusBytes) {
            std::fclose(f);
            pchost::fail("plot: %s is larger than any status file (over %ld MB)", path.c_str(),
                         kMaxStatusBytes >> 20);
            return false;
        }
    }
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        pchost::fail("plot: cannot read %s", path.c_str());
        return false;
    }
    return true;
}

int plot(const pchost::Args& args)
{
    std::string in = args.has("STATUS_FILE") ? args.value("STATUS_FILE") : "MINIM.STA";
    std::string out = args.has("-o") ? args.value("-o") : "minim.svg";
    if (!pchost::output_allowed("plot", out, ""))
        return 2;
    std::string text, error;
    if (!read_status(in, &text))
        return 1;
    view::Status status;
    if (!view::status_parse(text, &status, &error))
        return pchost::fail("plot: %s is not a minimization status file: %s", in.c_str(),
                            error.c_str());
    // The iteration limit of the workspace beside the file tells a run it ended.
    size_t slash = in.find_last_of('/');
    std::string ws = (slash == std::string::npos ? std::string(".") : in.substr(0, slash)) +
                     "/" + pchost::kWorkspaceName;
    int limit = 0;
    double tolerance = 0.0;
    if (pchost::minim_settings(ws, &limit, &tolerance) &&
        !pchost::iteration_limit_note(status, limit, tolerance).empty())
        status.mark = "iteration limit reached";
    for (const std::string& p : status.problems)
        std::fprintf(stderr, "pchost: plot: %s, %s\n", in.c_str(), p.c_str());
    if (!pchost::write_output("plot", out, view::status_svg(status, in)))
        return 1;
    if (out != "-")
        std::printf("%s: %zu reports%s%s\n", out.c_str(), status.reports.size(),
                    status.end == view::RunEnd::kComplete     ? ", minimization complete"
                    : status.end == view::RunEnd::kTerminated ? ", terminated before complete"
                    : status.end == view::RunEnd::kFailed     ? ", minimization failed"
                                                              : ", no end banner",
                    status.mark.empty() ? "" : (", " + status.mark).c_str());
    return 0;
}

constexpr pchost::Option kOptions[] = {
    {"STATUS_FILE", pchost::Takes::kWord, nullptr, ""},
    {"-o", pchost::Takes::kValue, "FILE",
     "where to write (default minim.svg; - for the standard output)"},
};

}  // namespace

const pchost::Command pchost::command_plot = {
    "plot",
    "the energy of a minimization plotted",
    kOptions,
    "Plots the protocol that minim wrote (default ./MINIM.STA): the total energy and the\n"
    "five term energies against the iteration number, the gradient measure on a log\n"
    "scale, and how the run ended: a run that the iteration limit of the workspace beside\n"
    "the file ended short of its tolerance is marked \"iteration limit reached\".\n",
    plot,
};
