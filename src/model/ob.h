// Models: the model file format (header, parts before it, vertex streams, batches,
// materials, texture rows, collision records), loading and the one-time relocation of a
// model's parts, the vertex accessors, and the preload and level hooks of the loader.
#pragma once
#include "core/types.h"
#include "model/obcollision.h"

struct Matrix4;

constexpr u32 MODEL_PART_SIZE = 176;
constexpr u32 MODEL_ROW_END = 0xFFFFFFFFu;        // ends the texture rows (word 0) and materials (word 4)
constexpr u32 MODEL_TEXTURE_NONE = 0x40000000u;   // a texture row without texture

// Header flags (word 0x0c).
constexpr u32 OB_FLAG_PASS0 = 0x1;                // bits 0..2: pass k has geometry
constexpr u32 OB_FLAG_PACKED_POS = 0x10;
constexpr u32 OB_FLAG_PACKED_VAV = 0x20;
constexpr u32 OB_FLAG_PACKED_NORMAL = 0x40;
constexpr u32 OB_FLAG_NODE_BOXES = 0x80;
constexpr u32 OB_FLAG_PARTS_ON = 0x100;
constexpr u32 OB_FLAG_TEXTURES_RESOLVED = 0x200;
constexpr u32 OB_FLAG_PRIVATE_TEXTURES = 0x400;
constexpr u32 OB_FLAG_BONE_RELATIVE = 0x2000;
constexpr u32 OB_FLAG_BIND_POSE_DONE = 0x4000;
constexpr u32 OB_FLAG_FROM_PACK = 0x8000;

// Texture row flags (word 3).
constexpr u32 OB_TEXROW_USED = 0x200000;
constexpr u32 OB_TEXROW_SWAP_UV = 0x1000000;
constexpr u32 OB_TEXROW_EMBEDDED = 0x10000000;

// Material flags (word 7).
constexpr u32 OB_MAT_EXPRESSIONS = 0x4;
constexpr u32 OB_MAT_ANIMATED0 = 0x8;
constexpr u32 OB_MAT_TYPE19 = 0x20000;
constexpr u32 OB_MAT_TEXTURE_INDEX = 0x400000;

constexpr u32 OB_PARTMASK_NOT_ON_ROOMS = 0x2000;
constexpr u32 OB_PARTMASK_MARK_6B = 0x4000;

// Five streams per part and pass.
struct ModelStreamSet {
    Ptr32<u8> strips;      // 16-byte entries: bits 0-14 vertex count, bit 15 last strip of a batch
    Ptr32<u8> positions;   // 16 bytes (f32 x, y, z, u32 flags) or 8 (i16 x, y, z, flags)
    Ptr32<u8> vavs;        // 12 bytes (f32 u, v, w) or 4 (i16 u, v)
    Ptr32<u8> normals;     // 16 bytes or 4 (i8 x, y, z, pad); may be null
    Ptr32<u8> colours;     // 4 bytes: red, green, blue, alpha in memory order; may be null
};
static_assert(sizeof(ModelStreamSet) == 20);

struct ModelBatch {
    i16 material;          // -1 none
    i16 firstStrip;
    i16 firstVertex;
    u8 vertexCount;
    i8 endMark;            // negative: the entry ends the list and is no batch
};
static_assert(sizeof(ModelBatch) == 8);

struct ModelTextureRow {
    u32 texture;           // embedded image offset in the file; texture-table index once prepared
    u32 id;                // numeric name of the texture file
    u32 unused;
    u32 flags;             // OB_TEXROW_*
};
static_assert(sizeof(ModelTextureRow) == 16);

struct ModelMaterial {
    i32 stage[4];          // texture row indices (or frame-list offsets, or a texture index)
    u32 frame;             // MODEL_ROW_END ends the list
    Ptr32<Matrix4> matrix;
    u8 type;
    u8 unused[3];
    u32 flags;             // OB_MAT_*
    u32 expressions[4];
};
static_assert(sizeof(ModelMaterial) == 48);

static_assert(sizeof(ModelCollision) == 56);

struct ModelShape {
    u32 kind;              // 0 sphere, 1 box, 2 capsule
    f32 centre[3];
    f32 size[3];
};
static_assert(sizeof(ModelShape) == 28);

