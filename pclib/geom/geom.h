// Vector geometry in single precision: vectors, 3x3 row-major matrices, frames.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Vec3 {
    float x, y, z;
};
struct Mat3 {
    float m[9];  // element (i, j) at 3i + j; acts on column vectors
};
#pragma pack(pop)
static_assert(sizeof(Vec3) == 12);
static_assert(offsetof(Vec3, x) == 0);
static_assert(offsetof(Vec3, y) == 4);
static_assert(offsetof(Vec3, z) == 8);
static_assert(sizeof(Mat3) == 36);
static_assert(offsetof(Mat3, m) == 0);

double UTL_GEOM_VLENGTH(const Vec3* v);
double UTL_GEOM_VDOT(const Vec3* a, const Vec3* b);
double UTL_GEOM_VCROSS(const Vec3* a, const Vec3* b, Vec3* out);
double UTL_GEOM_DISTSQ(const Vec3* a, const Vec3* b);
double UTL_GEOM_DIST(const Vec3* a, const Vec3* b);
double UTL_GEOM_VNORM(const Vec3* v, Vec3* out);
double UTL_GEOM_VUNIT(const Vec3* a, const Vec3* b, Vec3* out);
void UTL_GEOM_MMULT(const Mat3* a, const Mat3* b, Mat3* p);
void UTL_GEOM_ROTATE(const Vec3* c, const Mat3* m, Vec3* p);
int16_t UTL_GEOM_ALIGN(const Vec3* p1, const Vec3* p2, const Vec3* p3, const Vec3* p4, Mat3* r);
