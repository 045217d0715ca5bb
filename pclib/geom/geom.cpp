// Vector geometry in single precision: lengths, products, distances, normalisation, the
// unit vector between two points, matrix products, rotation about a centre and the
// orthonormal frame of two directions.
//
// Results are reproducible to the bit: every value the routines keep is held in a float
// exactly where the algorithm stores it, and the arithmetic between stores runs in double
// (the build forbids contraction of multiply-add). Scalars are returned as double.
#include <cmath>

#include "pclib/error/error.h"
#include "pclib/geom/geom.h"

namespace {

constexpr double kShortestDirection = 0.01;  // shortest direction ALIGN accepts
constexpr double kParallelSine = 0.001;      // below this the two directions are parallel

// Element (i, j) of a row-major matrix.
float& at(Mat3* m, int i, int j) { return m->m[3 * i + j]; }
float at(const Mat3* m, int i, int j) { return m->m[3 * i + j]; }

float component(const Vec3* v, int i) { return i == 0 ? v->x : i == 1 ? v->y : v->z; }
float& component(Vec3* v, int i) { return i == 0 ? v->x : i == 1 ? v->y : v->z; }

void zero(Vec3* v)
{
    v->x = 0.0f;
    v->y = 0.0f;
    v->z = 0.0f;
}

// A unit vector normal to the unit vector u, for two parallel directions: the normalised
// (0, -u_z, u_y), that is x cross u, unless u lies along the x axis; then the z axis.
Vec3 normal_of(const Vec3* u)
{
    double len = std::sqrt(double(u->z) * u->z + double(u->y) * u->y);
    if (len > 0.0) {
        float ny = float(-double(u->z) / len);
        float nz = float(double(u->y) / len);
        return Vec3{0.0f, ny, nz};
    }
    return Vec3{0.0f, 0.0f, 1.0f};
}

}  // namespace

double UTL_GEOM_VLENGTH(const Vec3* v)
{
    double s = (double(v->y) * v->y + double(v->z) * v->z) + double(v->x) * v->x;
    return std::sqrt(s);
}

double UTL_GEOM_VDOT(const Vec3* a, const Vec3* b)
{
    float px = double(a->x) * b->x;
    float py = double(a->y) * b->y;
    float pz = double(a->z) * b->z;
    float sum = (double(px) + py) + pz;
    return sum;
}

double UTL_GEOM_VCROSS(const Vec3* a, const Vec3* b, Vec3* out)
{
    float p = double(a->y) * b->z;
    float q = double(a->z) * b->y;
    out->x = double(p) - q;
    p = double(a->z) * b->x;
    q = double(a->x) * b->z;
    out->y = double(p) - q;
    p = double(a->x) * b->y;
    q = double(a->y) * b->x;
    out->z = double(p) - q;
    return UTL_GEOM_VLENGTH(out);
}

double UTL_GEOM_DISTSQ(const Vec3* a, const Vec3* b)
{
    float dx = double(a->x) - b->x;
    float dy = double(a->y) - b->y;
    float dz = double(a->z) - b->z;
    float sx = double(dx) * dx;
    float sy = double(dy) * dy;
    float sz = double(dz) * dz;
    float sum = (double(sx) + sy) + sz;
    return sum;
}

double UTL_GEOM_DIST(const Vec3* a, const Vec3* b)
{
    float sq = UTL_GEOM_DISTSQ(a, b);
    float d = std::sqrt(double(sq));
    return d;
}

double UTL_GEOM_VNORM(const Vec3* v, Vec3* out)
{
    float len = UTL_GEOM_VLENGTH(v);
    if (double(len) > 0.0) {
        // Each component is read before it is written, so out may be v.
        out->x = double(v->x) / len;
        out->y = double(v->y) / len;
        out->z = double(v->z) / len;
    } else {
        zero(out);
        UTL_ERROR_SET(kLibPC, kFacUtl, kSevFatal, kErrZeroLengthVector, "UTL_GEOM_VNORM");
    }
    return len;
}

double UTL_GEOM_VUNIT(const Vec3* a, const Vec3* b, Vec3* out)
{
    float d = UTL_GEOM_DIST(a, b);
    if (double(d) != 0.0) {
        // Component by component, so out may be a or b.
        for (int i = 0; i < 3; i++) {
            float t = double(component(b, i)) - component(a, i);
            component(out, i) = double(t) / d;
        }
    } else {
        zero(out);
        UTL_ERROR_SET(kLibPC, kFacUtl, kSevFatal, kErrZeroLengthVector, "UTL_GEOM_VUNIT");
    }
    return d;
}

void UTL_GEOM_MMULT(const Mat3* a, const Mat3* b, Mat3* p)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            at(p, i, j) = double(at(a, i, 0)) * at(b, 0, j);
            at(p, i, j) = double(at(a, i, 1)) * at(b, 1, j) + at(p, i, j);
            at(p, i, j) = double(at(a, i, 2)) * at(b, 2, j) + at(p, i, j);
        }
}

void UTL_GEOM_ROTATE(const Vec3* c, const Mat3* m, Vec3* p)
{
    Vec3 d;
    d.x = double(p->x) - c->x;
    d.y = double(p->y) - c->y;
    d.z = double(p->z) - c->z;
    for (int i = 0; i < 3; i++) {
        float& pi = component(p, i);
        pi = component(c, i);
        for (int j = 0; j < 3; j++) {
            float t = double(at(m, i, j)) * component(&d, j);
            pi = double(pi) + t;
        }
    }
}

int16_t UTL_GEOM_ALIGN(const Vec3* p1, const Vec3* p2, const Vec3* p3, const Vec3* p4, Mat3* r)
{
    Vec3 u, v, w, n, m;
    float len1 = p1 ? UTL_GEOM_VUNIT(p1, p2, &u) : UTL_GEOM_VNORM(p2, &u);
    if (double(len1) == 0.0) {
        UTL_ERROR_ADD_TRACE("UTL_GEOM_ALIGN");
        return 0;
    }
    float len2 = p3 ? UTL_GEOM_VUNIT(p3, p4, &v) : UTL_GEOM_VNORM(p4, &v);
    if (double(len2) == 0.0) {
        UTL_ERROR_ADD_TRACE("UTL_GEOM_ALIGN");
        return 0;
    }
    if (double(len1) < kShortestDirection || double(len2) < kShortestDirection) {
        UTL_ERROR_SET(kLibPC, kFacUtl, kSevWarning, kErrSmallDist, "UTL_GEOM_ALIGN");
        return 0;
    }
    float sine = UTL_GEOM_VCROSS(&u, &v, &w);
    if (double(sine) >= kParallelSine)
        UTL_GEOM_VNORM(&w, &n);
    else
        n = normal_of(&u);  // parallel or antiparallel: any normal of u makes a frame
    UTL_GEOM_VCROSS(&n, &u, &m);
    const Vec3* rows[3] = {&u, &m, &n};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            at(r, i, j) = component(rows[i], j);
    return 1;
}