struct ModelPoint {
    f32 pos[3];
    u8 unused[12];
};
static_assert(sizeof(ModelPoint) == 24);

struct ModelPart {
    ModelStreamSet streams[3];
    u8 kind;               // 0 rigid, 1..3 skinned; walks do not descend below kind 3
    i8 bone;
    i8 parent;
    i8 child;              // -1 none
    i8 sibling;            // -1 none
    u8 zone;               // body zone of a character part (0..22) for the damage code
    i8 emitterCount;
    i8 pointCount;
    i16 countA, countB, countC, countD;  // 0x44: A floor faces, B wall edges
    i16 shapeCount;
    i16 countE;
    u32 partMask;          // 0x50
    Ptr32<ModelBatch> batches[3];        // 0x54
    Ptr32<u8> emitters;    // 0x60, 176 bytes each
    u32 unused64;
    u8 blendOverride;      // 255 none
    u8 depthOverride;
    u8 blendValue;
    u8 mark6b;
    Ptr32<ModelPoint> points;            // 0x6c
    Ptr32<Ptr32<u8>> listA, listB, listC, listD;  // 0x70
    Ptr32<ModelShape> shapes;            // 0x80
    f32 centre[3];         // 0x84
    f32 halfExtents[3];    // 0x90
    Ptr32<ModelCollision> collision;     // 0x9c
    Ptr32<u8> segment;     // 0xa0
    u32 unusedA4;
    Ptr32<u8> listE;       // 0xa8, 48-byte records
    u32 unusedAC;
};
static_assert(sizeof(ModelPart) == MODEL_PART_SIZE);
static_assert(offsetof(ModelPart, kind) == 0x3c);
static_assert(offsetof(ModelPart, countA) == 0x44);
static_assert(offsetof(ModelPart, batches) == 0x54);
static_assert(offsetof(ModelPart, points) == 0x6c);
static_assert(offsetof(ModelPart, collision) == 0x9c);
static_assert(offsetof(ModelPart, listE) == 0xa8);

struct ModelHeader {
    i32 partCount;
    i32 skin;              // animated bones, 0 without
    u32 unused08;
    u32 flags;             // OB_FLAG_*
    Ptr32<ModelTextureRow> textureRows;
    Ptr32<ModelMaterial> materials;
    Ptr32<void> mesh;
    Ptr32<void> meshVariants[2];
    u32 unused24[3];
    f32 scale;             // 0 reads as 1.0
    u32 unused34;
    f32 origin[3];         // added to packed positions
    Ptr32<u8> skeletonWork;  // first word: its size in bytes
};
static_assert(sizeof(ModelHeader) == 72);
static_assert(offsetof(ModelHeader, scale) == 0x30);
static_assert(offsetof(ModelHeader, origin) == 0x38);

// The three words at the start of a model file, and the tile-set material list at 0x28.
constexpr u32 OB_FILE_TEXTURE_ROWS = 0x00;
constexpr u32 OB_FILE_HEADER = 0x04;
constexpr u32 OB_FILE_MATERIALS = 0x08;
constexpr u32 OB_FILE_TILE_MATERIALS = 0x28;
constexpr u32 OB_FILE_HEAD_SIZE = 0x2c;

inline ModelPart* obPart(const ModelHeader* h, i32 i) {
    return reinterpret_cast<ModelPart*>(const_cast<u8*>(reinterpret_cast<const u8*>(h)) -
                                        static_cast<uptr>(h->partCount - i) * MODEL_PART_SIZE);
}

// ---- Loading --------------------------------------------------------------------------------
// Finds the model among the preload requests, the memory paks, the model packs or the disk
// and relocates it once. Null (logged) when no source has it or the file is malformed.
ModelHeader* obLoad(const char* name);
// An entry of a file whose word 0x04 points at a table of 180-byte entries; 0 for index 0.
void* obLoadIndexedEntry(const char* name, i32 index);

