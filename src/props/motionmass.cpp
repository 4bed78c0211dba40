// Rigid-body motion: mass properties from collision primitives, and the built-in shapes.
#include "props/motionint.h"

#include "model/ob.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "props/propmodel.h"

#include <cstring>

namespace {

// Works out mass, centre of mass and inertia for bodies, and fills a table of built-in collision
// shapes at start-up. Each primitive is first given properties about its own centre at density 1,
// then moved to its place with massTranslate and summed with massAdd. massForBody runs that chain
// over a prop's model and scales the sum to the wanted mass, so primitives only decide how the
// mass is spread.
constexpr f32 PI = 3.14159265f;

void inertiaDiag(MassProps* m, f32 xx, f32 yy, f32 zz) {
    std::memset(&m->inertia, 0, sizeof m->inertia);
    m->inertia.m[0] = xx;
    m->inertia.m[5] = yy;
    m->inertia.m[10] = zz;
    m->inertia.m[15] = 1.0f;
    m->com = {0, 0, 0};
}

// ---- The built-in shapes ---------------------------------------------------------------------

constexpr i32 SHAPE_PRIMITIVES_MAX = 400;

struct ShapeTable {
    ModelShape prims[SHAPE_PRIMITIVES_MAX];
    MotionShape rows[MOTION_SHAPE_ROWS];
    i32 used = 0;
};

ShapeTable s_shapes;

// Rows are slices of one shared pool, so a row must be finished before the next is begun.
ModelShape* shapeBegin(i32 row) {
    s_shapes.rows[row].primitives = &s_shapes.prims[s_shapes.used];
    s_shapes.rows[row].count = 0;
    return &s_shapes.prims[s_shapes.used];
}

void shapeAdd(i32 row, u32 kind, f32 cx, f32 cy, f32 cz, f32 a, f32 b, f32 c) {
    // With the pool full the primitive is dropped and the row's count stays true to what it holds.
    if (s_shapes.used >= SHAPE_PRIMITIVES_MAX) return;
    ModelShape& s = s_shapes.prims[s_shapes.used++];
    s.kind = kind;
    s.centre[0] = cx, s.centre[1] = cy, s.centre[2] = cz;
    s.size[0] = a, s.size[1] = b, s.size[2] = c;
    ++s_shapes.rows[row].count;
}

void sphere(i32 row, f32 cx, f32 cy, f32 cz, f32 r) { shapeAdd(row, 0, cx, cy, cz, r, r, r); }
void box(i32 row, f32 cx, f32 cy, f32 cz, f32 hx, f32 hy, f32 hz) { shapeAdd(row, 1, cx, cy, cz, hx, hy, hz); }

// Eight spheres of radius r at the corners of a cube of half size d about (0, y, 0).
void cubeCluster(i32 row, f32 d, f32 r, f32 y) {
    // Bits 0, 1 and 2 of k pick the sides in x, y and z: k = 5 lands at (d, y - d, d).
    for (i32 k = 0; k < 8; ++k)
        sphere(row, (k & 1) ? d : -d, y + ((k & 2) ? d : -d), (k & 4) ? d : -d, r);
}

bool buildShapes() {
    for (i32 row = 0; row < MOTION_SHAPE_ROWS; ++row) {
        shapeBegin(row);
        switch (row) {
        case 0: sphere(row, 0, 0, 0, 0.21f); break;
        case 1: sphere(row, -0.1f, 0, 0, 0.12f), sphere(row, 0.1f, 0, 0, 0.12f); break;
        case 2: for (i32 k = -1; k <= 1; ++k) sphere(row, 0.15f * k, 0, 0, 0.1f); break;
        case 3:
        case 4:
            for (i32 k = 0; k < 4; ++k) sphere(row, (k & 1) ? 0.1f : -0.1f, 0, (k & 2) ? 0.1f : -0.1f, 0.1f);
            if (row == 4) sphere(row, 0, 0.1f, 0, 0.1f);
            break;
        case 5:
        case 6:
            for (i32 a = 0; a < 3; ++a)
                for (f32 s : {-0.1f, 0.1f}) sphere(row, a == 0 ? s : 0, a == 1 ? s : 0, a == 2 ? s : 0, 0.08f);
            if (row == 6) sphere(row, 0, 0, 0, 0.1f);
            break;
        case 7: cubeCluster(row, 0.08f, 0.06f, 0.0f); break;
        case 8: cubeCluster(row, 0.12f, 0.1f, 0.0f); break;
        case 9: cubeCluster(row, 0.2f, 0.15f, 0.0f); break;
        case 10: sphere(row, 0, -0.1f, 0, 0.1f), sphere(row, 0, 0.1f, 0, 0.1f); break;
        case 11: sphere(row, 0, 0, 0, 0.15f); break;
        case 29:  // a bottle standing on its base
            sphere(row, 0, 0.06f, 0, 0.06f), sphere(row, 0, 0.16f, 0, 0.05f), sphere(row, 0, 0.25f, 0, 0.03f);
            break;
        case 34: box(row, 0, 0.45f, 0, 0.25f, 0.45f, 0.25f); break;            // a chair
        case 40: box(row, 0, 0.25f, 0, 0.3f, 0.25f, 0.3f); break;              // a small case
        case 41: box(row, 0, 0.2f, 0.02f, 0.25f, 0.2f, 0.22f); break;          // a monitor
        case 46: sphere(row, 0, 0.25f, 0, 0.25f), sphere(row, 0, 0.65f, 0, 0.25f); break;  // a barrel
        case 92: shapeAdd(row, 2, 0, 0, 0, 0.3f, 0.9f, 0.0f); break;
        default:
            // Rows without a case of their own get a generated shape that grows with the row
            // number. Row 12 is a cube of half size 0.05; row 18 a flat box of 0.28 by 0.07 by
            // 0.196; row 20 a cluster with d 0.13 and r 0.104.
            if (row >= 12 && row <= 17) {
                const f32 h = 0.05f + 0.013f * static_cast<f32>(row - 12);
                box(row, 0, 0, 0, h, h, h);
            } else if (row % 3 == 0) {
                // Flat boxes of growing size: books, trays, boards.
                const f32 h = 0.1f + 0.01f * static_cast<f32>(row);
                box(row, 0, 0, 0, h, h * 0.25f, h * 0.7f);
            } else if (row % 3 == 1) {
                const f32 h = 0.08f + 0.008f * static_cast<f32>(row);
                box(row, 0, 0, 0, h, h, h);
            } else {
                const f32 r = 0.05f + 0.004f * static_cast<f32>(row);
                cubeCluster(row, r, r * 0.8f, 0.0f);
            }
            break;
        }
    }
    return true;
}

// Fills the table during static initialisation. It must stay below s_shapes, since objects in one
// source file are initialised in order. Until it has run, motionShapeRow returns null.
const bool s_shapesBuilt = buildShapes();

void addPrimitive(MassProps* m, const ModelShape& s, f32 x, f32 y, f32 z) {
    MassProps one;
    switch (s.kind) {
    case 0: massSetSphere(&one, s.size[0], 1.0f); break;
    // Primitive boxes store half sizes while massSetBox takes full lengths.
    case 1: massSetBox(&one, 2.0f * s.size[0], 2.0f * s.size[1], 2.0f * s.size[2], 1.0f); break;
    case 2: massSetCylinder(&one, s.size[1] - s.size[0], s.size[0], 1.0f); break;
    default: return;
    }
    massTranslate(&one, x + s.centre[0], y + s.centre[1], z + s.centre[2]);
    massAdd(m, &one);
}

}  // namespace

