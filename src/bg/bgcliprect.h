// The clip rectangle of an object standing in one room, in line: its room's rectangle as the
// camera sees it, within the viewport. bgPropClipRect answers the same for any object; the
// object cull takes this for a room's objects without the call.
#pragma once
#include "bg/bg.h"
#include "camera/camera.h"
#include "core/view.h"

// The rectangle of room r as the camera sees it, or null when it is not seen.
inline const CamRoomViewRect* bgSeenRoomRect(const CameraRecord* cam, i32 r) {
    if (r < 1 || r > BG_MAX_ROOMS) return nullptr;
    const CamRoomViewRect* rr = &cam->roomRects[r];
    return rr->depth >= 0 && rr->x0 < rr->x1 && rr->y0 < rr->y1 ? rr : nullptr;
}

// The union of the rectangles from x0, y0, x1, y1 out, within the viewport; no room seen
// leaves an empty rectangle.
inline void bgClipRectWithin(f32 rect[4], const Viewport& vp, i32 x0, i32 y0, i32 x1, i32 y1) {
    rect[0] = static_cast<f32>(x0 > vp.x0 ? x0 : vp.x0);
    rect[1] = static_cast<f32>(y0 > vp.y0 ? y0 : vp.y0);
    rect[2] = static_cast<f32>(x1 < vp.x1 ? x1 : vp.x1);
    rect[3] = static_cast<f32>(y1 < vp.y1 ? y1 : vp.y1);
}

// The clip rectangle of an object in room r alone (a level room) under camera cam.
inline void bgOneRoomClipRect(const CameraRecord* cam, const Viewport& vp, i32 r, f32 rect[4]) {
    const CamRoomViewRect* rr = bgSeenRoomRect(cam, r);
    if (!rr) {
        bgClipRectWithin(rect, vp, vp.x1, vp.y1, vp.x0, vp.y0);
        return;
    }
    bgClipRectWithin(rect, vp, rr->x0 < vp.x1 ? rr->x0 : vp.x1, rr->y0 < vp.y1 ? rr->y0 : vp.y1,
                     rr->x1 > vp.x0 ? rr->x1 : vp.x0, rr->y1 > vp.y0 ? rr->y1 : vp.y0);
}