// Relocates the parts of a model whose file is `size` bytes at `base`. Offsets outside the
// file are refused (logged once per model, the field left null), as are batch lists whose
// vertices or strips run past the file: such a pass has no geometry. False when something
// was refused; a header whose parts do not lie in the file relocates nothing.
bool obRelocateParts(ModelHeader* header, u8* base, u32 size);
void obClearModelCounter(i32 ignored, i32* out);
// Texture rows and materials against their file (the texture preparation runs these).
bool obRelocateTextureRows(ModelTextureRow* rows, u8* base, u32 size);
bool obRelocateMaterials(ModelMaterial* materials, u8* base, u32 size, ModelTextureRow* textureRows);
// The number of rows before the end row, or -1 when no end row lies inside the file.
i32 obCountTextureRows(const ModelTextureRow* rows, const u8* base, u32 size);
i32 obCountMaterials(const ModelMaterial* materials, const u8* base, u32 size);

f32 obGetScale(const ModelHeader* header);
void obIdentityMatrix(Matrix4* m, i32 ignored);

// Background model packs: none is ever pending.
void obAsyncPakRequest(const char* packName);
i32 obAsyncPakReady();
void* obAsyncPakData();
void obAsyncPakService();
void obAsyncPakCancel();
void obAsyncPakClear();
void obAsyncPakEnd(i32 flag);

// ---- Vertex accessors -------------------------------------------------------------------------
void obGetVertexPos(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i);
void obGetVertexPosW(u32 out[4], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i);
// The texture-coordinate entry of the vertex (u, v, w; packed: u, v and 0).
void obGetVertexNormal(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i);
void obGetVertexVavCoord(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i);
// The normal of the vertex.
void obGetVertexLightNormal(f32 out[3], const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b, i32 i);

u8* obVertexPosAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b);
u8* obVertexVavAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b);
u8* obVertexNormalAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b);
u8* obVertexFlagsAddress(const ModelHeader* h, const ModelStreamSet* s, const ModelBatch* b);
u8* obVertexPosStep(const ModelHeader* h, u8* address);
u8* obVertexVavStep(const ModelHeader* h, u8* address);
u8* obVertexNormalStep(const ModelHeader* h, u8* address);
u32 obVertexPosSize(const ModelHeader* h);
u32 obVertexVavSize(const ModelHeader* h);
u32 obVertexNormalSize(const ModelHeader* h);

void obDecodeVertexPos(f32 out[3], const ModelHeader* h, const u8* entry);
void obDecodeVertexPosW(u32 out[4], const ModelHeader* h, const u8* entry);
void obDecodeVertexVav(f32 out[3], const ModelHeader* h, const u8* entry);
void obDecodeVertexNormal(f32 out[3], const ModelHeader* h, const u8* entry);
void obEncodeVertexPos(const f32 pos[3], const ModelHeader* h, const f32* origin, u8* entry);
void obEncodeVertexVav(const f32 vav[3], const ModelHeader* h, u8* entry);
void obEncodeVertexNormal(const f32 normal[3], const ModelHeader* h, u8* entry);
u32 obVertexBoneSlotBits(const ModelHeader* h, const u8* flagsAddress);
void obSetVertexFlagBits(const ModelHeader* h, u8* flagsAddress, u32 value);
void obDecodePointArray(f32 out[3], const u8* points, const f32 origin[3], i32 packed, i32 index);

// ---- Preload and level hooks ------------------------------------------------------------------
void obLevelReset();
void obLevelReset2();
void obLevelReset3();
void obLevelRestart();
void obLevelRestart2();
void obLevelRestart3();
void obLevelEnd2();

// Puts a model instance on one animation at time 0 with the given speed.
struct ModelInstance;
void obInitAnim(ModelInstance* instance, i32 animation, f32 speed);

// ---- Resolved and private texture state -----------------------------------------------------
// Flag 0x200 unless the header has 0x200 or 0x400; no material row changes.
void obMarkTexturesResolved(ModelHeader* header);
// Leaves the resolved state (material rows back to row indices); non-zero sets 0x400.
void obSetTexturesPrivate(ModelHeader* header, i32 isPrivate);
// Rows holding a texture-table index (0x400000) back to the index of the first texture row
// with that texture, -1 when none.
void obUnresolveMaterialTextures(ModelMaterial* materials, const ModelTextureRow* rows);
