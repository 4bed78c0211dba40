// Query records, bounding tests and the checked polygon views.
#include <cmath>
#include <cstring>

#include "core/geomint.h"
#include "core/geomtypes.h"
#include "core/mathutil.h"
#include "core/scratch.h"
#include "platform/win32_log.h"

using namespace geomv;

// Turns capsules, boxes, rays and moving spheres into query records, and model collision polygons
// and glass panes into views whose vertices are fetched one at a time. An Init call must fill a
// record before its overlap test is used; the capsule, box and sphere tests all end in
// boxesOverlap, a cheap rejection on axis-aligned bounds. A polygon or pane has to be accepted by
// its Open function before its Vertex function may be called, because the fetch itself checks
// nothing. In the sign table below, corner 1 is all plus and corner 7 all minus, which
// geomBoxQueryInit relies on.
const i8 GEOM_BOX_CORNER_SIGNS[8][3] = {
    {-1, +1, +1}, {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1},
    {-1, +1, -1}, {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1},
};

// The three corners that share an edge with each corner, so each entry differs from its row in
// exactly one sign: corner 0 (-,+,+) joins 1 across x, 3 across y and 4 across z. The axis order
// varies between rows. Reordering the sign table means rebuilding this one.
const u8 GEOM_BOX_CORNER_NEIGHBOURS[8][3] = {
    {1, 3, 4}, {2, 5, 0}, {3, 1, 6}, {0, 7, 2}, {7, 0, 5}, {6, 4, 1}, {2, 5, 7}, {6, 4, 3},
};

namespace {

// b holds the minimum x, y, z and then the maximum x, y, z. Boxes that merely touch count as
// overlapping.
u32 boxesOverlap(const Vector3& aMin, const Vector3& aMax, const f32 b[6]) {
    // Written so that a NaN anywhere fails the test.
    return aMin.x <= b[3] && b[0] <= aMax.x && aMin.y <= b[4] && b[1] <= aMax.y &&
                   aMin.z <= b[5] && b[2] <= aMax.z
               ? 1u
               : 0u;
}

// These two flags limit the log to the first refusal of each kind; later bad data is still
// refused, but silently.
bool s_badPolyLogged = false;
bool s_badPaneLogged = false;

}  // namespace

// ---- Query records -------------------------------------------------------------------------

void geomCapsuleQueryInit(CapsuleQuery* out, const Vector3* c, const CapsuleDims* dims,
                          const Matrix4* m) {
    const f32 r = dims->radius, h = dims->halfHeight;
    const Vector3& r0 = row(m, 0);
    const Vector3& r1 = row(m, 1);
    const Vector3& r2 = row(m, 2);
    // Matrix row 1 is the capsule's long axis. halfHeight includes the round cap, so the cap
    // centres lie h - r from the middle: 0.75 for h = 1, r = 0.25.
    out->top = madd(*c, r1, h - r);
    out->bottom = madd(*c, r1, -(h - r));
    out->centre = *c;
    out->radius = r;
    for (i32 j = 0; j < 3; ++j) {
        // Extent of the oriented box r, h, r around the capsule, so it is never too small for a
        // rotation matrix but can be loose: tilted 45 degrees with h = 1, r = 0.25 it reaches 0.88
        // where the capsule reaches 0.78.
        const f32 e = std::fabs(r * at(r0, j)) + std::fabs(h * at(r1, j)) + std::fabs(r * at(r2, j));
        at(out->boxMin, j) = at(*c, j) - e;
        at(out->boxMax, j) = at(*c, j) + e;
    }
}

u32 geomCapsuleQueryOverlapsBox(const CapsuleQuery* q, const f32 box[6]) {
    return boxesOverlap(q->boxMin, q->boxMax, box);
}

