// What the platform's model drawer asks of the model module for each batch: the texture
// a material shows (obtexture.h), its special blends and depth mode, its texture matrix,
// and the part's emitters (flares and glows).
#pragma once
#include "core/types.h"
#include "model/obtexture.h"  // obMaterialRowTexture, obMaterialTexture

struct Matrix4;
struct ModelMaterial;
struct ModelPart;
struct ModelTextureRow;
struct PropRecord;

void obMaterialBlend(u32 flags, i32 texture);
void obRestoreBlend(i32 blendMode, i32 alpha);
i32 obDepthModeDefault();        // switches to depth mode 4; the previous mode
void obSetDepthMode(i32 mode);
// The material's texture matrix for this frame, or null.
Matrix4* obTextureMatrix(ModelMaterial* material, const ModelTextureRow* textures, i32 stage);
void obDrawEmitters(PropRecord* object, i32 partIndex, ModelPart* part, const Matrix4* view, const Matrix4* model,
                    u32 idBase);
