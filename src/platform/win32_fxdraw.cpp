/*
 * Draws the effect objects, one function per kind of list, by turning each object's record into
 * streaks, particles, sprites, ribbons or triangles for the dl layer. The extra block is cast to
 * the record type of the function, so a list must hold only objects of the matching kind. Counts
 * are cut to the record's array size before use. Ribbons go through ribbonStation and are drawn as
 * two strips at right angles, so they keep some width when seen from the side. The current camera
 * must be set beforehand, as visibility and projection come from it.
 */
#include "platform/win32_fxdraw.h"

#include <cmath>
#include <cstring>

#include "core/gui.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/fxobj.h"
#include "platform/win32_dl.h"

namespace {

struct SparkColour {
    u8 r, g, b;
    // Sprite row of the particle texture. fxdrawSmokeLine reads it; fxdrawSparkParticles uses its
    // own fixed row.
    i32 row;
};
const SparkColour SPARK_COLOURS[3] = {{255, 48, 48, 149}, {48, 255, 48, 149}, {96, 128, 255, 149}};

struct FlashKind {
    // The width is the offset to each side of the centre line, so a ribbon is twice as wide at its
    // start. maxLength caps how far the beam grows.
    f32 width, maxLength;
    u8 r, g, b, a;
    i32 rings;
};
const FlashKind FLASH_KINDS[4] = {{0.2f, 3.0f, 31, 127, 31, 95, 1},
                                  {0.5f, 3.0f, 63, 95, 159, 143, 1},
                                  {0.2f, 3.0f, 63, 47, 255, 95, 1},
                                  {0.1f, 1.5f, 127, 79, 15, 95, 1}};

constexpr u32 GLOW_COLOUR = 0x7F7F7F7Fu;  // white, alpha 127
constexpr i32 GLOW_TEXTURE_ROW = 169;
constexpr f32 GLOW_STRETCH_ONE = 0.75f, GLOW_STRETCH_MANY = 1.2f, GLOW_SIZE = 30.0f;
constexpr f32 HALF_PI = 1.5707964f;

// Console order (A, B, G, R from the top byte) to A8R8G8B8 and back: red and blue change places.
u32 swapRB(u32 c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16); }

// Alphas are held to a byte instead of wrapping.
u32 clampAlpha(f32 a) {
    // Written as a negated test so that NaN also gives 0; converting NaN or a negative float to
    // u32 would be undefined.
    if (!(a > 0.0f)) return 0;
    return a >= 255.0f ? 255u : static_cast<u32>(a);
}
// The alpha must already be within 0 to 255, which clampAlpha ensures; higher bits would be
// shifted out.
u32 withAlpha(u32 argb, u32 alpha) { return (argb & 0x00FFFFFFu) | alpha << 24; }

// Bit of the current camera for the visibility masks: camera 3 gives 8. Without a camera, bit 0
// stands in.
u32 viewBits() {
    ViewCamera cam;
    return viewCurrentCamera(&cam) ? 1u << (cam.index & 15) : 1u;
}

