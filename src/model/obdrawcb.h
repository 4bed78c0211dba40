// What the platform's model drawer asks of the model module for each batch: the texture
// a material shows (obtexture.h), its special blends and depth mode, its texture matrix,
// and the part's emitters (flares and glows); and the state the two share during a walk.
#pragma once
#include "core/types.h"
#include "model/obtexture.h"  // obMaterialRowTexture, obMaterialTexture

struct Matrix4;
struct ModelMaterial;
struct ModelPart;
struct ModelTextureRow;
struct PropRecord;

// The blend in force when the part walk reached the current part: a batch that follows a
// special-blend batch goes back to it.
extern i32 obBaseBlendMode;
extern i32 obBaseBlendValue;

// The drawer's batch state: whether the last batch set a special blend, and the depth mode
// a depth-4 batch replaced (OB_BATCH_DEPTH_NONE while none did). Cleared after every
// instance draw.
constexpr i32 OB_BATCH_DEPTH_NONE = -1;
extern u32 obBatchSpecialBlend;
extern i32 obBatchDepthMode;
void obClearBatchState();

// Material flags that change the blend or depth of a batch.
constexpr u32 OB_MAT_SPECIAL_BLEND = 0x80;
constexpr u32 OB_MAT_KEEP_BLEND = 0x100;      // with 0x80: bind only
constexpr u32 OB_MAT_BLEND13 = 0x400;
constexpr u32 OB_MAT_ADDITIVE = 0x800;
constexpr u32 OB_MAT_SCREEN_BLEND = 0x1000;   // blend 21 over the render texture
constexpr u32 OB_MAT_BLENDS = OB_MAT_SPECIAL_BLEND | OB_MAT_BLEND13 | OB_MAT_ADDITIVE | OB_MAT_SCREEN_BLEND;
constexpr u32 OB_MAT_DEPTH4 = 0x10000;

void obMaterialBlend(u32 flags, i32 texture);
void obRestoreBlend(i32 blendMode, i32 alpha);
i32 obDepthModeDefault();        // switches to depth mode 4; the previous mode
void obSetDepthMode(i32 mode);
// The material's texture matrix for this frame (built at most once a frame for stages
// 0..3), or the one it holds.
Matrix4* obTextureMatrix(ModelMaterial* material, const ModelTextureRow* textures, i32 stage);
// From an expression block (five expression pointers: u and v offsets, u and v scales,
// rotation in degrees): scale, turn about the texture's centre, then offset.
void obBuildTextureMatrix(Matrix4* m, const u32* block);
void obDrawEmitters(PropRecord* object, i32 partIndex, ModelPart* part, const Matrix4* view, const Matrix4* model,
                    u32 idBase);
