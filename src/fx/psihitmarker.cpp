// The power hit marker: set by the hit, aged by the power visuals' update, drawn as 64 rings
// of 32 points round the hit direction, each a strip to the ring before it, tilting away from
// the hit side, rippling outwards and fading over the marker's second of life.
#include "fx/psihitmarker.h"

#include "character/chrcentre.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "core/time.h"
#include "fx/psifx.h"
#include "fx/psistatus.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <cmath>

// Keeps a single marker that passes from hit to update to draw. fxPsiSetHitPoint fills it and
// restarts its timer, fxPsiHitMarkerUpdate ages it until it expires, and fxPsiHitMarkerDraw looks
// the character up again by handle and builds the shell round its present centre. The active bit
// and the count are set and cleared together, since the view's draw tests the count while the
// functions here test the bit.
PsiHitMarker fxPsiHitMarker;
i32 fxPsiHitMarkerCount;

namespace {
constexpr i32 SPRITE_ENV = 565;            // "q7envtest"
constexpr i32 RINGS = 64, RING_POINTS = 32;
constexpr f32 TILT = 0.019634955f;         // pi / 160 between rings
constexpr f32 RING_STEP = 0.20268339f;     // 2 pi / 31: the last point meets the first
constexpr f32 PI = 3.14159265f;
constexpr f32 JITTER = 0.05f;
constexpr u32 SHELL_RGB = 0x40607f;
constexpr f32 LIFE = 2.0f, AGE_RATE = 2.0f;
constexpr f32 SHORT_SQ = 1e-7f;
constexpr i32 DEPTH_TEST_NO_WRITE = 2, BLEND_ADD = 2;
constexpr i32 STRIP = 2, FORMAT_NORMAL = 18, COORDS_ENVIRONMENT = 1;

Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scaled(Vector3 a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
f32 lengthSq(Vector3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
// Unit length, or as it is when too short to divide by.
Vector3 unit(Vector3 a) {
    const f32 sq = lengthSq(a);
    return sq > SHORT_SQ ? scaled(a, 1.0f / std::sqrt(sq)) : a;
}
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

void vertex(const Vector3& v, const Vector3& n) {
    dlVertexPos3fv(&v.x);
    dlVertexNormal(&n.x);
}

// Handle, offset and timer keep their old values; only the active bit and the count say whether
// they mean anything.
void endMarker() {
    fxPsiHitMarker.active = 0;
    fxPsiHitMarkerCount = 0;
}

// The previous ring's points and normals.
Vector3 s_prev[RING_POINTS], s_prevNormal[RING_POINTS];

void drawRings(const Vector3& centre, f32 timer, i32 texture) {
    const Vector3 offset = fxPsiHitMarker.offset;
    const Vector3 d = unit(offset);
    // A horizontal axis at right angles to the hit direction; turning about it leans each ring's
    // start further from that direction.
    const Vector3 axis = unit({d.z, 0.0f, -d.x});
    Matrix4 tilt, ring;
    // Ring k starts k * 1.125 degrees off the hit direction, so the last one, k = 63, lies about
    // 71 degrees away and the shell stays open behind.
    mtxRotationAxis(&tilt, &axis, TILT);
    mtxRotationAxis(&ring, &d, RING_STEP);
    const f32 t = timer < 0.0f ? 0.0f : timer > LIFE ? LIFE : timer;
    Vector3 start = offset;
    for (i32 k = 0; k < RINGS; ++k) {
        const f32 r = static_cast<f32>(k) / RINGS;
        // Falls from 1 at the hit side to almost 0 at the last ring, which hides the open edge.
        const f32 a = 0.5f * (1.0f + sineTableCos(PI * r));
        // Four waves span the rings, and the timer term moves them outwards by two wavelengths
        // over the marker's life.
        const f32 jitter = JITTER * sineTableSin(8.0f * PI * r - 2.0f * PI * t);
        // Ring 32 at timer 1 has a = 0.5 and half its life left: 255 * 0.5 * 0.5 gives 63.
        const u32 alpha = static_cast<u32>(static_cast<i32>(255.0f * a * (1.0f - t / 2.0f))) & 0xFF;
        dlSetConstColour(alpha << 24 | SHELL_RGB);
        dlBegin(STRIP, FORMAT_NORMAL, COORDS_ENVIRONMENT, 2 * RING_POINTS, texture);
        Vector3 p = start;
        for (i32 i = 0; i < RING_POINTS; ++i) {
            const Vector3 v = add(add(centre, p), scaled(d, jitter));
            Vector3 n = d;
            // At this moment s_prev[i] is still the ring before, but s_prev[i - 1] already holds
            // this ring's last point. The two edges therefore span the surface at v.
            if (k > 0 && i > 0) n = unit(cross(unit(sub(s_prev[i], v)), unit(sub(s_prev[i - 1], v))));
            vertex(v, n);
            // The first ring has no ring before it, so its points are doubled into a strip without
            // area that only fills s_prev.
            if (k == 0) vertex(v, d);
            else vertex(s_prev[i], s_prevNormal[i]);
            // Must follow the vertex calls above, which still need the old point and normal.
            s_prev[i] = v;
            s_prevNormal[i] = n;
            mtxRotateVector(&ring, &p);
        }
        dlEnd();
        mtxRotateVector(&tilt, &start);
    }
}
}  // namespace

void fxPsiSetHitPoint(PropRecord* chrObject, const Vector3* position, const Vector3*) {
    // Only a character has a centre to measure the hit from.
    const ChrRecord* owner = chrRecordOf(chrObject);
    if (!owner || !position) return;
    Vector3 centre = {};
    f32 scale = 1.0f;
    chrGetCentreAndScale(owner, &centre, &scale);
    PsiHitMarker& m = fxPsiHitMarker;
    m.timer = 0.0f;
    m.active = 1;
    m.handle = chrObject->handle;
    Vector3 off = sub(*position, centre);
    if (lengthSq(off) > SHORT_SQ) off = unit(off);
    // The offset's length becomes the shell's radius, so it grows with the character's scale.
    m.offset = scaled(off, scale);
    fxPsiHitMarkerCount = 1;
}

void fxPsiHitPointHook(PropRecord*, const Vector3*, u32) {}

void fxPsiHitMarkerReset() { endMarker(); }

void fxPsiHitMarkerUpdate(f32 seconds) {
    if (!(fxPsiHitMarker.active & 1)) return;
    fxPsiHitMarker.timer += AGE_RATE * seconds;
    if (fxPsiHitMarker.timer > LIFE) endMarker();
}

void fxPsiHitMarkerDraw() {
    const i32 oldDepth = dlGetDepthMode(), oldBlend = dlGetBlendMode();
    dlSetDepthMode(DEPTH_TEST_NO_WRITE);
    dlSetBlendMode(BLEND_ADD);
    PsiHitMarker& m = fxPsiHitMarker;
    if (m.active & 1) {
        const PropRecord* o = m.handle ? propFindByHandle(m.handle) : nullptr;
        Vector3 centre;
        // A character that no longer exists ends the marker early; one whose centre cannot be had
        // only skips this draw.
        if (!o) {
            m.handle = 0;
            endMarker();
        } else if (chrGetCentreAndScale(chrRecordOf(o), &centre, nullptr)) {
            drawRings(centre, m.timer, guiGetSpriteTexture(SPRITE_ENV));
        }
    }
    dlSetDepthMode(oldDepth);
    dlSetBlendMode(oldBlend);
}
