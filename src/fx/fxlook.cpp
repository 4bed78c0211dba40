// The fixed-look types: their update steps, the drawing of smoke puffs and of both
// fireballs, and the per-type handler table of the pool.
#include <cmath>

#include "camera/camera.h"
#include "core/gui.h"
#include "core/rand.h"
#include "core/time.h"
#include "fx/fxobjint.h"
#include "fx/screenfx.h"
#include "platform/win32_dl.h"
#include "platform/win32_flare.h"

namespace {

// Reinterprets the type's extra record without a check: the caller must know that T fits the
// object's type and that extra is not null.
template <class T> T* extraOf(FxObject* o) { return reinterpret_cast<T*>(o->extra.get()); }

constexpr f32 DEG = 0.017453292f;

f32 spriteScale() { return currentCamera ? currentCamera->effectScale : 1.0f; }
// One bit for each camera, 0 to 15; without a camera, bit 0 stands in.
u32 cameraBitNow() { return currentCamera ? 1u << (currentCamera->index & 15) : 1u; }

// Console colour (red low) with a new alpha to the drawing layer's A8R8G8B8.
u32 argbOf(u8 r, u8 g, u8 b, u32 alpha) {
    // Without the clamp an alpha of 256 would shift out of the word and leave the colour fully
    // transparent.
    return (alpha > 255 ? 255u : alpha) << 24 | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
}

// The puff curve of the fireball lights and looks: 1 up to half its life, then down to 0.
f32 lifeCurve(f32 f) {
    // The negated tests also give 0 for a value that is not a number. At exactly 0 the curve is 0,
    // then it jumps to 1; at 0.75 it is 0.5.
    if (!(f > 0.0f) || !(f < 1.0f)) return 0.0f;
    return f <= 0.5f ? 1.0f : (1.0f - f) * 2.0f;
}

}  // namespace

// ---- Update steps ---------------------------------------------------------------------------------

void fxObjUpdateType12(FxObject* o, f32 dt) {
    if (!o->extra || gameTicks <= 0) return;
    FxTracerRecord* r = extraOf<FxTracerRecord>(o);
    Vector3& v = r->glow.velocity;
    const f32 speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    f32 moved;
    Vector3 step;
    // An age no greater than the step just taken marks the object's first update.
    if (o->age <= dt) {
        // The first update jumps ahead along the velocity, so tracers of one burst do not line up.
        if (!(speed > 0.0f)) return;
        moved = randFxFloat() * 0.5f;
        step = {v.x / speed * moved, v.y / speed * moved, v.z / speed * moved};
    } else {
        const f32 k = static_cast<f32>(gameTicks);
        // Velocity is counted per tick, so the step scales with the ticks this frame covers.
        step = {v.x * k, v.y * k, v.z * k};
        moved = speed * k;
    }
    // The record's origin holds the path and the object's position is a copy of it; both must move
    // together, with the distance travelled kept in step.
    r->glow.origin = {r->glow.origin.x + step.x, r->glow.origin.y + step.y, r->glow.origin.z + step.z};
    o->position = r->glow.origin;
    r->distance += moved;
}

void fxObjUpdateType13(FxObject* o, f32) {
    if (!o->extra) return;
    const FxFlashRecord* r = extraOf<FxFlashRecord>(o);
    const f32 k = static_cast<f32>(gameTicks);
    o->position = {o->position.x + r->velocity.x * k, o->position.y + r->velocity.y * k,
                   o->position.z + r->velocity.z * k};
}

void fxObjUpdateType28(FxObject* o, f32) {
    if (!o->extra || gameTicks <= 0) return;
    FxSmokeLineRecord* r = extraOf<FxSmokeLineRecord>(o);
    const f32 k = static_cast<f32>(gameTicks);
    r->origin = {r->origin.x + r->direction.x * k, r->origin.y + r->direction.y * k, r->origin.z + r->direction.z * k};
    o->position = r->origin;
    // Clearing the lowest set bit leaves something only if another bit was set: 0110 becomes 0100,
    // while 0100 becomes 0.
    const bool manyViews = (o->viewMask & (o->viewMask - 1)) != 0;
    // On the first update an object seen by several views keeps the angles it has; otherwise all
    // angles are rolled anew at each update.
    if (o->age <= static_cast<f32>(gameTicks) / 60.0f && manyViews) return;
    for (f32& a : r->angle) a = randFxFloat() * 360.0f;
}