// Subtracting one and masking clears the lowest set bit, so 8 leaves 0 and passes while 6 leaves 4
// and fails.
bool oneBit(u32 mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

const FxPreset* preset(const FxObject* o) {
    return o->preset >= 0 && o->preset < FX_PRESET_ROWS ? &fxPresets[o->preset] : nullptr;
}

i32 clampCount(i32 n, i32 max) { return n < 0 ? 0 : n > max ? max : n; }

// Callers check that extra is not null before using the result; the cast itself checks neither
// type nor size.
template <class T> const T* extra(const FxObject* o) { return reinterpret_cast<const T*>(o->extra.get()); }

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 scale(const Vector3& a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }

// Ballistic path: origin + v t, falling by 2.5 t^2.
Vector3 ballistic(const Vector3& origin, const Vector3& v, f32 t) {
    return {origin.x + v.x * t, origin.y + v.y * t - 2.5f * t * t, origin.z + v.z * t};
}

void vertex(const Vector3& p, u32 argb, f32 u, f32 v) {
    const f32 xyz[3] = {p.x, p.y, p.z};
    dlVertexPos3fv(xyz);
    dlVertexColour(argb);
    dlVertexUv(u, v);
}

// Both vertices of one ribbon station: p + cA + sB and p - cA - sB.
void ribbonStation(const Vector3& p, const Vector3& a, const Vector3& b, f32 c, f32 s, u32 argb) {
    // The offset is half the ribbon's width. Angle 0 puts it along A and a quarter turn puts it
    // along B, which is how the two passes of a ribbon come to cross.
    const Vector3 o = add(scale(a, c), scale(b, s));
    vertex(add(p, o), argb, 0.0f, 0.0f);
    vertex(add(p, scale(o, -1.0f)), argb, 0.0f, 1.0f);
}

void ribbonCosSin(f32 angle, f32* c, f32* s) {
    // Cosine is read from the sine table a fixed offset further on, and the mask wraps the index
    // back to the table's start.
    const i32 i = sineTableIndex(angle);
    *s = sineTable[i];
    *c = sineTable[(i + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK];
}

}  // namespace

// Byte offsets into a trail's extra block, which starts with the ring head as a float. With 10
// points and per-point sides: positions 4, times 124, sideA 164, sideB 284, span 404, colour 408,
// fade 412, ending at 416, which is 16 + 40 * 10. Whoever fills the block must use the same
// arguments.
FxTrailLayout fxdrawTrailLayout(i32 ringSize, bool perPointSides) {
    const u32 perPoint = perPointSides ? 40 : 16;
    // For a single pair of sides, 32 covers the head, both vectors and the span but not colour and
    // fade; drawTrail reads the colour only for per-point trails.
    const u32 fixed = perPointSides ? 16 : 32;
    const u32 bytes = perPointSides ? FXDRAW_TRAIL_EXTRA : FXDRAW_FIXED_TRAIL_EXTRA;
    u32 n = ringSize > 0 ? static_cast<u32>(ringSize) : 1;
    // A ring too large for the block is cut to the points that fit, so readers must use the
    // returned ring and not the preset's count.
    if (fixed + perPoint * n > bytes) n = (bytes - fixed) / perPoint;
    FxTrailLayout l = {};
    l.ring = n;
    l.positions = 4;
    l.times = l.positions + 12 * n;
    l.sideA = l.times + 4 * n;
    l.sideB = l.sideA + (perPointSides ? 12 * n : 12);
    l.span = l.sideB + (perPointSides ? 12 * n : 12);
    l.colour = l.span + 4;
    l.fade = l.colour + 4;
    return l;
}

void fxdrawSparks(FxObject* list) {
    const i32 texture = guiGetSpriteTexture(146);
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        const FxSparkRecord* r = extra<FxSparkRecord>(o);
        // Fades over 0.4 of age: 127 at age 0, 63 at 0.2 and 0 at 0.4. Beyond that the value is
        // negative and clampAlpha holds it at 0.
        const u32 colour = withAlpha(0x007F7F7Fu, clampAlpha(static_cast<f32>(static_cast<i32>((0.4f - o->age) * 2.5f * 127.0f))));
        const i32 n = clampCount(o->count, FXDRAW_SPARKS_MAX);
        dlBeginStreaks(n, texture, 1.0f / 120.0f);
        for (i32 i = 0; i < n; ++i) {
            const Vector3 h = ballistic(r->origin, r->velocity[i], o->age);
            // The tail is the same path 0.03 earlier. For a younger spark that time is negative
            // and the tail lies behind the origin.
            const Vector3 t = ballistic(r->origin, r->velocity[i], o->age - 0.03f);
            dlStreakQuad(h.x, h.y, h.z, t.x, t.y, t.z, colour);
        }
        dlEnd();
    }
}