const MotionShape* motionShapeRow(i32 row) {
    return s_shapesBuilt && row >= 0 && row < MOTION_SHAPE_ROWS ? &s_shapes.rows[row] : nullptr;
}

void massZero(MassProps* m) {
    inertiaDiag(m, 0, 0, 0);
    m->mass = 0.0f;
}

void massSetBox(MassProps* m, f32 a, f32 b, f32 c, f32 d) {
    const f32 mass = a * b * c * d;
    inertiaDiag(m, (b * b + c * c) * mass / 12.0f, (a * a + c * c) * mass / 12.0f, (a * a + b * b) * mass / 12.0f);
    m->mass = mass;
}

void massSetSphere(MassProps* m, f32 r, f32 d) {
    // Radii below 0.1 are raised to it, so a tiny sphere still gets a mass and inertia well above
    // zero.
    if (r < 0.1f) r = 0.1f;
    const f32 mass = 4.1887903f * r * r * r * d;
    const f32 i = 0.4f * mass * r * r;
    inertiaDiag(m, i, i, i);
    m->mass = mass;
}

// The axis of the cylinder is y, which is why the middle term alone is m * r^2 / 2.
void massSetCylinder(MassProps* m, f32 length, f32 r, f32 d) {
    if (r < 0.1f) r = 0.1f;
    const f32 mass = PI * r * r * length * d;
    const f32 side = mass * r * r / 4.0f + mass * length * length / 12.0f;
    inertiaDiag(m, side, mass * r * r / 2.0f, side);
    m->mass = mass;
}

