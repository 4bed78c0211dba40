// Skinned cutscene meshes: a cutscene actor's model, converted once into an
// indexed-blended mesh, kept in a cache by the address of its data and drawn one group of
// bones at a time, lit by directional lights or into a shadow map.
#pragma once
#include "platform/win32_mesh.h"

struct CsMeshStrip {
    u32 material;
    u32 firstVertex;
    u32 vertexCount;
};
static_assert(sizeof(CsMeshStrip) == 12);

struct CsMeshGroup {
    u32 id;
    Ptr32<CsMeshStrip> strips;
    u32 stripCount;
    u32 unused0c;
    u32 boneBase;                 // the fifth word
    u32 unused14;
};
static_assert(sizeof(CsMeshGroup) == 24);

constexpr u32 CSMESH_PACKED_POS = 0x1;
constexpr u32 CSMESH_PACKED_UV = 0x2;
constexpr u32 CSMESH_PACKED_NORMAL = 0x4;

// The fields of a cutscene model the meshes read.
struct CutsceneModelData {
    Ptr32<u8> positions;          // 16 bytes (f32 x, y, z, flag word as a float) or 8 (i16 x 4)
    Ptr32<u8> uvs;                // 8 bytes (f32 u, v) or 4 (i16 u, v)
    Ptr32<u8> normals;            // 16 bytes (f32 x, y, z, bone byte low) or 8 (i16 x 3, bone byte)
    u32 flags;                    // CSMESH_PACKED_*
    Ptr32<CsMeshGroup> groups;
    u32 groupCount;
    u32 vertexCount;              // vertices in the arrays: strips beyond it are refused
};
static_assert(sizeof(CutsceneModelData) == 28);

SkinnedMeshRecord* csMeshFind(const CutsceneModelData* model);
SkinnedMeshRecord* csMeshBuild(const CutsceneModelData* model, u32 unused);
void csMeshDraw(const f32* boneMatrices, SkinnedMeshRecord* record, const ModelMaterial* materials,
                const ModelTextureRow* textures, u32 shadowPass, u32 group);