void fxObjUpdateType33(FxObject* o, f32) {
    if (!o->extra) return;
    FxBeamRecord* r = extraOf<FxBeamRecord>(o);
    const u32 second = r->arc.colourOther;
    const u32 alpha = second >> 24;
    // Slot and point counts come from the record and are cut to the array sizes before they are
    // used as loop limits.
    const i32 slots = static_cast<i32>(r->arc.slots < static_cast<u32>(FXDRAW_ARC_SLOTS) ? r->arc.slots : FXDRAW_ARC_SLOTS);
    const f32 ticks = static_cast<f32>(gameTicks);
    for (i32 k = 1; k < slots; ++k) {
        FxArcSlot& s = r->arc.slot[k];
        const FxStrandValues& v = r->strand[k];
        // A strand swings out over 0.7 of age after its delay (1.4285715 is 1 / 0.7), after which
        // t stays at 1. The square root makes it start fast and slow down.
        f32 t = (o->age - v.delay) * 1.4285715f;
        if (t > 1.0f) t = 1.0f;
        const f32 root = t > 0.0f ? std::sqrt(t) : 0.0f;
        const i32 n = static_cast<i32>(s.count < static_cast<u32>(FX_STRAND_POINTS) ? s.count : FX_STRAND_POINTS);
        // The push direction lies in the plane of the two axes, turned by the strand's own angle.
        const Vector3 across = {r->axisA.x * v.cosine + r->axisB.x * v.sine, r->axisA.y * v.cosine + r->axisB.y * v.sine,
                                r->axisA.z * v.cosine + r->axisB.z * v.sine};
        for (i32 i = 0; i < n; ++i) {
            // Runs from 1 at the first point to 0 at the last: five points give 1, 0.75, 0.5,
            // 0.25, 0. A single point is handled apart to avoid dividing by zero.
            const f32 along = n > 1 ? 1.0f - static_cast<f32>(i) / static_cast<f32>(n - 1) : 0.0f;
            f32 w = sineTableSin((root * v.waves - along * v.waveOffset) * 3.1415927f + 1.3f * t);
            // Only the positive half of the wave pushes, so points drift to one side and are never
            // pulled back.
            if (w < 0.0f) w = 0.0f;
            // The push is added to where the point already is, so it builds up from update to
            // update and has to be scaled by the ticks.
            w *= v.width * ticks * 0.04f;
            FxArcPoint& p = s.points[i];
            p.position = {p.position.x + across.x * w, p.position.y + across.y * w, p.position.z + across.z * w};
            // Fades the strand in at its start: the first point is invisible, the second has half
            // the alpha.
            p.alpha = i == 0 ? 0u : i == 1 ? alpha / 2 : alpha;
        }
    }
}

void fxObjUpdateType34(FxObject* o, f32 dt) {
    if (!o->extra || !(dt > 0.0f)) return;
    FxTimerRecord* r = extraOf<FxTimerRecord>(o);
    if (r->state != 2) return;
    r->countdown -= dt;
    r->value *= 0.98f;
    // Comes last because the record belongs to the object; neither may be touched after the
    // destroy.
    if (r->countdown < 0.0f) fxObjDestroy(o);
}

// ---- Drawing --------------------------------------------------------------------------------------

void fxObjDrawType2(FxObject* list) {
    const i32 texture = guiGetSpriteTexture(136);
    const f32 s = spriteScale();
    const u32 bit = cameraBitNow();
    for (FxObject* o = list; o; o = o->next) {
        if (!fxObjIsVisible(o, bit) || !o->extra) continue;
        const FxPuffRecord* r = extraOf<FxPuffRecord>(o);
        const i32 n = o->count < 0 ? 0 : o->count > FX_PUFFS_MAX ? FX_PUFFS_MAX : o->count;
        // The batch needs its quad count up front, so the puffs are counted first. The test in
        // this loop and in the drawing loop must stay the same, or the count no longer fits what
        // is drawn.
        i32 live = 0;
        for (i32 i = 0; i < n; ++i) {
            const f32 t = o->age - 0.1f * static_cast<f32>(i);
            if (t > 0.0f && t < 1.5f) ++live;
        }
        if (!live) continue;
        dlBeginParticles(live, texture);
        for (i32 i = 0; i < n; ++i) {
            const f32 t = o->age - 0.1f * static_cast<f32>(i);
            if (!(t > 0.0f && t < 1.5f)) continue;
            // Rises over the first 0.5, holds until 1.0 and falls to zero at 1.5. The peak alpha
            // is only 32 of 255; at t = 0.25 it is 16.
            const f32 fade = t < 0.5f ? 2.0f * t : t <= 1.0f ? 1.0f : (1.5f - t) * 2.0f;
            // One stored value sets both how fast the puff rises and how fast it turns; its sign
            // is dropped.
            const f32 a = std::fabs(r->turn[i]);
            const u32 alpha = static_cast<u32>(static_cast<i32>(fade * 32.0f));
            dlParticleQuad(r->origin.x, r->origin.y + a * t * 0.01f, r->origin.z, argbOf(0x2F, 0x2F, 0x2F, alpha),
                           (3.0f * t + 1.0f) * s * 0.2083333f, a * t * DEG);
        }
        dlEnd();
    }
}