void fxdrawSparkParticles(FxObject* list) {
    const i32 texture = guiGetSpriteTexture(149);
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        const FxSparkParticleRecord* r = extra<FxSparkParticleRecord>(o);
        const SparkColour& k = SPARK_COLOURS[r->kind < 3 ? r->kind : 0];
        const u32 alpha = clampAlpha(static_cast<f32>(static_cast<i32>((0.4f - o->age) * 2.5f * 127.0f)));
        // Packed in console order first, then exchanged: at age 0 the first row gives 0x7F3030FF,
        // which becomes 0x7FFF3030.
        const u32 colour = swapRB(alpha << 24 | static_cast<u32>(k.b) << 16 | static_cast<u32>(k.g) << 8 | k.r);
        const i32 n = clampCount(o->count, FXDRAW_PARTICLES_MAX);
        dlBeginParticles(n, texture);
        for (i32 i = 0; i < n; ++i) {
            const Vector3 p = ballistic(r->origin, r->velocity[i], o->age);
            dlParticleQuad(p.x, p.y, p.z, colour, 0.3888889f, 0.0f);
        }
        dlEnd();
    }
}

namespace {

// Trails of both kinds: per-point side vectors (types 29, 30) or one pair for the whole
// trail (types 14, 15).
void drawTrail(FxObject* o, bool perPoint) {
    const FxPreset* p = preset(o);
    if (!p || !o->extra) return;
    const u8* x = o->extra.get();
    const FxTrailLayout l = fxdrawTrailLayout(p->count, perPoint);
    // Copied out byte by byte because the block is raw bytes; this avoids any demand on alignment
    // or type.
    auto f32At = [&](u32 at) { f32 v; std::memcpy(&v, x + at, 4); return v; };
    auto vecAt = [&](u32 at) { Vector3 v; std::memcpy(&v, x + at, 12); return v; };
    const i32 texture = guiGetSpriteTexture(p->texture);
    f32 fade = 1.0f;
    // Falls linearly from 1 at fadeOut to 0 at lifetime: with 1 and 3, age 2 gives 0.5. The last
    // condition keeps the divisor above zero.
    if (p->lifetime > 0.0f && o->age > p->fadeOut && p->lifetime > p->fadeOut)
        fade = 1.0f - (o->age - p->fadeOut) / (p->lifetime - p->fadeOut);
    const u32 n = l.ring;
    i32 head = static_cast<i32>(f32At(0));
    if (head < 0 || static_cast<u32>(head) >= n) head = 0;
    const Vector3 newest = vecAt(l.positions + 12 * static_cast<u32>(head));
    // When the object has moved since the newest recorded point, its live position becomes an
    // extra first point, so the ribbon reaches the object between recordings.
    const bool extraPoint = std::memcmp(&newest, &o->position, sizeof newest) != 0;
    const i32 ringPoints = clampCount(o->count, static_cast<i32>(n));
    const i32 points = ringPoints + (extraPoint ? 1 : 0);
    if (points < 2) return;
    u32 word = p->colour;
    if (perPoint) {
        u32 c;
        // A nonzero colour in the block overrides the preset's; zero means none was given.
        std::memcpy(&c, x + l.colour, 4);
        if (c) word = c;
    }
    const u32 argb = swapRB(word);
    const f32 alphaBase = static_cast<f32>(word >> 24);
    const f32 span = f32At(l.span);
    Vector3 firstA = vecAt(l.sideA), firstB = vecAt(l.sideB);
    // The live point has no recorded sides, so they are built from the direction to the newest
    // point: A is horizontal and at right angles to it, B is their cross product. Direction (1, 0,
    // 0) gives A (0, 0, 1) and B (0, -1, 0), which the absolute values turn into (0, 1, 0).
    if (extraPoint && perPoint) {
        Vector3 d = {newest.x - o->position.x, newest.y - o->position.y, newest.z - o->position.z};
        const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0.0f) d = scale(d, 1.0f / len);
        firstA = {-d.z, 0.0f, d.x};
        firstB = {d.y * firstA.z - d.z * firstA.y, d.z * firstA.x - d.x * firstA.z, d.x * firstA.y - d.y * firstA.x};
        for (f32* c : {&firstA.x, &firstA.y, &firstA.z, &firstB.x, &firstB.y, &firstB.z}) *c = std::fabs(*c);
    }
    for (i32 pass = 0; pass < 2; ++pass) {
        f32 c, s;
        ribbonCosSin(pass ? HALF_PI : 0.0f, &c, &s);
        c *= p->width;
        s *= p->width;
        dlBegin(2, 146, 0, 2 * points, texture);
        Vector3 lastA = firstA, lastB = firstB;
        for (i32 j = 0; j < points; ++j) {
            const bool isExtra = extraPoint && j == 0;
            // Steps back from the newest point. Adding twice the ring size keeps the left side of
            // the remainder positive: ring 8, head 1, step 3 gives 14 % 8 = 6.
            const u32 ringIndex = static_cast<u32>((head - (j - (extraPoint ? 1 : 0)) + static_cast<i32>(n) * 2) % static_cast<i32>(n));
            const u32 idx = isExtra ? static_cast<u32>(head) : ringIndex;
            const Vector3 pos = isExtra ? o->position : vecAt(l.positions + 12 * idx);
            const f32 recorded = f32At(l.times + 4 * idx);
            Vector3 a = firstA, b = firstB;
            if (perPoint && !isExtra) {
                a = vecAt(l.sideA + 12 * idx);
                b = vecAt(l.sideB + 12 * idx);
            }
            // The tail point takes the sides of the point before it, so the ribbon does not twist
            // in its last piece.
            if (j == points - 1 && j > 0) {
                a = lastA;
                b = lastB;
            }
            // The oldest point is transparent and the one before it has 0.3 of its alpha, which
            // softens the tail. A trail of two points therefore starts at 0.3.
            const f32 w = j == points - 1 ? 0.0f : j == points - 2 ? 0.3f : 1.0f;
            const f32 alpha = w * (1.0f - (o->age - recorded) * span / static_cast<f32>(n)) * alphaBase * fade;
            ribbonStation(pos, a, b, c, s, withAlpha(argb, clampAlpha(alpha)));
            lastA = a;
            lastB = b;
        }
        dlEnd();
    }
}

}  // namespace

