// Where a world point falls on the screen in a camera's view, for tests that look at chosen
// pixels.
#pragma once
#include "camera/camera.h"
#include "core/maths.h"

// The point's position in the camera's viewport (y downward); false behind the camera or
// without its matrices.
inline bool cameraProject(const CameraRecord* cam, const Vector3& v, i32* x, i32* y) {
    if (!cam || !cam->view || !cam->projection) return false;
    Matrix4 vp;
    mtxMul(&vp, cam->view.get(), cam->projection.get());
    f32 c[4];
    mtxTransformPoint4(&vp, &v, c);
    if (c[3] <= 0.0f) return false;
    const Viewport& port = cam->viewport;
    const f32 hw = static_cast<f32>(port.x1 - port.x0) * 0.5f, hh = static_cast<f32>(port.y1 - port.y0) * 0.5f;
    *x = static_cast<i32>(static_cast<f32>(port.x0) + hw + c[0] / c[3] * hw);
    *y = static_cast<i32>(static_cast<f32>(port.y0) + hh - c[1] / c[3] * hh);
    return true;
}