// Parallel-axis shift: it is right only for properties still taken about their own centre of mass,
// so call it once on a fresh piece. Mass 2 moved by x = 3 adds 18 to the y and z terms and nothing
// to x.
void massTranslate(MassProps* m, f32 x, f32 y, f32 z) {
    f32* I = m->inertia.m;
    const f32 M = m->mass;
    I[0] += M * (y * y + z * z);
    I[5] += M * (x * x + z * z);
    I[10] += M * (x * x + y * y);
    I[1] -= M * x * y, I[4] -= M * x * y;
    I[2] -= M * x * z, I[8] -= M * x * z;
    I[6] -= M * y * z, I[9] -= M * y * z;
    m->com = m->com + mv(x, y, z);
}

void massAdd(MassProps* a, const MassProps* b) {
    const f32 total = a->mass + b->mass;
    // Uses both old masses, so it must come before a->mass changes. Mass 1 at x = 0 and mass 3 at
    // x = 4 meet at 3.
    if (total > 0.0f) a->com = (a->com * a->mass + b->com * b->mass) * (1.0f / total);
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c) a->inertia.m[4 * r + c] += b->inertia.m[4 * r + c];
    a->mass = total;
}

void massScale(MassProps* m, f32 s) {
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c) m->inertia.m[4 * r + c] *= s;
    m->mass *= s;
}

void massFromModel(MassProps* m, const PropRecord* prop, f32 x, f32 y, f32 z) {
    massZero(m);
    const ModelInstance* in = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (!h) return;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        const ModelShape* shapes = p->shapes.get();
        for (i32 k = 0; shapes && k < p->shapeCount; ++k) addPrimitive(m, shapes[k], x, y, z);
    }
}

// Two passes: the first finds the centre of mass, the second rebuilds the sum shifted by its
// negative, so the inertia is about that centre. A finished sum cannot simply be moved there with
// massTranslate. The centre is returned in com, in model space.
void massForBody(MassProps* m, const PropRecord* prop, f32 mass) {
    massFromModel(m, prop, 0, 0, 0);
    Vector3 c = m->com;
    if (!(m->mass > 0.0f)) {
        // No primitives: the model box stands in for them, so the inertia stays finite.
        f32 h[3] = {0.1f, 0.1f, 0.1f}, b[3] = {0, 0, 0};
        propGetModelBox(prop, h, b, 0);
        for (f32& v : h) v = v < 0.1f ? 0.1f : v;
        massSetBox(m, 2.0f * h[0], 2.0f * h[1], 2.0f * h[2], 1.0f);
        c = mv(b[0], b[1], b[2]);
    } else {
        massFromModel(m, prop, -c.x, -c.y, -c.z);
    }
    // Density 1 makes the sum a volume: 0.5 with a wanted mass of 10 scales everything by 20.
    massScale(m, mass / m->mass);
    f32* I = m->inertia.m;
    // Only the diagonal is kept, so the body's own axes are treated as its principal axes.
    I[1] = I[2] = I[4] = I[6] = I[8] = I[9] = 0.0f;
    m->com = c;
}
