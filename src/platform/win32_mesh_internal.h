// The strip conversion of the device meshes, open to the tests.
#pragma once
#include <vector>

#include "core/types.h"

class GfxxEffect;
class GfxxMesh;
struct SkinnedMeshRecord;

struct ModelHeader;
struct ModelPart;
struct ModelBatch;

struct MeshRigidVertex {          // 40 bytes: XYZB1 (last beta a colour), NORMAL, DIFFUSE, TEX1
    f32 x, y, z;
    u32 selector;
    f32 nx, ny, nz;
    u32 colour;                   // A8R8G8B8
    f32 u, v;
};
static_assert(sizeof(MeshRigidVertex) == 40);

struct MeshSkinnedVertex {        // 36 bytes: XYZB1 (last beta UBYTE4), NORMAL, TEX1
    f32 x, y, z;
    u32 bone;
    f32 nx, ny, nz;
    f32 u, v;
};
static_assert(sizeof(MeshSkinnedVertex) == 36);

constexpr u32 MESH_RIGID_FVF = 0x8156;
constexpr u32 MESH_SKINNED_FVF = 0x1116;
constexpr u32 MESH_STRIP_NORMALS = 4, MESH_STRIP_COLOURS = 8, MESH_STRIP_BLENDED = 2;

template <class V> struct MeshLists {
    std::vector<V> vertices;
    std::vector<u16> indices;
    std::vector<u32> attributes;
};

// Appends one primitive of a part's pass; returns the MESH_STRIP_* flags it needs.
u32 meshConvertStrip(const ModelHeader* h, const ModelPart* part, u32 pass, const ModelBatch* b, u32 attribute,
                     MeshLists<MeshRigidVertex>& out);
// The skinned form: bones[0..2] are the bones selectors 0, 1 and 2 name (a fillet part), or
// all three the part's own bone.
void meshConvertStripSkinned(const ModelHeader* h, const ModelPart* part, u32 pass, const ModelBatch* b,
                             u32 attribute, const i32 bones[3], MeshLists<MeshSkinnedVertex>& out);
// Triangles of a strip from its vertices' flag words: (first, second, third) index triples
// counted from the strip's first vertex, appended to out.
void meshStripTriangles(const u32* flags, u32 count, std::vector<u32>& out);

// Shared by the model and the cutscene meshes.
u32 meshManagedOptions();
bool meshBlendIndicesAsColour(GfxxMesh* mesh, struct GfxVertexElement* decl);
// The skin (one influence of weight 1 per vertex, from the bone word at byte 12), the
// indexed-blended mesh in managed memory on the resource list, and its record; releases
// `mesh`. Null (logged) when a vertex names a bone outside `bones` or a pool is full.
SkinnedMeshRecord* meshSkin(GfxxMesh*& mesh, u32 bones, const void* owner);
void meshDrawRange(GfxxEffect* effect, u32 vertexStart, u32 vertexCount, u32 faceStart, u32 faceCount);
template <class T> void meshRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}
void csMeshCacheClear();
