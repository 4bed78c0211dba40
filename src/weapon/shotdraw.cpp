// The draw handlers of the projectile types that draw something of their own: the glows
// around rockets, the power bolts, the sprite shots and the ring.
#include "weapon/shotlight.h"

#include "camera/camera.h"
#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/fxobj.h"
#include "platform/win32_dl.h"
#include "platform/win32_fxdraw.h"
#include "weapon/shot.h"

#include <cmath>
#include <cstring>

namespace {

constexpr i32 GLOW_SPRITE = 149;
constexpr i32 BOLT_SPRITE = 173;
constexpr i32 RING_SPRITE = 170;
constexpr i32 SPIN_SPRITE = 172;
constexpr u32 RING_COLOUR = 0x3f7f4f2fu;
constexpr i32 GAME_MODE_STORY = 2;
constexpr u32 OPTION_NO_GLOWS = 0x40;
// The unit of screenQuad's depthBias: the rocket glow's bias of 200 adds 200 / 65536, about 0.003,
// to the projected depth.
constexpr f32 DEPTH_UNIT = 1.0f / 65536.0f;
constexpr f32 GLOW_SIZE_MAX = 512.0f;
// The sine of 45 degrees: a unit forward vector steeper than this takes X instead of Y as its
// helper axis.
constexpr f32 AXIS_LIMIT = 0.70710677f;

struct ScreenPoint {
    f32 x, y, depth, w;
};

// The point on the current view; false outside the view volume or at or behind the camera.
bool project(const Vector3& p, ScreenPoint* out) {
    if (!currentCamera || !currentCamera->viewProjection || !g_viewCurrent) return false;
    f32 c[4];
    mtxTransformPoint4(currentCamera->viewProjection.get(), &p, c);
    const f32 w = c[3];
    // Written as a negated test so that a NaN is rejected along with zero and negative w, before
    // the divisions below.
    if (!(w > 0.0f)) return false;
    if (c[0] < -w || c[0] > w || c[1] < -w || c[1] > w || !(c[2] > -w && c[2] < w)) return false;
    const Viewport* v = g_viewCurrent;
    // Maps -w..w onto the viewport: with centre and half width both 320, c[0] / w of 0.5 lands at
    // 480. The y term is subtracted because screen y grows downwards.
    out->x = static_cast<f32>(v->centreX) + static_cast<f32>(v->halfWidth) * c[0] / w;
    out->y = static_cast<f32>(v->centreY) - static_cast<f32>(v->halfHeight) * c[1] / w;
    out->depth = c[2] / w;
    out->w = w;
    return true;
}

// Red-low colour words into the console order the screen quads take.
u32 consoleOrder(u32 a, u32 r, u32 g, u32 b) { return a << 24 | b << 16 | g << 8 | r; }

void screenQuad(i32 texture, const ScreenPoint& p, f32 half, u32 colour, f32 depthBias) {
    const f32 z = p.depth + depthBias * DEPTH_UNIT;
    // The corners run top left, top right, bottom left, bottom right, not round the outline.
    const f32 c0[3] = {p.x - half, p.y - half, z}, c1[3] = {p.x + half, p.y - half, z};
    const f32 c2[3] = {p.x - half, p.y + half, z}, c3[3] = {p.x + half, p.y + half, z};
    dlSetTexture(texture);
    dlDrawProjectedQuad(0, 0, colour, c0, c1, c2, c3);
}

f32 clampSize(f32 s) { return s > GLOW_SIZE_MAX ? GLOW_SIZE_MAX : s; }

f32 scale() { return currentCamera ? currentCamera->effectScale : 1.0f; }

Vector3 unitOf(const Vector3& v) {
    const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{0.0f, 0.0f, 1.0f};
}

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Shared by the steady and the fade-in bolt: t scales the alpha of two stacked quads, a wide
// tinted one and a white one a quarter of its size.
void boltGlow(ProjectileRecord* r, f32 t) {
    if (t <= 0.0f) return;
    // The viewing player's own bolt glows at its front position, other bolts at their origin
    // point.
    const Vector3 at = shotFiredByViewPlayer(r) ? r->pos : r->origin;
    ScreenPoint p;
    if (!project(at, &p)) return;
    f32 charge;
    // The charge is stored in extra as the bits of a float, so it is copied out rather than
    // converted.
    std::memcpy(&charge, &r->extra, sizeof charge);
    const f32 i = r->intensity, c = charge;
    // Clamps before the cast, since converting a negative or too large float to an unsigned
    // integer is undefined in C++.
    const auto ch = [](f32 v) { return static_cast<u32>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v); };
    // The charge blends the tint from red to blue: 0 gives (127, 15, 15) and 1 gives (15, 15,
    // 127), while green stays at 15.
    const u32 first = consoleOrder(ch(63.0f * t * i), ch(127.0f * (1 - c) + 15.0f * c), ch(15.0f * (1 - c) + 15.0f * c),
                                   ch(127.0f * c + 15.0f * (1 - c)));
    const u32 second = consoleOrder(ch(127.0f * t * i), 0xFF, 0xFF, 0xFF);
    const i32 oldBlend = dlSetBlendMode(2);
    const i32 texture = guiGetSpriteTexture(BOLT_SPRITE);
    // The half size shrinks with distance through w: at scale 1, w of 2 gives 300, and the 512 cap
    // takes over below about 1.17.
    screenQuad(texture, p, clampSize(600.0f * scale() / p.w), first, 0.0f);
    screenQuad(texture, p, clampSize(150.0f * scale() / p.w), second, 0.0f);
    dlSetBlendMode(oldBlend);
}