void fxObjDrawType26(FxObject* o, FxObjInstance*) {
    if (!o->extra || !currentCamera || !currentCamera->viewProjection) return;
    const FxFireballRecord* r = extraOf<FxFireballRecord>(o);
    if (r->row >= static_cast<u32>(FX_BLAST_ROWS)) return;
    const FxBlastRow& row = fxBlastRows[r->row];
    // Blast colours keep red in the high byte.
    const u8 red = static_cast<u8>(r->colour >> 24), green = static_cast<u8>(r->colour >> 16),
             blue = static_cast<u8>(r->colour >> 8);
    const f32 alphaByte = static_cast<f32>(r->colour & 0xFF);
    for (i32 i = 0; i < FX_FIREBALL_SPRITES; ++i) {
        const f32 t = (o->age - r->delay[i]) / 0.6f;
        if (!(t > 0.0f && t < 1.0f)) continue;
        FxScreenPoint p;
        if (!fxProjectPoint(&r->position[i], 2.0f, &p) || !(p.clipZ > 0.0f)) continue;
        // Splits the life into nine steps and cross-fades between neighbouring sprite rows. At t =
        // 0.5, f is 4.5 and n is 4, so rows 218 and 219 are each drawn at half weight. In the
        // first step only row 215 fades in, in the last only row 222 fades out.
        const f32 f = 9.0f * t;
        const i32 n = static_cast<i32>(f);
        f32 fade = 1.2f - t < 1.0f ? 1.2f - t : 1.0f;
        // Fades the sprite out as it comes up to the camera, so that it does not vanish at once.
        if (p.clipZ < 1.0f) fade *= p.clipZ;
        const f32 half = r->size[i] * (1.0f + t) * spriteScale() / p.w;
        struct Layer { i32 row; f32 weight; };
        const Layer layers[2] = {{214 + n, n >= 1 && n <= 8 ? 1.0f - (f - static_cast<f32>(n)) : 0.0f},
                                 {215 + n, n >= 0 && n < 8 ? f - static_cast<f32>(n) : 0.0f}};
        for (const Layer& l : layers) {
            if (!(l.weight > 0.0f)) continue;
            const u32 alpha = static_cast<u32>(static_cast<i32>(l.weight * fade * alphaByte));
            fxDrawScreenQuad(guiGetSpriteTexture(l.row), &p, half, half, r->angle[i], argbOf(red, green, blue, alpha));
        }
        // Only the first sprite drives the glare, so one fireball adds it at most once per draw.
        if (i != 0 || !(row.flare > 0.0f)) continue;
        const u32 view = static_cast<u32>(currentCamera->index);
        // The object's address serves as the id, so the samples submitted here and the query below
        // refer to the same flare.
        const u32 id = static_cast<u32>(reinterpret_cast<uintptr_t>(o));
        if (flareBegin(view, id, 0)) {
            flareAddSample(p.x, p.y, p.depth, 100);
            const f32 d[4][2] = {{-80, -80}, {-80, 80}, {80, 80}, {80, -80}};
            for (const auto& k : d) flareAddSample(p.x + k[0], p.y + k[1], p.depth, 25);
            flareEnd();
        }
        if (flareQuery(view, id, 0) > 0) {
            // Depth beyond 0.9 weakens the glare: 0.95 leaves half and 1.0 nothing. Age weakens it
            // as well, with half left at t = 0.25.
            const f32 g = p.depth - 0.9f > 0.0f ? p.depth - 0.9f : 0.0f;
            const i32 glare = static_cast<i32>(row.flare * (1.0f - std::sqrt(t)) * (1.0f - 10.0f * g));
            // Added rather than set, so the glare of several fireballs in one view builds up.
            if (ScreenFx* fx = fxScreenGetCurrent()) fx->word[SCREENFX_GREY_COPY_ALPHA] += glare;
        }
    }
}