void geomBoxQueryInit(BoxQuery* out, const Vector3* c, const Vector3* half, const Matrix4* m) {
    out->centre = *c;
    out->half = *half;
    out->radius = mathSqrtSafe(half->x * half->x + half->y * half->y + half->z * half->z);
    // The axes are stored already multiplied by the half sizes, so the corners below need only
    // signs.
    for (i32 i = 0; i < 3; ++i) out->axes[i] = scale(row(m, i), at(*half, i));
    for (i32 k = 0; k < 8; ++k) {
        Vector3 p = *c;
        for (i32 i = 0; i < 3; ++i) p = madd(p, out->axes[i], GEOM_BOX_CORNER_SIGNS[k][i]);
        out->corners[k] = p;
    }
    for (i32 i = 0; i < 3; ++i) {
        const Vector3& r = row(m, i);
        f32* pl = out->planes[i];
        pl[0] = -r.x; pl[1] = -r.y; pl[2] = -r.z;
        // Corner 1 lies on all three plus faces and corner 7 on all three minus faces, so one
        // corner supplies three plane offsets. Each plane is positive inside: with the centre at 0
        // and a half size of 2, the plus face gives 2 at the centre and -1 at distance 3.
        pl[3] = dot(r, out->corners[1]);
        f32* pm = out->planes[i + 3];
        pm[0] = r.x; pm[1] = r.y; pm[2] = r.z;
        pm[3] = -dot(r, out->corners[7]);
    }
    for (i32 j = 0; j < 3; ++j) {
        const f32 e = std::fabs(at(out->axes[0], j)) + std::fabs(at(out->axes[1], j)) +
                      std::fabs(at(out->axes[2], j));
        at(out->boxMin, j) = at(*c, j) - e;
        at(out->boxMax, j) = at(*c, j) + e;
    }
}

u32 geomBoxQueryOverlapsBox(const BoxQuery* q, const f32 box[6]) {
    return boxesOverlap(q->boxMin, q->boxMax, box);
}

void geomRayQueryInit(RayQuery* out, const Vector3* o, const Vector3* d, f32 maxT) {
    out->origin = *o;
    out->dir = *d;
    out->maxT = maxT;
    // A zero component stores 0 instead of infinity, so code using invDir has to treat 0 as
    // "parallel to this axis", not as a real reciprocal.
    for (i32 j = 0; j < 3; ++j) at(out->invDir, j) = at(*d, j) == 0.0f ? 0.0f : 1.0f / at(*d, j);
}

void geomSphereSweepInit(SphereSweepQuery* out, const Vector3* start, const Vector3* delta, f32 r) {
    out->start = *start;
    out->radius = r;
    // The threshold applies per axis. A static record leaves delta unwritten, so isStatic must be
    // checked before reading it.
    if (std::fabs(delta->x) < 0.0001f && std::fabs(delta->y) < 0.0001f &&
        std::fabs(delta->z) < 0.0001f) {
        out->isStatic = 1;
        for (i32 j = 0; j < 3; ++j) {
            at(out->boxMin, j) = at(*start, j) - r;
            at(out->boxMax, j) = at(*start, j) + r;
        }
        return;
    }
    out->isStatic = 0;
    out->delta = *delta;
    for (i32 j = 0; j < 3; ++j) {
        const f32 a = at(*start, j), b = a + at(*delta, j);
        // Covers both ends of the move whatever its direction: start 5, delta -3, r 1 gives 1..6.
        at(out->boxMin, j) = (a < b ? a : b) - r;
        at(out->boxMax, j) = (a < b ? b : a) + r;
    }
}

u32 geomSphereSweepOverlapsBox(const SphereSweepQuery* q, const f32 box[6]) {
    return boxesOverlap(q->boxMin, q->boxMax, box);
}

u32 geomPointInAabb(const Vector3* p, const Vector3* mn, const Vector3* mx) {
    return mn->x <= p->x && p->x <= mx->x && mn->y <= p->y && p->y <= mx->y && mn->z <= p->z &&
                   p->z <= mx->z
               ? 1u
               : 0u;
}

u32 geomAabbOverlap(const Vector3* aMin, const Vector3* aMax, const Vector3* bMin,
                    const Vector3* bMax) {
    const f32 b[6] = {bMin->x, bMin->y, bMin->z, bMax->x, bMax->y, bMax->z};
    return boxesOverlap(*aMin, *aMax, b);
}

// ---- Checked polygon views -----------------------------------------------------------------

