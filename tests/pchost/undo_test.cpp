// The generations every save keeps, end to end: undo after a minimisation, a fit and an
// import gives the workspace back byte for byte, and can itself be taken back; ten are
// kept and the oldest dropped; the size bound the user sets; history names each one.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using pctest::contains;
using pctest::RunResult;

namespace {

struct Step {
    const char* program;  // a program to run, or "" for a pchost command
    std::vector<std::string> command;
    const char* events;
};

std::vector<std::string> kept(const pctest::Folder& w)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(w.ws + ".history"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PchostUndo, AfterAMinimisationAFitAndAnImportTheFileIsAsBefore)
{
    const struct {
        const char* change;
        std::vector<Step> before;
        Step step;
        const char* by;
    } rows[] = {
        {"a minimisation",
         {{"getmol", {}, "item TRIHEXAN\nquit\n"}, {"minsetup", {}, ""}},
         {"minim", {}, ""},
         "minim"},
        {"a fit",
         {},
         {"fit", {},
          "item BUTANEA\nitem BUTANEG\npick 1 1\npick 3 1\npick 1 2\npick 3 2\npick 1 3\n"
          "pick 3 3\npick 1 4\npick 3 4\nitem READY TO FIT\n"},
         "fit"},
        {"an import",
         {{"getmol", {}, "item TRIHEXAN\nquit\n"}},
         {"", {"import", "--smiles", "CCO"}, ""},
         "pchost import --smiles CCO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        pctest::Session s;
        for (const char* name : {"TRIHEXAN.MOL", "BUTANEA.MOL", "BUTANEG.MOL"})
            s.add_example(name);
        auto take = [&](const Step& step) {
            if (*step.program) {
                s.run(step.program, step.events);
                ASSERT_EQ(s.last.status, 0) << s.last.err;
            } else {
                RunResult r = s.pchost(step.command);
                ASSERT_EQ(r.status, 0) << r.err;
            }
        };
        for (const Step& step : row.before)
            take(step);
        const std::string before = pctest::read_file(s.ws);
        take(row.step);
        const std::string after = pctest::read_file(s.ws);
        ASSERT_NE(after, before);

        RunResult h = s.pchost({"history"});
        EXPECT_EQ(h.status, 0) << h.err;
        ASSERT_GE(pctest::split_lines(h.out).size(), 2u) << h.out;
        EXPECT_TRUE(contains(pctest::split_lines(h.out)[1], row.by)) << h.out;

        RunResult u = s.pchost({"undo"});
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(pctest::read_file(s.ws), before);
        // The undo is a change too: undone, the workspace is as the step left it.
        u = s.pchost({"undo"});
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(pctest::read_file(s.ws), after);
        EXPECT_EQ(s.pchost({"undo", "3"}).status, 0);
        EXPECT_EQ(pctest::read_file(s.ws), before);
    }
}

TEST(PchostUndo, TenGenerationsAreKeptAndTheOldestDropped)
{
    pctest::Folder w;
    std::vector<std::string> states{pctest::read_file(w.ws)};
    for (int k = 1; k <= 12; ++k) {
        ASSERT_EQ(w.pchost({"set", "iterations=" + std::to_string(k)}).status, 0);
        states.push_back(pctest::read_file(w.ws));
    }
    std::vector<std::string> names = kept(w);
    std::vector<std::string> want;
    for (int n = 3; n <= 12; ++n) {
        char gen[16], note[16];
        std::snprintf(gen, sizeof gen, "%06d.pcw", n);
        std::snprintf(note, sizeof note, "%06d.txt", n);
        want.push_back(gen);
        want.push_back(note);
    }
    EXPECT_EQ(names, want);
    RunResult h = w.pchost({"history"});
    std::vector<std::string> lines = pctest::split_lines(h.out);
    ASSERT_EQ(lines.size(), 11u) << h.out;
    EXPECT_TRUE(contains(lines[1], "pchost set iterations=12")) << lines[1];
    EXPECT_TRUE(contains(lines[10], "pchost set iterations=3")) << lines[10];
    // The oldest kept is the workspace as it was before the third change.
    EXPECT_EQ(w.pchost({"undo", "10"}).status, 0);
    EXPECT_EQ(pctest::read_file(w.ws), states[2]);

    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } refused[] = {
        {{"undo", "11"}, 2, "N is how many changes to go back, 1 to 10, not '11'"},
        {{"undo", "0"}, 2, "1 to 10, not '0'"},
        {{"undo", "x"}, 2, "1 to 10, not 'x'"},
    };
    for (const auto& r : refused) {
        RunResult u = w.pchost(r.args);
        EXPECT_EQ(u.status, r.status) << u.err;
        EXPECT_TRUE(contains(u.err, r.message)) << u.err;
    }
}

TEST(PchostUndo, TheSizeBoundTheUserSetsIsKept)
{
    pctest::Folder w;
    // About 8 MB of host memory a generation.
    ASSERT_EQ(w.run_probe({}, {"PCPROBE_GROW=8000"}).status, 0);
    RunResult r = w.pchost({"set", "history=20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "history=20\n")) << r.out;
    for (int k = 1; k <= 4; ++k)
        ASSERT_EQ(w.pchost({"set", "iterations=" + std::to_string(k)}).status, 0);
    uint64_t bytes = 0;
    for (const std::string& name : kept(w))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".pcw")
            bytes += fs::file_size(w.ws + ".history/" + name);
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, 20u << 20);
    EXPECT_EQ(kept(w).size(), 4u) << "two generations of 8 MB fit in 20 MB";
    // None kept: what was kept goes with the next change.
    ASSERT_EQ(w.pchost({"set", "history=0"}).status, 0);
    ASSERT_EQ(w.pchost({"set", "iterations=9"}).status, 0);
    EXPECT_TRUE(kept(w).empty());
    r = w.pchost({"undo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "no generation is kept to go back to")) << r.err;
}

}  // namespace