void fxObjDrawType27(FxObject* o, FxObjInstance*) {
    if (!o->extra) return;
    const FxCloudRecord* r = extraOf<FxCloudRecord>(o);
    const i32 n = o->count < 0 ? 0 : o->count > FX_CLOUD_PUFFS ? FX_CLOUD_PUFFS : o->count;
    // The first half of the puffs are fire, the rest smoke; an odd count gives the extra puff to
    // the smoke (9 makes 4 and 5).
    const i32 fire = n / 2;
    const f32 s = spriteScale();
    const u8 red = static_cast<u8>(r->colour >> 24), green = static_cast<u8>(r->colour >> 16),
             blue = static_cast<u8>(r->colour >> 8);
    const f32 alphaByte = static_cast<f32>(r->colour & 0xFF);
    struct Pass { i32 row, first, last; f32 span; };
    // Each pass has one texture and so its own batch. Fire is drawn first and lives 0.6 after its
    // delay, smoke twice as long.
    const Pass passes[2] = {{147, 0, fire, 0.6f}, {136, fire, n, 1.2f}};
    for (const Pass& pass : passes) {
        i32 live = 0;
        for (i32 i = pass.first; i < pass.last; ++i) {
            const f32 t = (o->age - r->delay[i]) / pass.span;
            if (t > 0.0f && t < 1.0f) ++live;
        }
        if (!live) continue;
        dlBeginParticles(live, guiGetSpriteTexture(pass.row));
        for (i32 i = pass.first; i < pass.last; ++i) {
            const f32 t = (o->age - r->delay[i]) / pass.span;
            if (!(t > 0.0f && t < 1.0f)) continue;
            const Vector3& p = r->position[i];
            const Vector3& d = r->drift[i];
            // Fire takes the blast's colour and alpha, smoke is a fixed grey; both fade evenly to
            // nothing.
            const u32 colour = pass.row == 147
                                   ? argbOf(red, green, blue, static_cast<u32>(static_cast<i32>((1.0f - t) * alphaByte)))
                                   : argbOf(0x7F, 0x7F, 0x7F, static_cast<u32>(static_cast<i32>((1.0f - t) * 127.0f)));
            // The drift is the whole way a puff travels in its life, as t runs from 0 to 1. Its
            // size grows from half to one and a half times puffSize, while its angle stays fixed.
            dlParticleQuad(p.x + t * d.x, p.y + t * d.y, p.z + t * d.z, colour,
                           (t + 0.5f) * r->puffSize[i] * s / 360.0f, r->turn[i] * r->delay[i]);
        }
        dlEnd();
    }
}

// ---- Handler table --------------------------------------------------------------------------------

namespace {
void drawType28(FxObject* list) { fxPlatDrawType28(list); }
}  // namespace

// Indexed by object type, so the order of the rows is the type number and a row put in or left out
// shifts all those after it. The columns are the update step, the drawing of one object and the
// drawing of a whole list. Empty rows hold null pointers, which must be tested before a call.
const FxTypeHandlers fxObjHandlers[FX_TYPE_COUNT] = {
    {nullptr, nullptr, fxPlatDrawType0},           // 0 sparks
    {nullptr, nullptr, fxPlatDrawType1},           // 1 coloured sparks
    {nullptr, nullptr, fxObjDrawType2},            // 2 smoke puffs
    {}, {}, {}, {}, {}, {}, {}, {}, {},            // 3..11: the particle families
    {fxObjUpdateType12, nullptr, fxPlatDrawType12},  // 12 tracer
    {fxObjUpdateType13, nullptr, fxPlatDrawType13},  // 13 bolt
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // 14..25
    {nullptr, fxObjDrawType26, nullptr},           // 26 flipbook fireball
    {nullptr, fxObjDrawType27, nullptr},           // 27 fireball cloud
    {fxObjUpdateType28, nullptr, drawType28},      // 28 spinning cluster
    {}, {}, {},                                    // 29..31
    {nullptr, nullptr, fxPlatDrawType32},          // 32
    {fxObjUpdateType33, nullptr, fxPlatDrawType33},  // 33 strand beam
    {fxObjUpdateType34, nullptr, nullptr},         // 34 timer
    {}, {}, {},                                    // 35..37
};

// Gives code outside this file the same curve; the fireball lights use it for their brightness.
f32 fxObjLifeCurve(f32 f) { return lifeCurve(f); }
