#include "fx/fxobj.h"

#include "platform/win32_dl.h"

// Stand-ins until effect objects exist.
FxPreset fxPresets[FX_PRESET_ROWS];

u32 fxObjVisibleInView(const FxObject* o, u32 viewBits) {
    if (!o || !(o->flags & FXF_UPDATED) || (o->flags & FXF_HIDDEN) || o->startDelay > 0.0f) return 0;
    return (o->viewMask & viewBits) != 0;
}

void fxDrawWorldSprite(i32 texture, const Vector3* p, f32 width, f32 height, f32 angle, u32 colour, f32) {
    dlBeginParticles(1, texture);
    dlParticleQuad(p->x, p->y, p->z, colour, (width + height) * (0.5f / 360.0f), angle);
    dlEnd();
}

void fxDrawObjectExtras(PropRecord*, i32) {}

void fxobjResetAfter() {}
void fxobjRestartAfter() {}
void fxobjTick() {}
void fxobjDraw() {}
void fxobjLevelEnd() {}
