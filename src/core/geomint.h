// Inside the geometry library: small vector helpers, and the checked views of model
// polygons and glass panes that every polygon test reads through.
#pragma once
#include "core/geom.h"

#include <cmath>

namespace geomv {

inline Vector3 make(f32 x, f32 y, f32 z) { return Vector3{x, y, z}; }
inline Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 scale(const Vector3& a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 neg(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
// a + b * s
inline Vector3 madd(const Vector3& a, const Vector3& b, f32 s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
inline f32 dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 lenSq(const Vector3& a) { return dot(a, a); }
inline f32 at(const Vector3& v, i32 i) { return (&v.x)[i]; }
inline f32& at(Vector3& v, i32 i) { return (&v.x)[i]; }
inline const Vector3& row(const Matrix4* m, i32 i) {
    return *reinterpret_cast<const Vector3*>(&m->m[4 * i]);
}
// x - x is 0 exactly for finite x, NaN for NaN and infinities.
inline bool finite(f32 x) { return x - x == 0.0f; }
inline bool finite(const Vector3& v) { return finite(v.x) && finite(v.y) && finite(v.z); }
// mathSqrtSafe in line, for the sweeps a move makes against every wall near it: 0 for x <= 0,
// NaN passes through.
inline f32 sqrtOrZero(f32 x) { return x <= 0.0f ? 0.0f : std::sqrt(x); }
inline void put(f32* p, const Vector3& v) { p[0] = v.x; p[1] = v.y; p[2] = v.z; }

}  // namespace geomv

// A model polygon whose count, axes and indices have been checked.
struct GeomModelPoly {
    const void* vertices;
    const Vector3* origin;
    u32 compressed;
    const i8* indices;     // count entries, each >= 0
    i32 count;             // 1..127
    i32 u, v;              // projection axes, 0..2
    Vector3 normal;        // bytes / 127
};

// False (logged once) for a polygon no test can read safely: a vertex count below 1, a
// projection axis above 2, a missing index list or a negative vertex index.
bool geomModelPolyOpen(GeomModelPoly* out, const void* vertices, const ModelCollision* mesh,
                       const Vector3* meshOrigin, u32 compressed, const ModelPolygon* poly);
Vector3 geomModelPolyVertex(const GeomModelPoly* p, i32 k);

// A pane whose count and axes have been checked (1..GEOM_CLIP_MAX_POINTS vertices).
struct GeomPane {
    const u8* vertices;    // 28-byte vertices, position first
    i32 count;
    i32 u, v;
    Vector3 normal;
};
bool geomPaneOpen(GeomPane* out, const FxGlassPane* pane);
Vector3 geomPaneVertex(const GeomPane* p, i32 k);

// The one-sided inside rule: every edge cross product (prev -> cur, from the closing
// edge) <= 0 for the point's projection on axes u and v.
u32 geomInsideFloat(const Vector3* verts, i32 count, i32 u, i32 v, f32 hu, f32 hv);
// The same for a checked model polygon: in integer mesh units when it is compressed.
u32 geomModelPolyInside(const GeomModelPoly* p, f32 hu, f32 hv);
u32 geomPaneInside(const GeomPane* p, f32 hu, f32 hv);

// One 4 KB block of the game flow's scratch blocks for the length of a call; p is null
// (logged once) when none is free.
struct GeomScratch {
    void* p;
    GeomScratch();
    ~GeomScratch();
    GeomScratch(const GeomScratch&) = delete;
    GeomScratch& operator=(const GeomScratch&) = delete;
};
