// Vector geometry: products, lengths, normalisation with its zero-length failure, matrix
// products and rotation, and the frames of UTL_GEOM_ALIGN including parallel directions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/geom/geom.h"

namespace {

// Matrices are stored row by row, element (i, j) at m[3 * i + j]. Besides being an operand, this
// is the value a rotation times its transpose must give.
constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// A tolerance of 0 demands exact values, which tests with small whole numbers can ask for because
// floats hold them without rounding.
void expect_vec(const Vec3& v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

Vec3 row(const Mat3& r, int i) { return Vec3{r.m[3 * i], r.m[3 * i + 1], r.m[3 * i + 2]}; }

// The rows of r are orthonormal and right-handed (r is a rotation).
void expect_rotation(const Mat3& r)
{
    // For orthonormal rows the transpose is the inverse, so r times rt must be the identity: the
    // diagonal checks the unit lengths, the other elements the right angles.
    Mat3 rt;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rt.m[3 * i + j] = r.m[3 * j + i];
    Mat3 p;
    UTL_GEOM_MMULT(&r, &rt, &p);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(p.m[k], kIdentity.m[k], 1e-5f) << "element " << k;
    // A reflection passes the product check too. With rows x, y and -z the cross product of the
    // first two is +z, which differs from the third row, so this step rejects it.
    Vec3 r0 = row(r, 0), r1 = row(r, 1), cross;
    UTL_GEOM_VCROSS(&r0, &r1, &cross);
    expect_vec(cross, r.m[6], r.m[7], r.m[8], 1e-5f);
}

// Joins the traceback in stored order, a semicolon after each name. The routine that failed comes
// first and its caller after it, as in "UTL_GEOM_VNORM;UTL_GEOM_ALIGN;".
std::string trace_names()
{
    const ErrorTrace* t = utl_error_state();
    std::string s;
    for (int i = 0; i < t->count; i++)
        s += std::string(t->names[i]) + ";";
    return s;
}

class Geom : public ::testing::Test {
protected:
    // The error state is shared by all calls, so a failure left by an earlier test would show up
    // in the pending checks. This runs once per test; loops over failing cases must reset it
    // themselves.
    void SetUp() override { utl_error_reset(); }
};

TEST_F(Geom, ScalarProductsAndDistances)
{
    Vec3 a{1, 0, 0}, b{0, 1, 0}, out{9, 9, 9};
    EXPECT_DOUBLE_EQ(UTL_GEOM_VCROSS(&a, &b, &out), 1.0);
    expect_vec(out, 0, 0, 1, 0);

    Vec3 p{1, 2, 3}, q{4, -5, 6};
    EXPECT_DOUBLE_EQ(UTL_GEOM_VDOT(&p, &q), 4 - 10 + 18);
    EXPECT_DOUBLE_EQ(UTL_GEOM_VLENGTH(&p), std::sqrt(14.0));
    // The differences are -3, 7 and -3, so the sum of squares is 67.
    EXPECT_DOUBLE_EQ(UTL_GEOM_DISTSQ(&p, &q), 9 + 49 + 9);
    EXPECT_DOUBLE_EQ(UTL_GEOM_DIST(&p, &q), double(float(std::sqrt(67.0))));
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Geom, LengthIsNotNarrowedButDotIs)
{
    // The length is computed in double and returned unrounded; the dot product is a
    // single-precision value.
    Vec3 v{0.1f, 0.2f, 0.3f};
    // The comparison below is exact and floating-point addition is not associative, so this must
    // add y and z first and x last; another order may differ in the last bit.
    double s = (double(v.y) * v.y + double(v.z) * v.z) + double(v.x) * v.x;
    EXPECT_EQ(UTL_GEOM_VLENGTH(&v), std::sqrt(s));
    double dot = UTL_GEOM_VDOT(&v, &v);
    // A double comes back unchanged from a trip through float only if it already was a
    // single-precision value.
    EXPECT_EQ(dot, double(float(dot)));
    Vec3 o{0, 0, 0};
    double dist = UTL_GEOM_DIST(&v, &o);
    EXPECT_EQ(dist, double(float(dist)));
}

TEST_F(Geom, ProductsAreStoredInSinglePrecision)
{
    // f = 1 + 2^-12, so f * f = 1 + 2^-11 + 2^-24 exactly, and as a float (the half ulp
    // rounds to even) 1 + 2^-11. Where a product is stored before the subtraction the
    // result is 2^-11; kept in double it would be 2^-11 + 2^-24.
    const float f = 1.0f + std::ldexp(1.0f, -12);
    const double stored = std::ldexp(1.0, -11);

    Vec3 a{0, f, 1}, b{0, 1, f}, out;
    UTL_GEOM_VCROSS(&a, &b, &out);
    EXPECT_EQ(double(out.x), stored) << "cross: a_y b_z and a_z b_y stored";

    // The sum is f * f - 1 + 0, so the rounding of the first product is all that decides between
    // the two results.
    Vec3 p{f, -1, 0}, q{f, 1, 0};
    EXPECT_EQ(UTL_GEOM_VDOT(&p, &q), stored) << "dot: each product stored";

    // d_x^2 stored as 1 + 2^-11; adding d_y^2 = 2^-24 rounds back to it. Unstored squares
    // would sum to 1 + 2^-11 + 2^-23, a float of its own.
    Vec3 d{f, std::ldexp(1.0f, -12), 0}, o{0, 0, 0};
    EXPECT_EQ(UTL_GEOM_DISTSQ(&d, &o), 1.0 + stored) << "squared distance: squares stored";

    // Row 0 of m times column 0 of n is f * f - 1 * 1, the same cancellation as above.
    Mat3 m = {{f, -1, 0, 0, 1, 0, 0, 0, 1}}, n = {{f, 0, 0, 1, 1, 0, 0, 0, 1}}, prod;
    UTL_GEOM_MMULT(&m, &n, &prod);
    EXPECT_EQ(double(prod.m[0]), stored) << "matrix product: each partial sum stored";

    // -1 first, so the running sum does not round the product for it.
    Mat3 rot = {{-1, f, 0, 1, 0, 0, 0, 0, 1}};
    Vec3 centre{0, 0, 0}, pt{1, f, 0};
    UTL_GEOM_ROTATE(&centre, &rot, &pt);
    EXPECT_EQ(double(pt.x), stored) << "rotation: each term stored";
    // Row 1 picks out the x the point had before the call, 1. Had the new x been written back
    // first, y would come out as 2^-11.
    EXPECT_EQ(pt.y, 1.0f);

    // The length a normalisation returns is the stored single-precision one; the plain
    // length is not narrowed.
    Vec3 v{1, 1, 0};
    // The square root of 2 has no exact float, so narrowed and unnarrowed lengths differ here,
    // which a length such as 5 could not show.
    EXPECT_EQ(UTL_GEOM_VNORM(&v, &out), double(float(std::sqrt(2.0))));
    EXPECT_EQ(UTL_GEOM_VLENGTH(&v), std::sqrt(2.0));
    Vec3 from{0, 0, 0};
    EXPECT_EQ(UTL_GEOM_VUNIT(&from, &v, &out), double(float(std::sqrt(2.0))));
}

TEST_F(Geom, NormaliseAndUnitVector)
{
    Vec3 v{3, 4, 0}, out;
    EXPECT_DOUBLE_EQ(UTL_GEOM_VNORM(&v, &out), 5.0);
    expect_vec(out, 0.6f, 0.8f, 0.0f);

    UTL_GEOM_VNORM(&v, &v);  // in place
    expect_vec(v, 0.6f, 0.8f, 0.0f);

    Vec3 a{1, 1, 1}, b{1, 1, 3};
    // The direction runs from the first point to the second: (0, 0, 2), of length 2.
    EXPECT_DOUBLE_EQ(UTL_GEOM_VUNIT(&a, &b, &out), 2.0);
    expect_vec(out, 0, 0, 1, 0);
    UTL_GEOM_VUNIT(&a, &b, &b);  // over the second point
    expect_vec(b, 0, 0, 1, 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Geom, ZeroLengthLeavesZeroVectorAndFatalError)
{
    struct Case {
        const char* reason;
        bool unit;
        const char* routine;
    } cases[] = {
        {"normalise the zero vector", false, "UTL_GEOM_VNORM"},
        {"unit vector from a point to itself", true, "UTL_GEOM_VUNIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        utl_error_reset();
        // The point p is away from the origin, so only the difference is zero; out starts at 7 to
        // prove that the zeros are really written.
        Vec3 z{0, 0, 0}, p{2, -1, 5}, out{7, 7, 7};
        double len = c.unit ? UTL_GEOM_VUNIT(&p, &p, &out) : UTL_GEOM_VNORM(&z, &out);
        EXPECT_EQ(len, 0.0);
        expect_vec(out, 0, 0, 0, 0);
        int16_t lib, fac, sev, code;
        UTL_ERROR_GET(&lib, &fac, &sev, &code);
        EXPECT_EQ(lib, kLibPC);
        EXPECT_EQ(fac, kFacUtl);
        EXPECT_EQ(sev, kSevFatal);
        EXPECT_EQ(code, kErrZeroLengthVector);
        // Each routine reports under its own name alone: the unit vector case has no
        // UTL_GEOM_VNORM entry before it.
        EXPECT_EQ(trace_names(), std::string(c.routine) + ";");
    }
}

TEST_F(Geom, MatrixProductAndRotation)
{
    Mat3 b = {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, p;
    UTL_GEOM_MMULT(&kIdentity, &b, &p);
    EXPECT_EQ(memcmp(&p, &b, sizeof b), 0);

    // Row by column, not column by row: A = rotation by 90 degrees about z.
    Mat3 rz = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    // Row 0 of rz is (0, -1, 0), which gives minus row 1 of b: -4, -5, -6. The product in the
    // other order would start with 2, -1, 3.
    UTL_GEOM_MMULT(&rz, &b, &p);
    const float expect[9] = {-4, -5, -6, 1, 2, 3, 7, 8, 9};
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(p.m[k], expect[k]) << "element " << k;

    // The offset from the centre, (1, 0, 0), turns into (0, 1, 0); adding the centre back gives
    // (1, 1, 0).
    Vec3 c{1, 0, 0}, pt{2, 0, 0};
    UTL_GEOM_ROTATE(&c, &rz, &pt);
    expect_vec(pt, 1, 1, 0, 0);

    Vec3 same{3, 4, 5};
    UTL_GEOM_ROTATE(&same, &rz, &same);  // the centre itself stays put
    expect_vec(same, 3, 4, 5, 0);
}

TEST_F(Geom, AlignBuildsFrames)
{
    // Without its start point, p2 or p4 is itself the direction. The expected rows are the first
    // unit direction, the in-plane perpendicular on the second direction's side, and the normal.
    // In the last case the directions are +z and +y, so the normal is z cross y = -x.
    struct Case {
        const char* reason;
        Vec3 p1, p2, p3, p4;
        bool use_p1, use_p3;
        Mat3 expect;
    } cases[] = {
        {"first direction on x, second in +y half-plane", {}, {2, 0, 0}, {}, {1, 1, 0},
         false, false, kIdentity},
        {"second direction on the -y side flips y and z", {}, {2, 0, 0}, {}, {1, -1, 0},
         false, false, {{1, 0, 0, 0, -1, 0, 0, 0, -1}}},
        {"directions from points", {1, 1, 1}, {1, 1, 4}, {5, 5, 5}, {5, 7, 5}, true, true,
         {{0, 0, 1, 0, 1, 0, -1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        utl_error_reset();
        Mat3 r;
        ASSERT_EQ(UTL_GEOM_ALIGN(c.use_p1 ? &c.p1 : nullptr, &c.p2, c.use_p3 ? &c.p3 : nullptr,
                                 &c.p4, &r),
                  1);
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(r.m[k], c.expect.m[k], 1e-6f) << "element " << k;
        expect_rotation(r);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

TEST_F(Geom, AlignTurnsDirectionsIntoThePlane)
{
    // R takes the first direction onto +x and the second into the xy plane, +y side.
    Vec3 d1{1, 2, -2}, d2{-3, 0.5f, 4};
    Mat3 r;
    ASSERT_EQ(UTL_GEOM_ALIGN(nullptr, &d1, nullptr, &d2, &r), 1);
    expect_rotation(r);
    // Rotation overwrites its point, so copies are turned, and about the origin so that only the
    // matrix acts. The length of d1 is 3, hence (3, 0, 0) below. The x of b stays unchecked, as it
    // depends on the angle between the directions; here it is negative.
    Vec3 zero{0, 0, 0}, a = d1, b = d2;
    UTL_GEOM_ROTATE(&zero, &r, &a);
    UTL_GEOM_ROTATE(&zero, &r, &b);
    expect_vec(a, 3, 0, 0, 1e-5f);
    EXPECT_NEAR(b.z, 0, 1e-5f);
    EXPECT_GT(b.y, 0);
}

TEST_F(Geom, AlignParallelDirectionsStillGiveARotation)
{
    // Parallel directions span no plane, so the second and third rows are not determined. The test
    // fixes only the first row, sign included, and asks that the whole be a rotation.
    struct Case {
        const char* reason;
        Vec3 d1, d2;
    } cases[] = {
        {"parallel along x", {2, 0, 0}, {5, 0, 0}},
        {"antiparallel along x", {-1, 0, 0}, {3, 0, 0}},
        {"parallel along y", {0, 3, 0}, {0, 1, 0}},
        {"parallel along z", {0, 0, -2}, {0, 0, -1}},
        {"parallel oblique", {1, 2, 3}, {2, 4, 6}},
        {"almost x, not quite", {1, 1e-20f, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        utl_error_reset();
        Mat3 r;
        ASSERT_EQ(UTL_GEOM_ALIGN(nullptr, &c.d1, nullptr, &c.d2, &r), 1);
        expect_rotation(r);
        Vec3 u;
        UTL_GEOM_VNORM(&c.d1, &u);
        expect_vec(row(r, 0), u.x, u.y, u.z);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

TEST_F(Geom, AlignFailuresLeaveTheMatrixAlone)
{
    // Two kinds of refusal are told apart. A zero length fails inside the normalisation, which
    // heads the trace with a fatal error; a length of 0.005 can be normalised, but UTL_GEOM_ALIGN
    // itself turns it down with a warning. Both return 0.
    struct Case {
        const char* reason;
        Vec3 d1, d2;
        int16_t severity, code;
        const char* trace;
    } cases[] = {
        {"first direction of zero length", {0, 0, 0}, {1, 0, 0}, kSevFatal,
         kErrZeroLengthVector, "UTL_GEOM_VNORM;UTL_GEOM_ALIGN;"},
        {"second direction of zero length", {1, 0, 0}, {0, 0, 0}, kSevFatal,
         kErrZeroLengthVector, "UTL_GEOM_VNORM;UTL_GEOM_ALIGN;"},
        {"direction of length 0.005", {0.005f, 0, 0}, {0, 1, 0}, kSevWarning, kErrSmallDist,
         "UTL_GEOM_ALIGN;"},
        {"second direction of length 0.005", {0, 1, 0}, {0, 0, 0.005f}, kSevWarning,
         kErrSmallDist, "UTL_GEOM_ALIGN;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        utl_error_reset();
        Mat3 r, before;
        // A known pattern in both matrices lets the byte comparison detect even a partly written
        // result.
        for (int k = 0; k < 9; k++)
            r.m[k] = before.m[k] = float(k) + 0.5f;
        EXPECT_EQ(UTL_GEOM_ALIGN(nullptr, &c.d1, nullptr, &c.d2, &r), 0);
        EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
        int16_t lib, fac, sev, code;
        UTL_ERROR_GET(&lib, &fac, &sev, &code);
        EXPECT_EQ(fac, kFacUtl);
        EXPECT_EQ(sev, c.severity);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(trace_names(), c.trace);
    }
    // From points: the failure comes from the unit vector routine.
    utl_error_reset();
    Vec3 p{1, 2, 3}, q{4, 5, 6};
    Mat3 r;
    // With a start point given, the trace begins with UTL_GEOM_VUNIT, where a bare direction of
    // zero length began it with UTL_GEOM_VNORM.
    EXPECT_EQ(UTL_GEOM_ALIGN(&p, &p, nullptr, &q, &r), 0);
    EXPECT_EQ(trace_names(), "UTL_GEOM_VUNIT;UTL_GEOM_ALIGN;");
}

}  // namespace
