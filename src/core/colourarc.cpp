// The jagged arc shapes and their placement between points or along a curve.
#include "core/colour.h"

#include <cmath>

#include "core/rand.h"

Vector3 arcShapes[ARC_SHAPE_COUNT][ARC_SHAPE_POINTS];
Vector3 arcPoints[ARC_SHAPE_POINTS];

static constexpr int ARC_LAST = ARC_SHAPE_POINTS - 1;

static f32 arcLengthSq(const Vector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Divides by the length, so callers first test that the vector is not close to zero.
static void arcScaleToUnit(Vector3* v) {
    f32 inv = 1.0f / std::sqrt(arcLengthSq(*v));
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
}

static Vector3 arcCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector perpendicular to d, built by zeroing d's smallest component.
static Vector3 arcPerpendicular(const Vector3& d) {
    // Dropping the smallest component keeps the result away from zero: for a unit d its length
    // lies between about 0.82 and 1. It is not scaled to 1 afterwards.
    f32 ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax < ay && ax < az)
        return {0.0f, d.z, -d.y};
    if (ay < az)
        return {-d.z, 0.0f, d.x};
    return {d.y, -d.x, 0.0f};
}

// Midpoint displacement. Starting from a straight segment with only its ends fixed, each pass
// halves the step (8, 4, 2, 1) and moves the points midway between two already fixed neighbours:
// first 8, then 4 and 12, and so on.
static void arcShapeBuild(Vector3* points) {
    bool fixed[ARC_SHAPE_POINTS];
    for (int k = 0; k < ARC_SHAPE_POINTS; k++) {
        points[k] = {0.0f, (f32)k / (f32)ARC_LAST, 0.0f};
        fixed[k] = false;
    }
    fixed[0] = fixed[ARC_LAST] = true;

    for (int step = ARC_LAST / 2; step >= 1; step /= 2) {
        for (int k = step; k < ARC_LAST; k += step) {
            // Points placed by a coarser pass must stay put, since the finer ones are built from
            // them.
            if (fixed[k])
                continue;
            const Vector3 a = points[k - step];
            const Vector3 b = points[k + step];
            Vector3* pt = &points[k];
            *pt = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
            Vector3 d = {(a.x - b.x) * 0.5f, (a.y - b.y) * 0.5f, (a.z - b.z) * 0.5f};
            if (arcLengthSq(d) > 1e-7f)
                arcScaleToUnit(&d);
            Vector3 p = arcPerpendicular(d);
            Matrix4 turn;
            // Turns the perpendicular by a random angle about the segment, so the arc does not
            // bend in one plane.
            mtxRotationAxis(&turn, &d, randFxFloat() * 6.2831855f);
            mtxRotateVector(&turn, &p);
            // Three separate draws, x then y then z; the offsets shrink with the step.
            const f32 span = (f32)step;
            // A draw of 1 moves the point by 0.5 * 8 * 0.15 = 0.6 of p.x in the first pass, but by
            // only 0.075 of it in the last.
            pt->x += (randFxFloat() - 0.5f) * span * 0.15f * p.x;
            pt->y += (randFxFloat() - 0.5f) * span * 0.15f * p.y;
            pt->z += (randFxFloat() - 0.5f) * span * 0.15f * p.z;
            fixed[k] = true;
        }
    }
}

// The build order fixes which draws each shape gets, so changing it changes the shapes a given
// seed produces.
void arcShapesInit() {
    for (int s = ARC_SHAPE_COUNT - 1; s >= 0; s--)
        arcShapeBuild(arcShapes[s]);
}

i32 arcShapeRandom() {
    // The mask yields 0..31 and works only while ARC_SHAPE_COUNT is a power of two.
    return (i32)(randFxNext() & (ARC_SHAPE_COUNT - 1));
}

void arcPlace(i32 shape, f32 scale, const Vector3* from, const Vector3* to) {
    Vector3 d = {to->x - from->x, to->y - from->y, to->z - from->z};
    // When the ends coincide, d stays near zero and so do p and q, which collapses the arc onto
    // the end point.
    if (arcLengthSq(d) > 1e-7f)
        arcScaleToUnit(&d);
    const Vector3 p = arcPerpendicular(d);
    const Vector3 q = arcCross(p, d);
    const Vector3* points = arcShapes[shape];
    for (int i = 0; i < ARC_SHAPE_POINTS; i++) {
        // The shape is read backwards. Its end points have x = z = 0, so the placed arc still
        // starts exactly at from and ends at to; m.y is not used.
        const Vector3& m = points[ARC_LAST - i];
        f32 t = (f32)i / (f32)ARC_LAST;
        f32 s = 1.0f - t;
        arcPoints[i].x = (q.x * m.z + p.x * m.x) * scale + s * from->x + t * to->x;
        arcPoints[i].y = (q.y * m.z + p.y * m.x) * scale + s * from->y + t * to->y;
        arcPoints[i].z = (q.z * m.z + p.z * m.x) * scale + s * from->z + t * to->z;
    }
}

void arcPlaceBezier(i32 shape, f32 scale, const Vector3* p0, const Vector3* p1,
                    const Vector3* p2, const Vector3* p3) {
    const Vector3* points = arcShapes[shape];
    for (int i = 0; i < ARC_SHAPE_POINTS; i++) {
        const Vector3& m = points[ARC_LAST - i];
        // t runs from 1 down to 0, so arcPoints[0] lies on p3 and arcPoints[16] on p0.
        f32 t = 1.0f - (f32)i / (f32)ARC_LAST;
        Vector3 c, g;
        curveBezier(&c, t, p0, p1, p2, p3);
        curveBezierTangent(&g, t, p0, p1, p2, p3);
        if (arcLengthSq(g) >= 1e-7f)
            arcScaleToUnit(&g);
        // The steeper the tangent, the shorter p and q become; a vertical one leaves the point on
        // the curve itself.
        const Vector3 p = {g.z, 0.0f, -g.x};     // world up x g, left unnormalised
        const Vector3 q = arcCross(p, g);
        arcPoints[i].x = (q.x * m.z + p.x * m.x) * scale + c.x;
        arcPoints[i].y = (q.y * m.z + p.y * m.x) * scale + c.y;
        arcPoints[i].z = (q.z * m.z + p.z * m.x) * scale + c.z;
    }
}
