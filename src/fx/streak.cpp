/*
 * Keeps short-lived streaks in a fixed ring and draws them as screen-space quads. fxStreakAdd
 * writes at the cursor, so once the ring is full a new streak replaces the oldest. fxStreakTick
 * advances the clock that births and ages are measured on. fxStreakDrawAll projects both ends of a
 * live streak and widens the line between them; it changes no streak, so several cameras can draw
 * the same ring.
 */
#include "fx/streak.h"

#include "camera/camera.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "platform/win32_dl.h"

namespace {

constexpr i32 STREAK_SPRITE_ROW = 182;
constexpr f32 STREAK_GUARD = 1.5f;

FxStreak s_ring[FX_STREAKS];
i32 s_cursor = 0;
f32 s_clock = 0.0f;
f32 s_lastEnd = 0.0f;  // when the longest-lived streak of the ring ends

// The point in clip space; false outside the widened frustum or behind the camera.
bool clip(const Matrix4* vp, const Vector3& p, f32 out[4]) {
    mtxTransformPoint4(vp, &p, out);
    const f32 w = out[3];
    // The margin of 1.5 keeps streaks whose ends lie a little off screen. Requiring w above 0 also
    // protects the later divisions by w.
    return out[0] >= -STREAK_GUARD * w && out[0] <= STREAK_GUARD * w && out[1] >= -STREAK_GUARD * w &&
           out[1] <= STREAK_GUARD * w && out[2] > -w && out[2] <= w && w > 0.0f;
}

}  // namespace

void fxStreakAdd(i32 kind, u32 cameraMask, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, f32 lengthFactor, f32 width,
                 f32 duration, u32 colour) {
    FxStreak& s = s_ring[s_cursor];
    s.cameraMask = cameraMask;
    s.kind = kind;
    s.birth = s_clock;
    s.duration = duration;
    s.position = {x, y, z};
    s.velocity = {vx, vy, vz};
    s.lengthFactor = lengthFactor;
    s.width = width;
    // Rotates the lowest byte to the top, where the draw code reads alpha: 0x11223344 becomes
    // 0x44112233.
    s.colour = colour >> 8 | colour << 24;
    if (duration > 0.0f && s_clock + duration > s_lastEnd) s_lastEnd = s_clock + duration;
    s_cursor = s_cursor + 1 < FX_STREAKS ? s_cursor + 1 : 0;
}

// The clock runs in seconds at 60 ticks each, so 3 ticks add 0.05.
void fxStreakTick() { s_clock += static_cast<f32>(gameTicks) * (1.0f / 60.0f); }

void fxStreakReset() {
    // Kind 0 marks an empty slot; the other fields can stay, since drawing skips it.
    for (FxStreak& s : s_ring) s.kind = 0;
    s_cursor = 0;
    s_clock = 0.0f;
    s_lastEnd = 0.0f;
}

void fxStreakQuad(const FxStreakCorner c[4], u32 colour) {
    for (i32 k : {0, 1, 2, 0, 2, 3}) {
        dlVertexScreen(c[k].x, c[k].y, c[k].z);
        dlVertexColour(colour);
        dlVertexUv(c[k].u, c[k].v);
    }
}

// The streaks the current camera sees go out as one batch of quads: their corners are worked
// out first, so the batch is opened with its size.
void fxStreakDrawAll() {
    dlSetBlendMode(2);
    dlSetDepthMode(2);
    const CameraRecord* cam = currentCamera;
    if (!cam || !cam->viewProjection || !(s_clock < s_lastEnd)) return;
    const u32 bit = 1u << (cam->index & 31);
    const Viewport* view = g_viewCurrent;
    struct Quad {
        FxStreakCorner c[4];
        u32 colour;
    };
    // As large as the ring, and a streak adds at most one quad, so n can't run past it.
    static Quad s_quads[FX_STREAKS];
    i32 n = 0;
    for (const FxStreak& s : s_ring) {
        if (s.kind == 0 || !(s.cameraMask & bit)) continue;
        const f32 age = s_clock - s.birth;
        if (!(s.duration > 0.0f) || !(age < s.duration)) continue;
        const f32 f = age / s.duration;
        if (!(f < 1.0f)) continue;
        // The streak grows with age: with a length factor of 1, k goes from 0.2 at birth through
        // 0.825 at half life towards 1.45.
        const f32 k = s.lengthFactor * 1.25f * f + 0.2f;
        const Vector3 head = {s.position.x + s.velocity.x * k, s.position.y + s.velocity.y * k,
                              s.position.z + s.velocity.z * k};
        f32 a[4], b[4];
        if (!clip(cam->viewProjection, s.position, a) || !clip(cam->viewProjection, head, b)) continue;
        const f32 tx = static_cast<f32>(view->centreX) + static_cast<f32>(view->halfWidth) * a[0] / a[3];
        const f32 ty = static_cast<f32>(view->centreY) - static_cast<f32>(view->halfHeight) * a[1] / a[3];
        const f32 hx = static_cast<f32>(view->centreX) + static_cast<f32>(view->halfWidth) * b[0] / b[3];
        const f32 hy = static_cast<f32>(view->centreY) - static_cast<f32>(view->halfHeight) * b[1] / b[3];
        const f32 tz = g_state.depthScale * a[2] / a[3] + g_state.depthOffset;
        const f32 hz = g_state.depthScale * b[2] / b[3] + g_state.depthOffset;
        const f32 h = s.width * 0.5f, dx = hx - tx, dy = hy - ty;
        // The line turned by a right angle, not normalised, so width is a share of the length on
        // screen: 40 pixels long with width 0.1 gives 4 pixels across.
        const f32 ox = dy * h, oy = -dx * h;
        const f32 alpha = static_cast<f32>(s.colour >> 24);
        Quad& q = s_quads[n++];
        // Alpha falls linearly with age: 200 at a quarter of the life becomes 150.
        q.colour = (s.colour & 0x00FFFFFFu) | static_cast<u32>(static_cast<i32>(alpha - f * alpha)) << 24;
        q.c[0] = {tx - ox, ty - oy, tz, 0, 0};
        q.c[1] = {hx - ox, hy - oy, hz, 0, 1};
        q.c[2] = {hx + ox, hy + oy, hz, 1, 1};
        q.c[3] = {tx + ox, ty + oy, tz, 1, 0};
    }
    if (!n) return;
    dlBeginQuads(146, 2, n * 4, guiGetSpriteTexture(STREAK_SPRITE_ROW));
    for (i32 i = 0; i < n; ++i) fxStreakQuad(s_quads[i].c, s_quads[i].colour);
    dlEnd();
}

const FxStreak* fxStreakRing() { return s_ring; }
i32 fxStreakCursor() { return s_cursor; }
f32 fxStreakClock() { return s_clock; }
