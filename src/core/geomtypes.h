// Geometry: the record layouts the collision queries read, owned here so that the queries
// need nothing above them. Models keep their collision polygons in these records (the
// model file image lays them out so), and breakable glass its panes.
#pragma once
#include "core/maths.h"

// ---- Model collision ---------------------------------------------------------------------

// One convex collision polygon of a part's collision mesh.
struct ModelPolygon {                // 12 bytes
    i8 vertexCount;
    i8 normal[3];                    // unit normal x 127
    u8 axes;                         // bits 0-1 u axis, 2-3 v axis, 4-5 dropped axis, 6-7 pass
    u8 neighbourCount;               // two-byte entries in the mesh's neighbour list
    u16 batch;                       // batch index in the pass's batch list
    u16 indexOffset;                 // first entry in the mesh's vertex-index bytes
    u16 neighbourOffset;             // first entry (in two-byte entries) of the neighbour list
};
static_assert(sizeof(ModelPolygon) == 12);

// Collision tree node: a byte box quantised in the parent's box.
struct ModelCollisionNode {          // 12 bytes
    u8 box[6];
    u16 leaf;                        // 0 inner node
    u16 first;                       // inner: first child; leaf: first polygon
    u16 second;                      // inner: second child; leaf: polygon count
};
static_assert(sizeof(ModelCollisionNode) == 12);

// The collision block of a model part. A neighbour entry is two bytes; the low four
// bits of its first byte name a shared edge e (vertex e to vertex (e + 1) mod count).
struct ModelCollision {
    f32 box[6];                      // part space: min x, y, z, max x, y, z
    i32 polygonCount;
    Ptr32<ModelPolygon> polygons;
    u32 unused20;
    Ptr32<ModelCollisionNode> nodes; // node 0 the root
    u32 unused28;
    Ptr32<i8> indices;               // signed 8-bit vertex indices
    u32 unused30;
    Ptr32<u8> neighbours;
};
static_assert(offsetof(ModelCollision, polygonCount) == 0x18);
static_assert(offsetof(ModelCollision, polygons) == 0x1c);
static_assert(offsetof(ModelCollision, nodes) == 0x24);
static_assert(offsetof(ModelCollision, indices) == 0x2c);
static_assert(offsetof(ModelCollision, neighbours) == 0x34);

constexpr f32 OB_VERTEX_SCALE = 0.0009765625f;   // 1/1024: compressed position units

// Position of vertex `index`: compressed vertices are four i16 (8 bytes) times 1/1024
// plus the origin, float vertices four f32 (16 bytes).
void obVertexFetch(Vector3* out, const void* vertices, const Vector3* origin, u32 compressed,
                   i32 index);

// ---- Glass panes ---------------------------------------------------------------------------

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
