// The math wrappers: each error reaches the handler with its kind, the routine's name,
// the argument and the value returned; ordinary arguments pass untouched.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/math/pmath.h"

namespace {

// The tests call the math wrappers with a recording handler installed, then compare both the
// returned value and the list of reports it gathered. The fixture empties the list and installs
// the handler before each test, and puts the former handler back afterwards. List and handler are
// global, so a loop that expects reports clears the list before each case; otherwise the counts
// would add up across cases.
struct Report {
    int kind;
    std::string name;
    double arg, ret;
};
// Global because the handler's signature has no place for a context pointer.
std::vector<Report> g_reports;

// The name is copied into a string, so tests compare its text and not its address.
void record(int kind, const char* name, double arg, double ret)
{
    g_reports.push_back({kind, name, arg, ret});
}

// TearDown also runs after a failed ASSERT, so a test may change the handler, even to null,
// without affecting later ones.
struct MathTest : ::testing::Test {
    pmath::Handler old = nullptr;
    void SetUp() override
    {
        g_reports.clear();
        old = pmath::set_handler(record);
    }
    void TearDown() override { pmath::set_handler(old); }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum Fn { kSqrt, kAcos, kAtan2, kSin, kCos };

// Only atan2 reads b; the other cases pass 0 to fill the column.
double call(Fn f, double a, double b)
{
    switch (f) {
    case kSqrt: return pmath::sqrt(a);
    case kAcos: return pmath::acos(a);
    case kAtan2: return pmath::atan2(a, b);
    case kSin: return pmath::sin(a);
    case kCos: return pmath::cos(a);
    }
    return 0;
}

TEST_F(MathTest, ErrorsReachTheHandler)
{
    // Member a is also the argument expected in the report. For atan2(2, NaN) that is 2, although
    // the NaN is what makes the call fail.
    struct Case {
        Fn fn;
        double a, b;
        int kind;
        const char* name;
        const char* reason;
    } cases[] = {
        {kSqrt, -4.0, 0, pmath::kDomain, "sqrt", "negative"},
        {kSqrt, -1e-300, 0, pmath::kDomain, "sqrt", "tiny negative"},
        {kSqrt, kNaN, 0, pmath::kDomain, "sqrt", "NaN"},
        {kAcos, 1.0000001, 0, pmath::kDomain, "acos", "just above 1"},
        {kAcos, -1.5, 0, pmath::kDomain, "acos", "below -1"},
        {kAcos, kNaN, 0, pmath::kDomain, "acos", "NaN"},
        {kAtan2, 0.0, 0.0, pmath::kDomain, "atan2", "both zero"},
        {kAtan2, -0.0, 0.0, pmath::kDomain, "atan2", "negative zero"},
        {kAtan2, kNaN, 1.0, pmath::kDomain, "atan2", "NaN y"},
        {kAtan2, 2.0, kNaN, pmath::kDomain, "atan2", "NaN x: the first argument is reported"},
        {kSin, 1e15, 0, pmath::kTotalLoss, "sin", "no significant digit left"},
        {kSin, -1e300, 0, pmath::kTotalLoss, "sin", "huge negative"},
        {kSin, kInf, 0, pmath::kDomain, "sin", "infinity"},
        {kCos, 4e16, 0, pmath::kTotalLoss, "cos", "beyond 2^52 pi"},
        {kCos, kNaN, 0, pmath::kDomain, "cos", "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        g_reports.clear();
        double r = call(c.fn, c.a, c.b);
        EXPECT_EQ(r, 0.0);
        // Exactly one report is due, and the check must stop the test because the lines below
        // index the list.
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].kind, c.kind);
        EXPECT_EQ(g_reports[0].name, c.name);
        // NaN compares unequal to itself, so a NaN argument needs its own test.
        if (std::isnan(c.a))
            EXPECT_TRUE(std::isnan(g_reports[0].arg));
        else
            EXPECT_EQ(g_reports[0].arg, c.a);
        EXPECT_EQ(g_reports[0].ret, 0.0);
    }
}

TEST_F(MathTest, OrdinaryArgumentsPassUntouched)
{
    // Together with the error table this brackets the limit for sin: 1e14 still passes and 1e15 is
    // a total loss. Two infinities are ordinary arguments for atan2, while sin refuses one.
    struct Case {
        Fn fn;
        double a, b, want;
    } cases[] = {
        {kSqrt, 2.0, 0, std::sqrt(2.0)},
        {kSqrt, 0.0, 0, 0.0},
        {kSqrt, -0.0, 0, -0.0},
        {kAcos, 1.0, 0, 0.0},
        {kAcos, -1.0, 0, std::acos(-1.0)},
        {kAcos, 0.3, 0, std::acos(0.3)},
        {kAtan2, 0.0, -1.0, std::atan2(0.0, -1.0)},
        {kAtan2, 1.0, 0.0, std::atan2(1.0, 0.0)},
        {kAtan2, kInf, kInf, std::atan2(kInf, kInf)},
        {kSin, 0.5, 0, std::sin(0.5)},
        {kSin, 1e14, 0, std::sin(1e14)},
        {kCos, -3.0, 0, std::cos(-3.0)},
    };
    for (const Case& c : cases) {
        double r = call(c.fn, c.a, c.b);
        EXPECT_EQ(r, c.want) << c.fn << " " << c.a;
        // The comparison above takes -0.0 and 0.0 as equal, so the sign is checked apart; the
        // square root of -0.0 must stay -0.0.
        EXPECT_EQ(std::signbit(r), std::signbit(c.want));
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MathTest, WithoutAHandlerErrorsPassSilently)
{
    // set_handler returns the handler it replaces, here the one SetUp installed. The calls below
    // must still return 0 with nobody to tell.
    EXPECT_EQ(pmath::set_handler(nullptr), record);
    EXPECT_EQ(pmath::sqrt(-1.0), 0.0);
    EXPECT_EQ(pmath::acos(3.0), 0.0);
    EXPECT_TRUE(g_reports.empty());
}

// sincos stands in for cos and sin of the same argument: the same bits (over floats of the
// size a torsion's n phi takes, and beyond), and on a bad argument the two notices in the
// order cos, sin, with 0 for both values.
TEST_F(MathTest, SinCosGivesTheBitsAndNoticesOfCosThenSin)
{
    // A fixed seed gives the same arguments on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> small(-110000.0f, 110000.0f);
    std::uniform_real_distribution<double> wide(-1e14, 1e14);
    std::vector<double> args = {0.0, -0.0, 1e-310, -1e-300, 3.14159265358979, 1e14};
    // One argument in four, 5000 in all, comes from the wide range; the other 15000 are floats
    // widened to double.
    for (int k = 0; k < 20000; k++)
        args.push_back(k % 4 == 0 ? wide(rng) : double(small(rng)));
    for (double x : args) {
        double s = 1, c = 1;
        pmath::sincos(x, &s, &c);
        // Comparing bits also tells -0.0 from 0.0, which == would not. ASSERT stops at the first
        // difference instead of printing thousands.
        ASSERT_EQ(std::bit_cast<uint64_t>(s), std::bit_cast<uint64_t>(pmath::sin(x))) << x;
        ASSERT_EQ(std::bit_cast<uint64_t>(c), std::bit_cast<uint64_t>(pmath::cos(x))) << x;
    }
    EXPECT_TRUE(g_reports.empty());

    struct Case {
        double x;
        int kind;
    } bad[] = {{kNaN, pmath::kDomain}, {-kInf, pmath::kDomain}, {2e15, pmath::kTotalLoss}};
    for (const Case& b : bad) {
        g_reports.clear();
        // Starting at 1 shows that both outputs are really written with 0 on failure.
        double s = 1, c = 1;
        pmath::sincos(b.x, &s, &c);
        EXPECT_EQ(s, 0.0);
        EXPECT_EQ(c, 0.0);
        ASSERT_EQ(g_reports.size(), 2u) << b.x;
        EXPECT_EQ(g_reports[0].name, "cos");
        EXPECT_EQ(g_reports[1].name, "sin");
        EXPECT_EQ(g_reports[0].kind, b.kind);
        EXPECT_EQ(g_reports[1].kind, b.kind);
    }
}

}  // namespace
