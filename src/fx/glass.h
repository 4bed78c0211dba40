// Breakable glass: the pane record that objects keep and the collision tests read.
#pragma once
#include "core/maths.h"

struct FxDecal;

// One pane vertex: position first.
struct FxGlassVertex {               // 28 bytes
    Vector3 position;
    f32 u, v;
    u32 spare;
    u32 colour;                      // red in the low byte
};
static_assert(sizeof(FxGlassVertex) == 28);

// The pane's vertexCount vertices follow the record directly (fxGlassVertices).
struct FxGlassPane {                 // 64 bytes, then the vertices
    f32 state;                       // >= 0 intact (accumulated damage), < 0 broken
    u32 textureIndex;
    u32 blend;
    i16 portal;
    i8 crackSlots[2];
    Ptr32<FxDecal> crackDecals[4];
    f32 textureOffset[2];
    u16 flags;
    u16 vertexCount;
    u32 partMask;
    Vector3 normal;
    i8 axes[3];                      // u, v and the dropped axis: 0 x, 1 y, 2 z
    u8 pad;
};
static_assert(sizeof(FxGlassPane) == 64);

inline const FxGlassVertex* fxGlassVertices(const FxGlassPane* pane) {
    return reinterpret_cast<const FxGlassVertex*>(pane + 1);
}
inline FxGlassVertex* fxGlassVertices(FxGlassPane* pane) {
    return reinterpret_cast<FxGlassVertex*>(pane + 1);
}

// ---- Queries of an object's panes ------------------------------------------------------------
struct BoxQuery;
struct CapsuleQuery;
struct MotionContactList;
struct PropRecord;
struct SphereSweepQuery;

// One pane a query touched, and where.
struct FxGlassHit {
    FxGlassPane* pane;
    Vector3 point;
};
constexpr i32 FX_GLASS_HITS_MAX = 8;
constexpr u16 FX_GLASS_UNBREAKABLE = 0x40c;   // pane flags that keep a touched pane whole

// The object's panes touched by a query shape (world space), at most `max`; their contacts
// go on the list. The count found.
i32 fxGlassFindSphere(PropRecord* object, const SphereSweepQuery* query, FxGlassHit* out, i32 max,
                      MotionContactList* list);
i32 fxGlassFindBox(PropRecord* object, const BoxQuery* query, FxGlassHit* out, i32 max, MotionContactList* list);
i32 fxGlassFindCapsule(PropRecord* object, const CapsuleQuery* query, FxGlassHit* out, i32 max,
                       MotionContactList* list);
void fxGlassShatter(FxGlassPane* pane, const Vector3* point, i32 flags);