void fxdrawTrailPoints(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) drawTrail(o, true);
}

void fxdrawTrail(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) drawTrail(o, false);
}

void fxdrawPolyline(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        const FxPolylineRecord* r = extra<FxPolylineRecord>(o);
        const i32 n = clampCount(o->count, FXDRAW_POLYLINE_MAX);
        // Neighbouring chunks share one point so that no gap opens between them. With a chunk of
        // 32, 70 points would be drawn as 0 to 31, 31 to 62 and 62 to 69. The loop condition
        // prevents a chunk of one point.
        for (i32 first = 0; first + 1 < n; first += FXDRAW_POLYLINE_CHUNK - 1) {
            const i32 chunk = n - first < FXDRAW_POLYLINE_CHUNK ? n - first : FXDRAW_POLYLINE_CHUNK;
            for (i32 pass = 0; pass < 2; ++pass) {
                f32 c, s;
                ribbonCosSin(pass ? HALF_PI : 0.0f, &c, &s);
                dlBegin(2, 146, 0, 2 * chunk, r->texture);
                for (i32 k = first; k < first + chunk; ++k)
                    ribbonStation(r->position[k], r->sideA[k], r->sideB[k], c * r->width[k], s * r->width[k],
                                  swapRB(r->colour[k]));
                dlEnd();
            }
        }
    }
}

