// The model drawer's callbacks: special blends and depth of a batch, and the animated
// texture matrices of materials.
#include "model/obdrawcb.h"

#include <cmath>
#include <utility>

#include "boss/boss.h"
#include "core/expr.h"
#include "core/maths.h"
#include "core/mem.h"
#include "model/ob.h"
#include "platform/win32_dl.h"

i32 obBaseBlendMode;
i32 obBaseBlendValue;
u32 obBatchSpecialBlend;
i32 obBatchDepthMode = OB_BATCH_DEPTH_NONE;

void obClearBatchState() {
    obBatchSpecialBlend = 0;
    obBatchDepthMode = OB_BATCH_DEPTH_NONE;
}

void obMaterialBlend(u32 flags, i32 texture) {
    if (flags & OB_MAT_SPECIAL_BLEND) {
        if (!(flags & OB_MAT_KEEP_BLEND)) dlSetBlendMode(14);
        dlSetTexture(texture);
    } else if (flags & OB_MAT_ADDITIVE) {
        dlSetBlendMode(2);
        dlSetTexture(texture);
    } else if (flags & OB_MAT_BLEND13) {
        dlSetBlendMode(13);
        dlSetTexture(texture);
    } else if (flags & OB_MAT_SCREEN_BLEND) {
        dlSetBlendAlpha(255);
        dlSetBlendMode(21);
        dlSetTextureB(DL_TEX_SCREEN);
    }
}

void obRestoreBlend(i32 blendMode, i32 alpha) {
    dlSetBlendAlpha(alpha);
    dlSetBlendMode(blendMode);
}

i32 obDepthModeDefault() { return dlSetDepthMode(4); }

void obSetDepthMode(i32 mode) { dlSetDepthMode(mode); }

namespace {

// An expression of the block, or `missing` when the block has none there.
f32 obBlockValue(const u32* block, u32 index, f32 missing) {
    const u32 at = block[index];
    if (!at) return missing;
    const u32* e = reinterpret_cast<const u32*>(static_cast<uptr>(at));
    return exprEvaluate(e + 1, static_cast<i32>(e[0]));
}

f32 obClampScale(f32 s) { return s < -20.0f ? -20.0f : (s > 20.0f ? 20.0f : s); }

}  // namespace

void obBuildTextureMatrix(Matrix4* m, const u32* block) {
    const f32 e0 = obBlockValue(block, 0, 0.0f);
    const f32 e1 = obBlockValue(block, 1, 0.0f);
    const f32 su = obClampScale(obBlockValue(block, 2, 1.0f));
    const f32 sv = obClampScale(obBlockValue(block, 3, 1.0f));
    const f32 degrees = obBlockValue(block, 4, 0.0f);
    const f32 r = (degrees - std::floor(degrees / 360.0f) * 360.0f) * 0.017453292f;

    mtxIdentity(m);
    m->m[12] = e0 - std::floor(e0);
    m->m[13] = e1 - std::floor(e1);
    // Row vectors: each step goes in front, so a coordinate meets the scaling first.
    Matrix4 a;
    mtxTranslation(&a, 0.5f, 0.5f, 0.0f);
    mtxPreMul(m, &a);
    mtxRotationZ(&a, r);
    mtxPreMul(m, &a);
    mtxTranslation(&a, -0.5f, -0.5f, 0.0f);
    mtxPreMul(m, &a);
    mtxScaling(&a, su, sv, 1.0f);
    mtxPreMul(m, &a);
}

Matrix4* obTextureMatrix(ModelMaterial* material, const ModelTextureRow* textures, i32 stage) {
    if (!material) return nullptr;
    if (stage < 0 || stage > 3 || material->frame == g_bossTickCount) return material->matrix;
    const i32 row = obMaterialStageIndex(material, stage);
    const u32 block = material->expressions[stage];
    if (row < 0 || !block) return material->matrix;
    auto* m = static_cast<Matrix4*>(memdbAlloc(sizeof(Matrix4)));
    if (!m) return material->matrix;
    obBuildTextureMatrix(m, reinterpret_cast<const u32*>(static_cast<uptr>(block)));
    // A stage that names a texture-table entry itself has no row to read.
    const bool hasRow = !(stage == 0 && (material->flags & OB_MAT_TEXTURE_INDEX));
    if (textures && hasRow && (textures[row].flags & OB_TEXROW_SWAP_UV)) {
        std::swap(m->m[0], m->m[5]);
        std::swap(m->m[1], m->m[4]);
        std::swap(m->m[12], m->m[13]);
    }
    material->matrix = m;
    material->frame = g_bossTickCount;
    return m;
}
