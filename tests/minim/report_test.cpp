// The iteration report in this process: the two protocol lines, the three screen lines,
// the coordinates copied into the molecule, and the key poll that stops the run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "minim/minim.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/minim/ffbuild.h"
#include "tests/support/support.h"

namespace {

struct ReportRun {
    pctest::TempDir tmp;
    int16_t mol = 0;
    ForceFieldData* s = nullptr;
    std::vector<float> x;

    // A molecule of ten atoms and a structure of it, with the events for the key poll.
    explicit ReportRun(const std::string& events)
    {
        pctest::fresh_workspace(events);
        mol = PC_MOL_CREATE();
        int16_t c3 = PC_ATYPE_ID("C3");
        for (int k = 0; k < 10; k++) {
            float p[3] = {float(k), 0.0f, 0.0f};
            PC_APPEND_ATOM(mol, c3, p);
            x.insert(x.end(), {float(k) + 0.25f, 1.5f, -2.0f});
        }
        fftest::Model m;
        m.coords = x;
        m.mol_id = mol;
        s = fftest::build(m);
        float* te = far_array(s->term_energy, 5);
        const float values[5] = {1.0f, 20.5f, 3.25f, 0.0f, -4.5f};
        for (int c = 0; c < 5; c++)
            te[c] = values[c];
        minim_status.file = fopen(tmp.file("MINIM.STA").c_str(), "w");
        minim_status.start = 0;
    }
    ~ReportRun()
    {
        if (minim_status.file)
            fclose(minim_status.file);
        minim_status.file = nullptr;
        host::reset();
    }
    int16_t report(int16_t iter, int16_t k)
    {
        std::vector<float> g(30, 0.0f);
        return minim_report(30, x.data(), s, 123.456, g.data(), 0.5, iter, k);
    }
    // What the file holds now; nothing is buffered, the report flushes what it writes.
    std::string written() { return pctest::read_file(tmp.file("MINIM.STA")); }
};

TEST(MinimReport, WritesTheProtocolTheScreenAndTheCoordinates)
{
    ReportRun r("");
    EXPECT_EQ(r.report(5, 2), 1);
    EXPECT_EQ(r.written(),
              "Iteration 7  Total Energy 123.5  Gradient 0.05  \n"
              "Bond 1.0  Angle 20.5  Torsion 3.2  Oop 0.0  Vdw -4.5    \n\n");
    const std::vector<std::string>& shown = host::transcript();
    ASSERT_GE(shown.size(), 3u);
    std::vector<std::string> last(shown.end() - 3, shown.end());
    EXPECT_EQ(last, (std::vector<std::string>{"Iteration 7  Energy 1e+02  Gradient 0.05",
                                              "  Bond 1  Angle 2e+01  Torsion 3",
                                              "  Oop 0  Vdw -4"}));
    for (int k = 1; k <= 10; k++) {
        AtomRecord* a = PC_FIND_ATOM(r.mol, int16_t(k));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->x, float(k - 1) + 0.25f);
        EXPECT_EQ(a->y, 1.5f);
        EXPECT_EQ(a->z, -2.0f);
    }
}

TEST(MinimReport, KeyEndsTheProtocol)
{
    ReportRun r("key q\n");
    minim_status.start = int32_t(time(nullptr));
    EXPECT_EQ(r.report(0, 0), 0);
    EXPECT_EQ(minim_status.file, nullptr) << "closed by the report";
    std::string text = r.written();
    std::string banner = "\n\n\n\n    ****** Minimization Terminated Before Complete ******\n\nMinimization Ended: ";
    size_t at = text.find(banner);
    ASSERT_NE(at, std::string::npos) << text;
    std::string rest = text.substr(at + banner.size());
    EXPECT_EQ(rest.size(), 25u + std::string("Length of Run: 0 seconds").size()) << rest;
    EXPECT_EQ(rest.substr(25, 15), "Length of Run: ");
}

TEST(MinimReport, ExtendedKeyStopsAtItsCodeByte)
{
    ReportRun r("xkey 59\n");
    EXPECT_EQ(r.report(0, 0), 1) << "the zero byte goes on";
    EXPECT_EQ(r.report(0, 1), 0) << "the code byte stops";
}

TEST(MinimReport, ClosedProtocolStillShowsAndCopies)
{
    ReportRun r("");
    fclose(minim_status.file);
    minim_status.file = nullptr;
    EXPECT_EQ(r.report(1, 0), 1);
    EXPECT_EQ(host::transcript().back(), "  Oop 0  Vdw -4");
    EXPECT_EQ(PC_FIND_ATOM(r.mol, 3)->x, 2.25f);
}

// The whole program in this process on a structure whose minimisation finds no memory for
// the driver's work arrays: the failure is said and the run ends with 255, not "Complete".
TEST(MinimProgram, ADriverWithoutMemoryIsAFailure)
{
    pctest::TempDir tmp;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    pctest::fresh_workspace("");
    pctest::load_geometry();
    int16_t mol = PC_MOL_CREATE();
    int16_t c3 = PC_ATYPE_ID("C3");
    fftest::Model m = fftest::zigzag(10, 1);
    for (int k = 0; k < 10; k++)
        PC_APPEND_ATOM(mol, c3, &m.coords[size_t(3 * k)]);
    for (const BondTerm& b : m.bonds)  // no atom without a bond: nothing to complete after
        PC_APPEND_BOND(mol, 1, int16_t(b.a + 1), int16_t(b.b + 1));
    m.mol_id = mol;
    ForceFieldData* s = fftest::build(m);
    ASSERT_NE(s, nullptr);
    pc_comm->ff_data = far_of(s);
    pc_comm->cur_mol = mol;
    // Room for the gradient (30 floats) and nothing after it.
    pctest::exhaust_host_memory(int16_t(30 * sizeof(float)));
    int status = minim_main();
    std::string text = pctest::read_file(tmp.file("MINIM.STA"));
    std::vector<std::string> shown = host::transcript();
    host::reset();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 255);
    EXPECT_NE(text.find("\n\n    ****** Minimization Failed ******\n\nMinimization Ended: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Complete"), std::string::npos);
    auto has = [&](const std::string& line) {
        return std::find(shown.begin(), shown.end(), line) != shown.end();
    };
    EXPECT_TRUE(has("*** MINIMIZATION FAILED ***"));
    std::string all;
    for (const std::string& l : shown)
        all += l + "\n";
    // The driver's trace entry for "no memory for the saved point", behind the misuse that
    // its trace entry with nothing recorded before it is.
    EXPECT_TRUE(has("            KOR_MATH_FUMICOG (5)")) << all;
}

}  // namespace
