/*
 * Queues paint callbacks by texture id and runs one when the drawing code asks for it. rtpaintRun
 * saves the scissor and write modes, switches to the target, clears it, calls back and restores
 * the state. Requests stay listed after running, until rtpaintClear resets the count.
 */
#include "core/rtpaint.h"

#include "core/gamesetup.h"
#include "platform/win32_dl.h"
#include "platform/win32_em.h"

namespace {

i32 s_ids[RTPAINT_MAX];
RtPaintRequest s_requests[RTPAINT_MAX];
i32 s_count;

constexpr i32 FRONTEND_LEVEL = 101;
constexpr u32 GAMESETUP_FLAG_NO_PLAYERS = 1u << 29;

}  // namespace

void rtpaintAdd(i32 id, RtPaintFn callback, u32 spare, u32 arg) {
    if (s_count >= RTPAINT_MAX) return;
    s_ids[s_count] = id;
    // The record holds arg before spare, the reverse of the parameter order.
    s_requests[s_count] = {callback, arg, spare};
    ++s_count;
}

void rtpaintRun(i32 id) {
    i32 i = 0;
    while (i < s_count && s_ids[i] != id) ++i;
    if (i == s_count) return;
    const RtPaintRequest& req = s_requests[i];

    i32 sl, st, sr, sb;
    dlGetScissor(&sl, &st, &sr, &sb);
    i32 w, h;
    if (id == RTPAINT_BACKBUFFER) {
        w = dlScreenWidth();
        h = dlScreenHeight();
        dlStubPaint();
    } else {
        w = dlGetTextureWidth(id);
        h = dlGetTextureHeight(id);
    }
    dlSetRenderTarget(id);
    i32 colourMode = dlSetColourWriteMode(2);
    i32 depthMode = dlSetDepthMode(0);
    dlSetScissor(0, 0, w - 1, h - 1);

    bool colourOnly = g_gameSetupCurrent.level == FRONTEND_LEVEL || (g_gameSetupCurrent.flags & GAMESETUP_FLAG_NO_PLAYERS);
    // On level 101 or with the flag set, depth is detached and only restored once the target is
    // back to -6; other paints keep it.
    if (colourOnly) {
        dlDetachDepth();
        dlClearRect(2, 0, 0, w, h, 0);
    } else {
        dlClearRect(0, 0, 0, w, h, 0);
    }
    if (req.callback) req.callback.get()(id, req.arg);

    dlSetDepthMode(depthMode);
    dlSetColourWriteMode(colourMode);
    dlSetRenderTarget(-6);
    if (colourOnly) dlRestoreDepth();
    dlSetScissor(sl, st, sr, sb);
}

void rtpaintFinish(i32 id) {
    if (id == RTPAINT_BACKBUFFER) dlStubPaint();
}

void rtpaintClear() { s_count = 0; }

i32 rtpaintCount() { return s_count; }
