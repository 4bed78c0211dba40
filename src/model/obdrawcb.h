// What the platform's model drawer asks of the model module for each batch: the texture
// a material shows, its special blends and depth mode, its texture matrix, and the part's
// emitters (flares and glows).
#pragma once
#include "core/types.h"

struct Matrix4;
struct ModelMaterial;
struct ModelPart;
struct ModelTextureRow;
struct PropRecord;

// Texture-table index of a material row, -1 when it has none.
i32 obMaterialRowTexture(const ModelMaterial* material, const ModelTextureRow* textures);
// The same by index into a material list; -1 for a negative index.
i32 obMaterialTexture(i32 index, const ModelMaterial* materials, const ModelTextureRow* textures);
void obMaterialBlend(u32 flags, i32 texture);
void obRestoreBlend(i32 blendMode, i32 alpha);
i32 obDepthModeDefault();        // switches to depth mode 4; the previous mode
void obSetDepthMode(i32 mode);
// The material's texture matrix for this frame, or null.
Matrix4* obTextureMatrix(ModelMaterial* material, const ModelTextureRow* textures, i32 stage);
void obDrawEmitters(PropRecord* object, i32 partIndex, ModelPart* part, const Matrix4* view, const Matrix4* model,
                    u32 idBase);
