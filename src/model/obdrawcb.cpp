// Least bodies of the model drawer's callbacks until the model drawing and material code
// give them theirs (a definition elsewhere takes their place).
#include "model/obdrawcb.h"

#include "model/ob.h"
#include "platform/win32_dl.h"

#define OB_STANDIN __attribute__((weak))

OB_STANDIN void obMaterialBlend(u32 flags, i32 texture) {
    if (flags & 0x80) {
        if (!(flags & 0x100)) dlSetBlendMode(14);
        dlSetTexture(texture);
    } else if (flags & 0x800) {
        dlSetBlendMode(2);
        dlSetTexture(texture);
    } else if (flags & 0x400) {
        dlSetBlendMode(13);
        dlSetTexture(texture);
    } else if (flags & 0x1000) {
        dlSetBlendAlpha(255);
        dlSetBlendMode(21);
        dlSetTextureB(DL_TEX_SCREEN);
    }
}

OB_STANDIN void obRestoreBlend(i32 blendMode, i32 alpha) {
    dlSetBlendAlpha(alpha);
    dlSetBlendMode(blendMode);
}

OB_STANDIN i32 obDepthModeDefault() { return dlSetDepthMode(4); }

OB_STANDIN void obSetDepthMode(i32 mode) { dlSetDepthMode(mode); }

OB_STANDIN Matrix4* obTextureMatrix(ModelMaterial* material, const ModelTextureRow*, i32) {
    return material ? static_cast<Matrix4*>(material->matrix) : nullptr;
}