void fxdrawArcs(FxObject* list) {
    const i32 texture = guiGetSpriteTexture(163);
    dlSetDepthMode(2);
    dlSetBlendMode(2);
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        const FxArcRecord* r = extra<FxArcRecord>(o);
        const u32 slots = r->slots < static_cast<u32>(FXDRAW_ARC_SLOTS) ? r->slots : FXDRAW_ARC_SLOTS;
        // Starts at 1, so slot 0 is not drawn; the count is held to the array size just above.
        for (u32 si = 1; si < slots; ++si) {
            const FxArcSlot& slot = r->slot[si];
            const i32 n = clampCount(static_cast<i32>(slot.count), FXDRAW_ARC_POINTS);
            if (n < 2) continue;
            // The factor is 1 / 0.7, so a slot fades out over 0.7 of age after its start: at 0.35
            // a point alpha of 200 becomes 100. The clamp keeps a slot whose start lies ahead at
            // full alpha.
            f32 f = (o->age - slot.start) * 1.4285715f;
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            for (i32 pass = 0; pass < 2; ++pass) {
                f32 c, s;
                ribbonCosSin(pass ? HALF_PI : 0.0f, &c, &s);
                dlBegin(2, 146, 0, 2 * n, texture);
                for (i32 k = 0; k < n; ++k) {
                    const u32 argb = swapRB(k == 0 ? r->colourFirst : r->colourOther);
                    const u32 alpha = clampAlpha(static_cast<f32>(slot.points[k].alpha) * (1.0f - f));
                    ribbonStation(slot.points[k].position, r->sideA, r->sideB, c * 0.2f, s * 0.2f, withAlpha(argb, alpha));
                }
                dlEnd();
            }
        }
    }
}

void fxdrawFlash(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        const FxFlashRecord* r = extra<FxFlashRecord>(o);
        const FlashKind& k = FLASH_KINDS[r->kind < 4 ? r->kind : 0];
        const f32 speed = std::sqrt(r->velocity.x * r->velocity.x + r->velocity.y * r->velocity.y + r->velocity.z * r->velocity.z);
        // The beam grows with age up to the kind's limit: for kind 0, speed 2 gives 2.4 at age
        // 0.02, while 3.6 at age 0.03 is cut to 3.
        f32 length = speed * o->age * 60.0f;
        if (length > k.maxLength) length = k.maxLength;
        dlSetDepthMode(2);
        dlSetBlendMode(2);
        // FLASH_KINDS is packed directly as A8R8G8B8, so no swapRB may follow here.
        const u32 rgb = static_cast<u32>(k.r) << 16 | static_cast<u32>(k.g) << 8 | k.b;
        fxDrawWorldSprite(guiGetSpriteTexture(151), &o->position, 450.0f, 450.0f, 0.0f,
                          rgb | clampAlpha(0.5f * k.a) << 24, 0.0f);
        // A new angle is drawn on every call, so the sprite flickers, and each visible flash
        // advances the random generator once per view drawn.
        const f32 spin = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f) * 360.0f;  // degrees
        fxDrawWorldSprite(guiGetSpriteTexture(149), &o->position, 250.0f, 250.0f, spin,
                          rgb | clampAlpha(1.5f * k.a) << 24, 0.0f);
        // At age 0 or without speed only the two sprites appear.
        if (!(length > 0.0f)) continue;
        const i32 texture = guiGetSpriteTexture(163);
        static const f32 STATIONS[4] = {0.0f, 0.3f, 0.7f, 1.0f};
        for (i32 ring = 0; ring < k.rings; ++ring)
            for (i32 pass = 0; pass < 2; ++pass) {
                f32 c, s;
                ribbonCosSin((o->age * 360.0f + (pass ? 90.0f : 0.0f)) * 0.017453292f, &c, &s);
                dlBegin(2, 146, 0, 8, texture);
                for (i32 st = 0; st < 4; ++st) {
                    // The beam runs backwards from the object against its direction, narrowing to
                    // a quarter of its width: 0.2, 0.15, 0.1 and 0.05 for kind 0. Alpha is zero at
                    // both ends.
                    const Vector3 p = add(o->position, scale(r->direction, -STATIONS[st] * length));
                    const f32 w = k.width * (1.0f - 0.25f * static_cast<f32>(st));
                    const u32 alpha = st == 0 || st == 3 ? 0u : k.a;
                    ribbonStation(p, r->sideA, r->sideB, c * w, s * w, rgb | alpha << 24);
                }
                dlEnd();
            }
    }
}

