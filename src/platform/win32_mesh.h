// Device meshes for models: each model's strips become, once, one indexed mesh whose
// attribute ranges remember the part, pass, primitive kind and material of every
// triangle; skinned models also get indexed-blended meshes with palettes of 26 bones.
// A part is drawn with the effect its primitive kind names. Skinned cutscene actors have
// meshes of their own, cached by the address of their model data.
//
// Records and meshes belong to the level: meshLevelRelease (with the level's device
// resources) drops them all, and a header still pointing at one of them gets new meshes
// when it is drawn again.
#pragma once
#include "core/types.h"

class GfxxMesh;
struct ModelHeader;
struct ModelInstance;
struct ModelMaterial;
struct ModelTextureRow;

constexpr u32 MESH_PALETTE_SIZE = 26;
constexpr i32 MESH_RECORD_MAX = 1024;
constexpr i32 MESH_SKINNED_RECORD_MAX = 512;
constexpr i16 MESH_MATERIAL_CONTINUE = -1000;  // a primitive that goes on with the previous material

// Header flag: the skinned variants are wanted.
constexpr u32 MESH_HEADER_WANT_SKINNED = 0x4000;
// Camera flag of a view that shows flares.
constexpr u32 MESH_VIEW_FLARES = 0x10;

struct MeshAttributeRange {
    u32 attribId;
    u32 faceStart, faceCount;
    u32 vertexStart, vertexCount;
};
static_assert(sizeof(MeshAttributeRange) == 20);

struct MeshBoneCombination {
    u32 attribId;
    u32 faceStart, faceCount;
    u32 vertexStart, vertexCount;
    Ptr32<u32> boneId;            // MESH_PALETTE_SIZE ids, 0xFFFFFFFF where unused
};
static_assert(sizeof(MeshBoneCombination) == 24);

struct MeshRecord {
    Ptr32<GfxxMesh> mesh;
    Ptr32<MeshAttributeRange> table;
    u32 count;
    Ptr32<ModelHeader> owner;     // the header the record was built for
};
static_assert(sizeof(MeshRecord) == 16);

struct SkinnedMeshRecord {
    Ptr32<GfxxMesh> mesh;
    Ptr32<MeshBoneCombination> combinations;
    u32 count;
    u32 paletteSize;              // MESH_PALETTE_SIZE
    Ptr32<const void> owner;      // the header or cutscene model data it was built for
};
static_assert(sizeof(SkinnedMeshRecord) == 20);

// Attribute id of a rigid mesh triangle; the low 16 bits become the material index.
inline u32 meshRigidAttribute(u32 kind, u32 pass, u32 part, u32 primitive) {
    return kind << 26 | pass << 24 | (part & 0xFF) << 16 | (primitive & 0xFFFF);
}

void meshCreateForModel(ModelHeader* header, u32 wantSkinned);
MeshRecord* meshBuildForModel(ModelHeader* header);
SkinnedMeshRecord* meshBuildSkinned(ModelHeader* header, u32 variant);
// The header's records, or null when it has none built in this level.
MeshRecord* meshOfModel(const ModelHeader* header);
SkinnedMeshRecord* meshSkinnedOfModel(const ModelHeader* header, u32 variant);
void meshDrawPart(ModelInstance* instance, u32 part, u32 pass, u32 unused, u32 matrixSet);

// The instance's light constants for this frame's draws, in frame memory: the ambient colour
// and the three light colours (4 floats each, halved) from float 0, then the three light
// positions (3 floats each, world space) from float 16. colours[0] is the ambient colour.
// The view and the directions are taken for the callers' sake; the draw reads neither.
constexpr u32 MESH_LIGHT_CONSTANTS_BYTES = 128;
constexpr u32 MESH_LIGHT_POSITIONS_AT = 16;    // in floats
void meshSetLights(ModelInstance* instance, i32 view, const f32 colours[4][4], const f32 directions[3][3],
                   const f32 positions[3][3]);
void meshSetSkinnedDrawing(u32 on);
u32 meshSkinnedDrawing();
// Releases every mesh record and empties the cutscene cache (the level's device resources go).
void meshLevelRelease();
i32 meshRecordCount();