bool geomModelPolyOpen(GeomModelPoly* out, const void* vertices, const ModelCollision* mesh,
                       const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly) {
    const char* fault = nullptr;
    // The order of the tests matters: each later one dereferences pointers that this one has
    // proved non-null. The origin is required only for compressed vertices.
    if (!poly || !mesh || !vertices || (compressed && !meshOrigin)) {
        fault = "missing data";
    } else if (poly->vertexCount < 1) {
        // axes packs three 2-bit axis numbers, lowest bits first; 0x24 unpacks to 0, 1, 2. A field
        // can also hold 3, which names no coordinate.
        fault = "vertex count below 1";
    } else if ((poly->axes & 3) > 2 || ((poly->axes >> 2) & 3) > 2 || ((poly->axes >> 4) & 3) > 2) {
        fault = "projection axis above 2";
    } else if (!mesh->indices) {
        fault = "no vertex-index list";
    } else {
        // Indices are signed bytes, so a negative one would address memory before the vertex
        // array.
        const i8* idx = mesh->indices.get() + poly->indexOffset;
        for (i32 k = 0; k < poly->vertexCount; ++k)
            if (idx[k] < 0) { fault = "negative vertex index"; break; }
    }
    if (fault) {
        if (!s_badPolyLogged) {
            s_badPolyLogged = true;
            logPrintf("geom: collision polygon refused (%s)\n", fault);
        }
        return false;
    }
    // The view borrows the vertex, origin and index pointers, so the mesh data must outlive it. On
    // refusal out is left untouched.
    out->vertices = vertices;
    out->origin = meshOrigin;
    out->compressed = compressed;
    out->indices = mesh->indices.get() + poly->indexOffset;
    out->count = poly->vertexCount;
    out->u = poly->axes & 3;
    out->v = (poly->axes >> 2) & 3;
    // Normals are stored as signed bytes with 127 standing for 1.0; rounding means the result is
    // only roughly unit length.
    constexpr f32 k = 1.0f / 127.0f;
    out->normal = make(poly->normal[0] * k, poly->normal[1] * k, poly->normal[2] * k);
    return true;
}

// Fetches the vertex afresh on each call and returns a copy; k must be within 0..count - 1.
Vector3 geomModelPolyVertex(const GeomModelPoly* p, i32 k) {
    Vector3 v;
    obVertexFetch(&v, p->vertices, p->origin, p->compressed, p->indices[k]);
    return v;
}

bool geomPaneOpen(GeomPane* out, const FxGlassPane* pane) {
    const char* fault = nullptr;
    if (!pane) {
        // The upper limit keeps a pane within the point count that GEOM_CLIP_MAX_POINTS allows.
        fault = "missing pane";
    } else if (pane->vertexCount < 1 || pane->vertexCount > GEOM_CLIP_MAX_POINTS) {
        fault = "vertex count out of range";
    } else {
        for (i32 i = 0; i < 3; ++i)
            if (pane->axes[i] < 0 || pane->axes[i] > 2) fault = "projection axis out of range";
    }
    if (fault) {
        if (!s_badPaneLogged) {
            s_badPaneLogged = true;
            logPrintf("geom: glass pane refused (%s)\n", fault);
        }
        return false;
    }
    // Kept as a byte pointer because geomPaneVertex steps through it by byte offset.
    out->vertices = reinterpret_cast<const u8*>(fxGlassVertices(pane));
    out->count = pane->vertexCount;
    out->u = pane->axes[0];
    out->v = pane->axes[1];
    out->normal = pane->normal;
    return true;
}

Vector3 geomPaneVertex(const GeomPane* p, i32 k) {
    Vector3 v;
    // Vertices are 28 bytes apart with the position first, so vertex 2 starts at byte 56. Copying
    // the bytes avoids assuming alignment or type.
    std::memcpy(&v, p->vertices + 28 * k, sizeof v);
    return v;
}

// Holds one scratch block for the lifetime of the object. p is null when none is free, so the
// caller must test it before use; the shortage is logged once for all instances.
GeomScratch::GeomScratch() : p(bossScratchAlloc(1)) {
    static bool logged = false;
    if (!p && !logged) {
        logged = true;
        logPrintf("geom: no scratch block free for a polygon test\n");
    }
}

GeomScratch::~GeomScratch() { bossScratchFree(p); }