void fxdrawGlowStreak(FxObject* list) {
    ViewCamera cam;
    if (!viewCurrentCamera(&cam) || !cam.viewProjection) return;
    const Matrix4* vp = cam.viewProjection;
    const Viewport* view = g_viewCurrent;
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        // An object not yet aged is drawn only if its mask names a single view.
        if (!(o->age > 0.0f) && !oneBit(o->viewMask)) continue;
        const FxGlowRecord* r = extra<FxGlowRecord>(o);
        const f32 stretch = oneBit(o->viewMask) ? GLOW_STRETCH_ONE : GLOW_STRETCH_MANY;
        const Vector3 ends[2] = {r->origin, add(r->origin, scale(r->velocity, stretch))};
        f32 clip[2][4];
        bool inside = true;
        for (i32 e = 0; e < 2; ++e) {
            mtxTransformPoint4(vp, &ends[e], clip[e]);
            const f32 w = clip[e][3];
            // Allows twice the view's extent sideways but only the plain range in depth. If either
            // end fails, the whole streak is dropped, since nothing is clipped here. A negative w
            // fails for any x, which rejects ends behind the camera.
            if (clip[e][0] < -2 * w || clip[e][0] > 2 * w || clip[e][1] < -2 * w || clip[e][1] > 2 * w ||
                clip[e][2] < -w || clip[e][2] > w)
                inside = false;
        }
        if (!inside) continue;
        f32 sx[2], sy[2], sz[2], size[2];
        for (i32 e = 0; e < 2; ++e) {
            // Screen size shrinks with depth: at effectScale 1 and clip z 25 it is 30 / 30 = 1.
            // The added 5 limits the growth close to the camera.
            size[e] = GLOW_SIZE * cam.effectScale / (clip[e][2] + 5.0f);
            const f32 w = clip[e][3];
            sx[e] = static_cast<f32>(view->centreX) + static_cast<f32>(view->halfWidth) * clip[e][0] / w;
            sy[e] = static_cast<f32>(view->centreY) - static_cast<f32>(view->halfHeight) * clip[e][1] / w;
            sz[e] = g_state.depthScale * clip[e][2] / w + g_state.depthOffset;
        }
        f32 ux = sx[1] - sx[0], uy = sy[1] - sy[0];
        const f32 len = std::sqrt(ux * ux + uy * uy);
        if (len > 0.0f) {
            ux /= len;
            uy /= len;
        }
        // The normal is the streak's screen direction turned by a quarter. The corners reach one
        // size beyond each end and to each side; ends that fall on one pixel position leave both
        // vectors zero and the quad without area.
        const f32 nx = uy, ny = -ux;
        struct Corner { f32 x, y, z, u, v; };
        const Corner a = {sx[0] - size[0] * ux + size[0] * nx, sy[0] - size[0] * uy + size[0] * ny, sz[0], 0, 0};
        const Corner b = {sx[0] - size[0] * ux - size[0] * nx, sy[0] - size[0] * uy - size[0] * ny, sz[0], 1, 0};
        const Corner c = {sx[1] + size[1] * ux - size[1] * nx, sy[1] + size[1] * uy - size[1] * ny, sz[1], 1, 1};
        const Corner d = {sx[1] + size[1] * ux + size[1] * nx, sy[1] + size[1] * uy + size[1] * ny, sz[1], 0, 1};
        dlSetTexture(guiGetSpriteTexture(GLOW_TEXTURE_ROW));
        dlBegin(5, 146, 2, 4, DL_TEX_KEEP);
        for (const Corner* q : {&a, &b, &c, &b, &c, &d}) {
            dlVertexScreen(q->x, q->y, q->z);
            dlVertexColour(swapRB(GLOW_COLOUR));
            dlVertexUv(q->u, q->v);
        }
        dlEnd();
    }
}

namespace {

// Loads the camera's view matrix, so segment and shard coordinates are taken as world space.
// Without a camera the previous matrix stays.
void streakModelView() {
    ViewCamera cam;
    if (viewCurrentCamera(&cam) && cam.view) dlSetModelView(cam.view);
}

}  // namespace

