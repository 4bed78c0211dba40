// Render-texture paint requests: a module asks during its update that a render texture
// (or the back buffer, id -2) be painted by a callback later in the frame, when the
// drawing code reaches the point where it needs the texture. The list lives one tick.
#pragma once
#include "core/types.h"

constexpr int RTPAINT_MAX = 16;
constexpr i32 RTPAINT_BACKBUFFER = -2;

typedef void (*RtPaintFn)(i32 id, u32 arg);

struct RtPaintRequest {       // 12 bytes
    Fn32<RtPaintFn> callback;
    u32 arg;
    u32 spare;
};
static_assert(sizeof(RtPaintRequest) == 12);

void rtpaintAdd(i32 id, RtPaintFn callback, u32 spare, u32 arg);  // ignored when 16 are listed
void rtpaintRun(i32 id);      // paints the first request with that id now
void rtpaintFinish(i32 id);
void rtpaintClear();          // once per tick
i32 rtpaintCount();
