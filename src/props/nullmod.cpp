/*
 * Gives a set of module entry points and two debug drawing calls empty bodies; those that return a
 * number return 0. The one working function projects a world point through the current camera to
 * viewport coordinates.
 */
#include "props/nullmod.h"

#include "camera/camera.h"
#include "core/maths.h"

void nullmodMake() {}
void nullmodReset() {}
void nullmodRestart() {}
i32 nullmodPoke(PropRecord*, const Vector3*, f32, i32) { return 0; }
void nullmodLevelRestartBefore() {}
void nullmodLevelResetBefore() {}
void nullmodEarlyTick() {}
void nullmodDraw() {}
i32 nullmodExplosionQuery(const Vector3*, f32) { return 0; }
i32 nullmodEffectQuery(const Vector3*, f32, u8) { return 0; }
void nullmodWeaponHook(u32) {}

void dbgSphere(const Vector3*, f32, u32, u32) {}
i32 dbgText(const char*, const void*, i32, const PropRecord*, const Vector3*, u32, i32) { return 0; }

bool dbgWorldToScreen(const Vector3* point, f32* outX, f32* outY, f32* outDepth) {
    if (!point || !currentCamera || !currentCamera->viewProjection) return false;
    f32 c[4];
    mtxTransformPoint4(currentCamera->viewProjection.get(), point, c);
    const f32 w = c[3];
    // Written negated so that NaN fails as well. A negative w fails too, since no value is both >=
    // -w and <= w.
    for (i32 k = 0; k < 3; ++k)
        if (!(c[k] >= -w && c[k] <= w)) return false;
    if (w == 0.0f) return false;
    const Viewport& v = currentCamera->viewport;
    if (outX) *outX = static_cast<f32>(v.centreX) + static_cast<f32>(v.halfWidth) * c[0] / w;
    // Clip y grows upwards and screen y downwards, hence the minus.
    if (outY) *outY = static_cast<f32>(v.centreY) - static_cast<f32>(v.halfHeight) * c[1] / w;
    if (outDepth) *outDepth = c[2] / w;
    return true;
}