void fxdrawSegments(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) {
        const FxPreset* p = preset(o);
        if (!p || !o->extra) continue;
        const FxSegmentRecord* r = extra<FxSegmentRecord>(o);
        // Scales the preset's alpha by the life left: lifetime 2, age 0.5 and alpha 200 give 150.
        // A lifetime of zero or less means no fading and also avoids the division.
        const f32 a = p->lifetime > 0.0f ? static_cast<f32>(static_cast<i32>((p->lifetime - o->age) / p->lifetime *
                                                                              static_cast<f32>(p->colour >> 24)))
                                         : static_cast<f32>(p->colour >> 24);
        const u32 colour = withAlpha(p->colour, clampAlpha(a));
        streakModelView();
        const i32 n = clampCount(o->count, FXDRAW_SEGMENTS_MAX);
        dlBeginStreaks(n, guiGetSpriteTexture(p->texture), p->width);
        for (i32 i = 0; i < n; ++i) {
            const FxSegment& s = r->segment[i];
            dlStreakQuad(s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, colour);
        }
        dlEnd();
    }
}

void fxdrawTimedSegments(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) {
        const FxPreset* p = preset(o);
        if (!p || !o->extra || !(p->lifetime > 0.0f)) continue;
        const FxTimedSegmentRecord* r = extra<FxTimedSegmentRecord>(o);
        streakModelView();
        const i32 n = clampCount(o->count, FXDRAW_TIMED_SEGMENTS_MAX);
        dlBeginStreaks(n, guiGetSpriteTexture(p->texture), p->width);
        for (i32 i = 0; i < n; ++i) {
            // Each segment ages from its own start, so those not yet begun or already over are
            // skipped; the batch is opened for the full count and may receive fewer.
            const f32 age = o->age - r->start[i];
            if (age < 0.0f || age >= p->lifetime) continue;
            const f32 a = static_cast<f32>(static_cast<i32>((p->lifetime - age) / p->lifetime * static_cast<f32>(p->colour >> 24)));
            const FxSegment& s = r->segment[i];
            dlStreakQuad(s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, withAlpha(p->colour, clampAlpha(a)));
        }
        dlEnd();
    }
}

void fxdrawSmokeLine(FxObject* list) {
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjVisibleInView(o, viewBits()) || !o->extra) continue;
        if (!(o->age > 0.0f) && !oneBit(o->viewMask)) continue;
        const FxSmokeLineRecord* r = extra<FxSmokeLineRecord>(o);
        const SparkColour& k = SPARK_COLOURS[r->kind < 3 ? r->kind : 0];
        // Opaque and without the red-blue exchange: the row's red reads as blue.
        const u32 colour = 0xFF000000u | static_cast<u32>(k.b) << 16 | static_cast<u32>(k.g) << 8 | k.r;
        const i32 n = clampCount(o->count, FXDRAW_SMOKE_MAX);
        dlBeginParticles(n, guiGetSpriteTexture(k.row));
        for (i32 i = 0; i < n; ++i) {
            // Puffs sit 0.05 apart and grow by 1/360 each: puff 10 lies 0.5 along the line with 60
            // / 360. The recorded angles are in degrees.
            const Vector3 p = add(r->origin, scale(r->direction, 0.05f * static_cast<f32>(i)));
            dlParticleQuad(p.x, p.y, p.z, colour, static_cast<f32>(i + 50) / 360.0f, r->angle[i] * 0.017453292f);
        }
        dlEnd();
    }
}

