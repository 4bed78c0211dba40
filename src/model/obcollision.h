// Models: the collision records of a model part, as laid out in the model file image,
// and the vertex fetch that reads their positions.
#pragma once
#include "core/types.h"

struct Vector3;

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