void sprite(ProjectileRecord* r, i32 row, f32 size, f32 angle, u32 colour, f32 depth, i32 blend) {
    const i32 oldBlend = dlSetBlendMode(blend);
    fxDrawWorldSprite(guiGetSpriteTexture(row), &r->pos, size, size, angle, colour, depth);
    dlSetBlendMode(oldBlend);
}

}  // namespace

void shotFlightAxes(const Vector3* forward, Vector3* side, Vector3* up) {
    const Vector3 f = forward ? *forward : Vector3{0.0f, 0.0f, 1.0f};
    // The helper axis must not be parallel to forward, or the cross product vanishes: forward (0,
    // 1, 0) takes X and gives side (0, 0, -1). The results are not normalised; for a unit forward
    // their length lies between about 0.71 and 1.
    const Vector3 axis = std::fabs(f.y) > AXIS_LIMIT ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    *side = cross(f, axis);
    *up = cross(f, *side);
}

void shotDrawRocketGlow(ProjectileRecord* r) {
    if (!r || g_gameSetupCurrent.gameMode == GAME_MODE_STORY || (g_gameSetupCurrent.flags & OPTION_NO_GLOWS)) return;
    const Vector3 f = unitOf(r->vel);
    Vector3 side, up;
    shotFlightAxes(&f, &side, &up);
    static constexpr u32 COLOURS[3] = {0x1f5f7fu, 0x0f4f7fu, 0x0f6f6fu};
    const i32 oldBlend = dlSetBlendMode(2);
    const i32 texture = guiGetSpriteTexture(GLOW_SPRITE);
    for (i32 i = 0; i < 3; ++i) {
        // Three glows a third of a turn apart circle the flight axis at one turn per unit of age.
        const f32 a = (static_cast<f32>(i) / 3.0f + r->age) * 6.2831855f;
        const i32 k = sineTableIndex(a);
        // One sine table serves both: the cosine is read at a fixed offset, and the mask wraps the
        // index at the table's end.
        const f32 s = sineTable[k], c = sineTable[(k + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK];
        const Vector3 at = {r->pos.x + 0.3f * (c * side.x + s * up.x), r->pos.y + 0.3f * (c * side.y + s * up.y),
                            r->pos.z + 0.3f * (c * side.z + s * up.z)};
        ScreenPoint p;
        if (!project(at, &p)) continue;
        // Fades the glow as the camera gets very close: w of 0.5 halves the alpha from 79 to 39.
        const f32 w = p.w < 1.0f ? p.w : 1.0f;
        const u32 rgb = COLOURS[i];
        const u32 alpha = static_cast<u32>(79.0f * w);
        screenQuad(texture, p, 100.0f * scale() / p.w, consoleOrder(alpha, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF),
                   200.0f);
    }
    dlSetBlendMode(oldBlend);
}

void shotDrawBolt(ProjectileRecord* r) {
    if (r) boltGlow(r, 1.0f);
}

void shotDrawBoltFadeIn(ProjectileRecord* r) {
    if (!r) return;
    const f32 a = 1.25f * r->age;
    // The fade-in ends at age 0.8, where a reaches 1, and nothing is drawn from then on. At age
    // 0.4, a is 0.5 and the glow strength 0.125 * 0.7 = 0.0875.
    if (a >= 1.0f) return;
    boltGlow(r, a * a * a * 0.7f);
}

void shotDrawSpriteGlow(ProjectileRecord* r) {
    if (r) sprite(r, GLOW_SPRITE, 300.0f, 0.0f, 0x7f3a7f3au, 100.0f, 2);
}

void shotDrawSpriteSpark(ProjectileRecord* r) {
    if (r) sprite(r, GLOW_SPRITE, 100.0f, 0.0f, 0x7f003a7fu, 0.0f, 2);
}

void shotDrawSpriteSpin(ProjectileRecord* r) {
    if (r) sprite(r, SPIN_SPRITE, 50.0f, r->age * 360.0f, 0x4f1a4f1au, 0.0f, 1);
}

void shotDrawRing(ProjectileRecord* r) {
    if (!r) return;
    const Vector3 f = unitOf(r->vel);
    const Vector3 v = r->up;
    // Start angles in degrees: two quads turn forwards 90 degrees apart, the third turns
    // backwards, and the fourth stands still in the plane of forward and up.
    const f32 base[4] = {360.0f * r->age, 360.0f * r->age + 90.0f, 90.0f - 360.0f * r->age, 0.0f};
    const i32 texture = guiGetSpriteTexture(RING_SPRITE);
    const i32 oldBlend = dlSetBlendMode(2);
    for (i32 q = 0; q < 4; ++q) {
        const Vector3 u = q < 3 ? r->side : f;
        f32 corner[4][3];
        // Corners 0 and 3 are opposite, as are 1 and 2, so the order runs across the square. Going
        // round it instead would twist the quad.
        const f32 offsets[4] = {0.0f, 90.0f, 270.0f, 180.0f};
        for (i32 k = 0; k < 4; ++k) {
            const f32 a = (base[q] + offsets[k]) * 0.017453292f;
            // 2.5 is the distance from centre to corner, so a quad with unit axes at right angles
            // has sides of about 3.54.
            const f32 c = 2.5f * std::cos(a), s = std::sin(a);
            corner[k][0] = r->pos.x + c * u.x + s * v.x;
            corner[k][1] = r->pos.y + c * u.y + s * v.y;
            corner[k][2] = r->pos.z + c * u.z + s * v.z;
        }
        dlDrawVavQuad3D(texture, corner[0], corner[1], corner[2], corner[3], RING_COLOUR, RING_COLOUR, RING_COLOUR,
                        RING_COLOUR, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    dlSetBlendMode(oldBlend);
}
