// Where an object lies on the screen of the current view.
#include "props/propint.h"
#include "props/propscreen.h"

#include "camera/camera.h"
#include "core/maths.h"
#include "core/view.h"

#include <cmath>

f32 propGetScreenRect(const PropRecord* p, f32 out[4]) {
    out[0] = out[1] = 10000.0f;
    out[2] = out[3] = 0.0f;
    const Matrix4* vp = currentCamera ? currentCamera->viewProjection.get() : nullptr;
    if (!p || !vp) return 0.0f;
    const Viewport& v = *g_viewCurrent;
    f32 depth = 0.0f;
    for (i32 c = 0; c < 8; ++c) {
        Vector3 corner;
        f32* xyz = &corner.x;
        for (i32 k = 0; k < 3; ++k)
            xyz[k] = p->position[k] + p->centreOffset[k] + ((c >> k) & 1 ? p->halfExtents[k] : -p->halfExtents[k]);
        f32 h[4];
        mtxTransformPoint4(vp, &corner, h);
        const f32 aw = std::fabs(h[3]);
        if (aw > 0.0f) depth += aw < 1.0f ? 1.0f : 1.0f / aw;
        // A corner at or behind the eye has no screen position: it leaves the rectangle alone.
        if (!(h[3] > 0.0f)) continue;
        const f32 sx = static_cast<f32>(v.centreX) + h[0] / h[3] * static_cast<f32>(v.halfWidth);
        const f32 sy = static_cast<f32>(v.centreY) - h[1] / h[3] * static_cast<f32>(v.halfHeight);
        if (sx < out[0]) out[0] = sx;
        if (sy < out[1]) out[1] = sy;
        if (sx > out[2]) out[2] = sx;
        if (sy > out[3]) out[3] = sy;
    }
    // Into the object's clip rectangle.
    for (i32 k = 0; k < 4; ++k) {
        const f32 lo = p->clipRect[k & 1], hi = p->clipRect[2 + (k & 1)];
        if (out[k] < lo) out[k] = lo;
        if (out[k] > hi) out[k] = hi;
    }
    return depth / 8.0f;
}
