// The minimisation driver on analytic functions: a quadratic bowl, a Rosenbrock valley,
// and the edge cases of its loop (limit 0, a converged start, a report that stops at once,
// restarts every min(n, 5) directions, the restore of the saved point, failures).
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "minim/fumicog.h"
#include "pclib/error/error.h"
#include "tests/support/support.h"

namespace {

// What one run saw: every report, every evaluation, and what the function may do.
struct Probe {
    int n = 2;
    std::vector<float> centre;       // minimum of the bowl
    std::vector<float> weight;       // curvature of the bowl
    int calls = 0;
    int fail_at_call = 0;            // record an error at this call (0: never)
    int penalty_after = 0;           // from this call on the function is 1000 higher
    int stop_at_report = 0;          // the report asks to stop at this call (0: never)
    struct Seen {
        std::vector<float> x;
        double f, gg;
        int iter, k;
    };
    std::vector<Seen> reports;
};

double bowl(const float* x, float* g, void* data)
{
    Probe* p = static_cast<Probe*>(data);
    p->calls++;
    if (p->calls == p->fail_at_call)
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrIllegalValue, "bowl");
    double f = 0.0;
    for (int i = 0; i < p->n; i++) {
        double d = double(x[i]) - p->centre[i];
        f += p->weight[i] * d * d;
        g[i] = float(2.0 * p->weight[i] * d);
    }
    if (p->penalty_after && p->calls >= p->penalty_after)
        f += 1000.0;
    return f;
}

double rosenbrock(const float* x, float* g, void* data)
{
    static_cast<Probe*>(data)->calls++;
    double a = x[0], b = x[1];
    g[0] = float(-2.0 * (1.0 - a) - 400.0 * a * (b - a * a));
    g[1] = float(200.0 * (b - a * a));
    return (1.0 - a) * (1.0 - a) + 100.0 * (b - a * a) * (b - a * a);
}

int16_t record(int16_t n, const float* x, void* data, double f, const float*, double gg,
               int16_t iter, int16_t k)
{
    Probe* p = static_cast<Probe*>(data);
    p->reports.push_back({std::vector<float>(x, x + n), f, gg, iter, k});
    return p->stop_at_report && int(p->reports.size()) == p->stop_at_report ? 0 : 1;
}

class Fumicog : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }

    Probe probe;
    std::vector<float> x, g;
    float fret = -1.0f;

    void make_bowl(int n)
    {
        probe.n = n;
        for (int i = 0; i < n; i++) {
            probe.centre.push_back(0.5f * i - 1.0f);
            probe.weight.push_back(1.0f + 0.7f * i);
            x.push_back(2.0f + 0.3f * i);
        }
        g.assign(size_t(n), 0.0f);
    }
    int16_t run(double eps, int16_t limit, decltype(&bowl) func = bowl)
    {
        return KOR_MATH_FUMICOG(int16_t(probe.n), x.data(), g.data(), 0.0, func, &probe, record,
                                eps, limit, &fret);
    }
};

TEST_F(Fumicog, FindsTheBottomOfABowl)
{
    make_bowl(7);
    int16_t iters = run(1e-6, 200);
    EXPECT_FALSE(UTL_ERROR_PENDING());
    for (int i = 0; i < probe.n; i++)
        EXPECT_NEAR(x[i], probe.centre[i], 2e-3) << i;
    EXPECT_LT(fret, 1e-5);
    EXPECT_EQ(iters % 5, 0) << "outer iterations count min(n, 5) each";
    ASSERT_FALSE(probe.reports.empty());
    // Energies fall from report to report.
    for (size_t r = 1; r < probe.reports.size(); r++)
        EXPECT_LE(probe.reports[r].f, probe.reports[r - 1].f + 1e-6) << r;
}

TEST_F(Fumicog, FollowsARosenbrockValley)
{
    probe.n = 2;
    x = {-1.2f, 1.0f};
    g = {0.0f, 0.0f};
    run(1e-9, 2000, rosenbrock);
    EXPECT_FALSE(UTL_ERROR_PENDING());
    EXPECT_NEAR(x[0], 1.0f, 0.05);
    EXPECT_NEAR(x[1], 1.0f, 0.1);
    EXPECT_LT(fret, 1e-2);
}

TEST_F(Fumicog, LimitZeroReportsTheStartOnce)
{
    make_bowl(4);
    std::vector<float> start = x;
    EXPECT_EQ(run(1e-3, 0), 0);
    ASSERT_EQ(probe.reports.size(), 1u);
    EXPECT_EQ(probe.reports[0].x, start);
    EXPECT_EQ(probe.reports[0].iter, 0);
    EXPECT_EQ(probe.reports[0].k, 0);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(x, start);
}

TEST_F(Fumicog, ConvergedStartFinishesBeforeAnyReport)
{
    make_bowl(3);
    x = probe.centre;  // gradient zero
    EXPECT_EQ(run(1e-3, 50), 0);
    ASSERT_EQ(probe.reports.size(), 1u) << "only the final report";
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.reports[0].gg, 0.0);
}

