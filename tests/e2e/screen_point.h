// Where a world point falls in a 640 x 480 picture of a camera's view.
#pragma once
#include "camera/camera.h"
#include "core/maths.h"

// False when there is no camera or the point lies at or behind the eye.
inline bool viewScreenPoint(const CameraRecord* cam, const Vector3& v, i32* x, i32* y) {
    if (!cam) return false;
    Matrix4 vp;
    mtxMul(&vp, cam->view.get(), cam->projection.get());
    f32 c[4];
    mtxTransformPoint4(&vp, &v, c);
    if (c[3] <= 0.0f) return false;
    *x = static_cast<i32>(320.0f + c[0] / c[3] * 320.0f);
    *y = static_cast<i32>(240.0f - c[1] / c[3] * 240.0f);
    return true;
}