void fxdrawShards(FxObject* list) {
    streakModelView();
    for (FxObject* o = list; o; o = o->next) {
        if (!o->extra) continue;
        const FxShardRecord* r = extra<FxShardRecord>(o);
        const i32 n = clampCount(o->count, FXDRAW_SHARDS_MAX);
        const u32 argb = swapRB(r->colour);
        const f32 alphaBase = static_cast<f32>(r->colour >> 24);
        dlBegin(3, 146, 0, 3 * n, r->texture);
        for (i32 i = 0; i < n; ++i) {
            const FxShardPiece& piece = r->piece[i];
            // Life left, counted from the piece's own start; a piece that has not started yields
            // more than 1 and stays at full alpha.
            f32 f = o->lifetime > 0.0f ? 1.0f - (o->age - piece.start) / o->lifetime : 1.0f;
            if (f < 0.0f) f = 0.0f;
            // Holds full alpha until 0.3 of the life is left, then falls to zero: alpha 200 at
            // 0.15 gives 99 after truncation.
            const f32 alpha = f < 0.3f ? static_cast<f32>(static_cast<i32>(alphaBase * f * 3.3333f)) : alphaBase;
            // Works on a copy, because the record's matrices are shared between pieces and the
            // translation written below belongs to this piece alone.
            Matrix4 m = r->matrices[piece.matrix < static_cast<u32>(FXDRAW_SHARD_MATRICES) ? piece.matrix : 0];
            m.m[12] = o->position.x + piece.offset.x;
            m.m[13] = o->position.y + piece.offset.y;
            m.m[14] = o->position.z + piece.offset.z;
            const f32 w = piece.size[0] * 0.5f, h = piece.size[1] * 0.5f;
            const Vector3 corners[3] = {{-w, -h, 0}, {-w, h, 0}, {w, -h, 0}};
            const f32 uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
            for (i32 k = 0; k < 3; ++k) {
                f32 out[4];
                mtxTransformPoint4(&m, &corners[k], out);
                vertex({out[0], out[1], out[2]}, withAlpha(argb, clampAlpha(alpha)), uv[k][0], uv[k][1]);
            }
        }
        dlEnd();
    }
}

void fxdrawNothing(FxObject*) {}
void fxdrawNothing2(FxObject*) {}

f32 fxdrawViewDepth(const Vector3* p) {
    ViewCamera cam;
    if (!viewCurrentCamera(&cam) || !cam.viewProjection) return 1.0f;
    const f32* m = cam.viewProjection->m;
    const f32 w = p->x * m[3] + p->y * m[7] + p->z * m[11] + m[15];
    // Points at or behind the camera plane give 1, as does a missing camera, so the result is
    // positive and can be used as a divisor.
    return w > 0.0f ? w : 1.0f;
}

// Takes corners already in screen coordinates and draws them with the texture set before the call.
// They come row by row, not around the edge: p1 and p2 form the diagonal shared by both triangles.
void dlDrawProjectedQuad(i32, i32, u32 colour, const f32* p0, const f32* p1, const f32* p2, const f32* p3) {
    const u32 argb = swapRB(colour);
    struct Corner { const f32* p; f32 u, v; };
    const Corner c0 = {p0, 0, 0}, c1 = {p1, 1, 0}, c2 = {p2, 0, 1}, c3 = {p3, 1, 1};
    dlBegin(3, 146, 2, 6, DL_TEX_KEEP);
    for (const Corner* c : {&c0, &c1, &c2, &c2, &c1, &c3}) {
        dlVertexScreen(c->p[0], c->p[1], g_state.depthScale * c->p[2] + g_state.depthOffset);
        dlVertexColour(argb);
        dlVertexUv(c->u, c->v);
    }
    dlEnd();
}

void dlDrawBeam(const Vector3* origin, const Vector3* direction, const Vector3* sideA, const Vector3* sideB, f32 length,
                f32 width, f32 angle, u32 colour, const f32 fractions[4]) {
    const u32 argb = swapRB(colour);
    // One batch holds both ribbons: 2 passes of 4 stations with 2 vertices each make 16. Alpha is
    // zero where the first ribbon ends and the second begins.
    dlBegin(2, 146, 0, 16, guiGetSpriteTexture(163));
    for (i32 pass = 0; pass < 2; ++pass) {
        f32 c, s;
        // An angle of exactly zero skips the sine table, so the two ribbons lie precisely along
        // sideA and sideB.
        if (angle == 0.0f) {
            c = pass ? 0.0f : width;
            s = pass ? width : 0.0f;
        } else {
            ribbonCosSin(angle + (pass ? HALF_PI : 0.0f), &c, &s);
            c *= width;
            s *= width;
        }
        for (i32 k = 0; k < 4; ++k) {
            const Vector3 p = add(*origin, scale(*direction, fractions[k] * length));
            const u32 alpha = k == 0 || k == 3 ? 0u : argb >> 24;
            ribbonStation(p, *sideA, *sideB, c, s, withAlpha(argb, alpha));
        }
    }
    dlEnd();
}