TEST_F(Fumicog, ReportThatStopsAtOnceGetsNoLineSearch)
{
    make_bowl(4);
    probe.stop_at_report = 1;
    std::vector<float> start = x;
    EXPECT_EQ(run(1e-3, 50), 0);
    EXPECT_EQ(probe.calls, 1) << "no line search after the stop";
    ASSERT_EQ(probe.reports.size(), 2u) << "the stopping report and the final one";
    EXPECT_EQ(x, start);
}

TEST_F(Fumicog, RestartsEveryNDirectionsWithThreeVariables)
{
    make_bowl(3);
    int16_t iters = run(1e-12, 7);
    EXPECT_EQ(iters % 3, 0);
    for (const Probe::Seen& s : probe.reports)
        EXPECT_LT(s.k, 3);
    EXPECT_LE(probe.reports.back().iter + probe.reports.back().k, 7);
}

TEST_F(Fumicog, WorsePointIsReplacedByTheSavedOne)
{
    // From some evaluation on the function is 1000 higher: the outer iteration that
    // meets it ends worse than it began, and the point it started from comes back.
    make_bowl(6);
    probe.penalty_after = 9;
    run(1e-4, 100);
    ASSERT_GE(probe.reports.size(), 2u);
    const Probe::Seen* last_start = nullptr;
    for (size_t r = 0; r + 1 < probe.reports.size(); r++)
        if (probe.reports[r].k == 0)
            last_start = &probe.reports[r];
    ASSERT_NE(last_start, nullptr);
    EXPECT_EQ(x, last_start->x);
    EXPECT_EQ(probe.reports.back().x, last_start->x);
    EXPECT_GT(fret, 999.0f) << "the saved point is evaluated again";
}

TEST_F(Fumicog, FinalReportGivesTheGradientOfTheReturnedPoint)
{
    make_bowl(5);
    run(1e-2, 3);
    ASSERT_FALSE(probe.reports.empty());
    std::vector<float> h(5);
    Probe fresh = probe;
    bowl(x.data(), h.data(), &fresh);
    EXPECT_EQ(probe.reports.back().gg, fumicog_dot(5, h.data(), h.data()));
    EXPECT_EQ(probe.reports.back().x, x);
}

TEST_F(Fumicog, FunctionFailureIsTracedWithItsStatus)
{
    struct Case {
        int call;
        const char* trace;
    } cases[] = {{1, "KOR_MATH_FUMICOG (15)"}, {2, "KOR_MATH_FUMICOG (15)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        pctest::fresh_workspace();
        probe = Probe{};
        x.clear();
        make_bowl(4);
        probe.fail_at_call = c.call;
        EXPECT_EQ(run(1e-3, 40), 41);
        EXPECT_EQ(pctest::trace(), (std::vector<std::string>{"bowl", c.trace}));
        EXPECT_EQ(probe.calls, c.call);
    }
}

// A wavy one-dimensional function found by a random search: from x = -2.45530868 the
// first line search brackets a steep wall, and the cubic built with the extrapolation's
// first slope puts every trial point back at the near end (alpha = lambda, both about
// -9.4e-5, shrinking by 2e-10 a round, x no longer moving in float). Without a bound the
// interpolation ran more than a million rounds; with it the search gives up after
// kFumicogMaxInterpolations and goes on.
double wavy(const float* x, float* g, void* data)
{
    static const double terms[6][3] = {
        {0.095832398357607679, 0.021719523905237157, 1.2420510418674005},
        {35.369823096567998, 0.016752098792283714, 2.5723411514508356},
        {11.020764161250211, 49.080185027666005, -2.5166029133854604},
        {280.84963856787419, 1.293593493215009, -2.1835147222365898},
        {0.048379168133448149, 0.032345361385784685, 2.4727110139020168},
        {0.23021003951951932, 2.2207130705052007, -1.842869023785275},
    };
    static_cast<Probe*>(data)->calls++;
    double X = x[0], f = 0.05 * X * X, df = 0.1 * X;
    for (const auto& t : terms) {
        f += t[0] * std::sin(t[1] * X + t[2]);
        df += t[0] * t[1] * std::cos(t[1] * X + t[2]);
    }
    g[0] = float(df);
    return f;
}

TEST_F(Fumicog, InterpolationThatDoesNotShrinkIsBounded)
{
    probe.n = 1;
    probe.stop_at_report = 2;  // one line search
    x = {-2.45530868f};
    g = {0.0f};
    run(0.0038147983435635252, 100, wavy);
    EXPECT_FALSE(UTL_ERROR_PENDING());
    EXPECT_GE(probe.calls, kFumicogMaxInterpolations) << "the bound was reached";
    EXPECT_LE(probe.calls, kFumicogMaxInterpolations + 10);
    EXPECT_TRUE(std::isfinite(x[0]));
}

TEST_F(Fumicog, SameRunTwiceGivesTheSameBits)
{
    make_bowl(9);
    std::vector<float> start = x;
    run(1e-6, 100);
    std::vector<float> first = x;
    size_t reports = probe.reports.size();
    x = start;
    probe.reports.clear();
    run(1e-6, 100);
    EXPECT_EQ(0, memcmp(first.data(), x.data(), first.size() * sizeof(float)));
    EXPECT_EQ(reports, probe.reports.size());
}

}  // namespace
