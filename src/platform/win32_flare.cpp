/*
 * Records light sources with their depth samples in a ring of slots, works out how much of each
 * source the drawn frame left visible, and draws a list of glow sprites. A source goes through
 * flareBegin, flareAddSample and flareEnd in that order, into the slot s_slot names. flareFrameEnd
 * asks the device for a copy of the frame's depth; a later flareFrameBegin tests the matching slot
 * with it, and flareQuery answers from the slot tested last. Sprites take a separate path:
 * flareAddSprite queues them, flareDraw draws those of the current view, and the next
 * flareFrameBegin empties the list.
 */
#include "platform/win32_flare.h"

#include <cstring>

#include "core/gamesetup.h"
#include "core/gui.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/time.h"
#include "core/view.h"
#include "host/gfx.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"

namespace {

// The UI sprite row of each sprite slot.
const i32 FLARE_SPRITE_ROWS[FLARE_SPRITE_SLOTS] = {150, 151, 152, 153, 154, 168, 149, 0};

// -1 marks a slot with no texture yet; flareResetAfter fills such slots from the UI sprites.
i32 s_spriteTextures[FLARE_SPRITE_SLOTS];
i32 s_preloadSlots[2] = {-1, -1};
FlareRingSlot s_ring[FLARE_RING];
i32 s_slot;
// Also the index of the next sample within the source, so it must be back at 0 before another
// source starts.
u32 s_building;          // samples of the source being built
// The slot flareQuery reads its sources from, and the slot it takes their count from;
// flareProduceSlot sets both together.
i32 s_resultSlot, s_resultCountSlot;
i32 s_resultStamp = -1;
FlareSprite s_sprites[FLARE_SPRITES];
i32 s_spriteCount;
FlareDepthFn s_depthFn;
void* s_depthUser;
bool s_deviceDepth;      // the last frame asked the device for a copy of its depth

// A copy of a drawn frame's depth that the device handed back, as a depth source.
struct DeviceDepth {
    const f32* rows;
    u32 width, height;
};

// Truncates the point to a pixel and reads the row-by-row copy. A point outside the copy gives -1,
// which flareProduceSlot takes as depth unknown and so as visible.
f32 deviceDepthAt(f32 x, f32 y, void* user) {
    const DeviceDepth* d = static_cast<const DeviceDepth*>(user);
    const i32 px = static_cast<i32>(x), py = static_cast<i32>(y);
    if (px < 0 || py < 0 || static_cast<u32>(px) >= d->width || static_cast<u32>(py) >= d->height) return -1.0f;
    return d->rows[static_cast<size_t>(py) * d->width + static_cast<u32>(px)];
}

// Three bits number the eight ring slots. The stamp above them loses its top three bits, so a
// comparison must drop those bits from the slot's stamp as well.
constexpr u32 FLARE_TAG_SLOT_BITS = 3;  // a depth copy's tag: the ring slot and its stamp

void flareProduceSlot(i32 slot, FlareDepthFn fn, void* user);

// The level keeps no ring areas (the boot sequence), or they are not made yet.
bool flareRingReady() { return s_ring[s_slot].sources && s_ring[s_slot].samples; }

// Callers cast signed slots to unsigned, so -1 becomes a huge number and this one comparison
// rejects it too.
bool flareSlotValid(u32 slot) { return slot < static_cast<u32>(FLARE_SPRITE_SLOTS); }

}  // namespace

void flarePreload() {
    for (i32& t : s_spriteTextures) t = -1;
}

void flarePreloadTextures(i32 slotA, i32 slotB) {
    s_preloadSlots[0] = slotA;
    s_preloadSlots[1] = slotB;
    if (g_gameSetupCurrent.level == LEVEL_BOOT) return;
    for (i32 slot : s_preloadSlots) {
        // The slots come from the level file: anything outside the table is skipped.
        if (slot < 0 || !flareSlotValid(static_cast<u32>(slot))) continue;
        preloadAddTextureId(FLARE_SPRITE_ROWS[slot], &s_spriteTextures[slot], &s_spriteTextures[slot]);
    }
}

void flareResetAfter() {
    for (i32 i = 0; i < FLARE_SPRITE_SLOTS; ++i)
        if (s_spriteTextures[i] == -1) s_spriteTextures[i] = guiGetSpriteTexture(FLARE_SPRITE_ROWS[i]);
}

// Takes new sample areas from level memory for each ring slot, or leaves them null in the boot
// level, where the recording calls then do nothing. The areas are zeroed before flareLevelRestart
// resets the counters.
void flareLevelReset() {
    if (g_gameSetupCurrent.level != LEVEL_BOOT) {
        for (FlareRingSlot& r : s_ring) {
            r.sources = static_cast<FlareSource*>(memAlloc(sizeof(FlareSource) * FLARE_SOURCES, MEM_LEVEL));
            r.samples = static_cast<FlareSample*>(memAlloc(sizeof(FlareSample) * FLARE_SOURCES * FLARE_SAMPLES, MEM_LEVEL));
            std::memset(r.sources.get(), 0, sizeof(FlareSource) * FLARE_SOURCES);
            std::memset(r.samples.get(), 0, sizeof(FlareSample) * FLARE_SOURCES * FLARE_SAMPLES);
        }
    } else {
        for (FlareRingSlot& r : s_ring) {
            r.sources = nullptr;
            r.samples = nullptr;
        }
    }
    flareLevelRestart();
}

// Empties the ring but keeps its sample areas, so it also serves a restart that allocates nothing.
// The stamp 0xFFFFFFFF marks a slot that no tick has begun.
void flareLevelRestart() {
    for (FlareRingSlot& r : s_ring) {
        r.count = 0;
        r.stamp = 0xFFFFFFFFu;
        r.spare = 0;
    }
    s_building = 0;
    s_deviceDepth = false;  // no copy of an earlier level's frame is waited for
    s_slot = 0;
    s_resultSlot = s_resultCountSlot = 0;
    s_resultStamp = -1;
    s_spriteCount = 0;
}

void flareLevelEnd() {
    // A restart goes on using the same areas. Otherwise the pointers are only dropped, not freed
    // one by one, because the memory belongs to the level.
    if (g_gameRestart) return;
    for (FlareRingSlot& r : s_ring) {
        r.sources = nullptr;
        r.samples = nullptr;
        r.count = 0;
    }
}

void flareFrameBegin() {
    // With a depth function, or with no device copy requested, the slot just filled is tested at
    // once. This must come before the ring moves on, since s_slot still names that slot here.
    if (s_depthFn || !s_deviceDepth) {
        flareProduceVisibility();
    } else {
        // The device's copies arrive a frame or two late; each is tested against the
        // slot it was taken for, while that slot still holds the same frame.
        u32 tag = 0, w = 0, h = 0;
        const f32* rows = nullptr;
        if (g_dev && g_dev->DepthReadback(&tag, &rows, &w, &h)) {
            const i32 slot = static_cast<i32>(tag & (FLARE_RING - 1));
            // Shifting the stamp left and right clears its top three bits, to match what the tag
            // could hold. A mismatch means the slot has been begun again since the request, so the
            // copy is dropped and the older result stays.
            if ((s_ring[slot].stamp << FLARE_TAG_SLOT_BITS) >> FLARE_TAG_SLOT_BITS == tag >> FLARE_TAG_SLOT_BITS) {
                DeviceDepth d = {rows, w, h};
                flareProduceSlot(slot, deviceDepthAt, &d);
            }
        }
    }
    s_slot = (s_slot + 1) % FLARE_RING;
    s_ring[s_slot].count = 0;
    s_ring[s_slot].stamp = stepTotal;
    s_ring[s_slot].spare = 0;
    s_spriteCount = 0;
}

// Prepares the entry at r.count without counting it. A source that never gets a sample is
// therefore overwritten by the next flareBegin. Returns 0 when the ring has no areas or the slot
// already holds FLARE_SOURCES sources.
i32 flareBegin(u32 id0, u32 id1, u32 id2) {
    s_building = 0;
    FlareRingSlot& r = s_ring[s_slot];
    if (!flareRingReady() || r.count >= static_cast<u32>(FLARE_SOURCES)) return 0;
    FlareSource& s = r.sources[r.count];
    s = {{id0, id1, id2}, -1, 0, 0, 0};
    FlareSample* samples = r.samples.get() + r.count * FLARE_SAMPLES;
    for (i32 k = 0; k < FLARE_SAMPLES; ++k) samples[k].weight = 0;
    return 1;
}

void flareAddSample(f32 x, f32 y, f32 depth, i32 weight) {
    FlareRingSlot& r = s_ring[s_slot];
    if (!flareRingReady() || r.count >= static_cast<u32>(FLARE_SOURCES) || s_building >= static_cast<u32>(FLARE_SAMPLES))
        return;
    // Written as a negated range test so that a NaN depth is refused along with points on or
    // beyond the near and far limits.
    if (!(depth > 0.0f && depth < 1.0f)) return;
    FlareSource& s = r.sources[r.count];
    // Integer division loses the remainder: a weight of 57 is kept as 5 and counts as 50 when
    // flareProduceSlot multiplies it back.
    const u32 w = static_cast<u32>(weight / 10);
    s.weightSum += w;
    FlareSample& out = r.samples[r.count * FLARE_SAMPLES + s_building++];
    // Maps the depth into the viewport's range and pulls it slightly nearer, so a light lying on a
    // surface is not hidden by that surface. With scale 1 and offset 0, depth 0.5 becomes about
    // 0.499985.
    out = {x, y, depth * 0.99999f * g_state.depthScale + g_state.depthOffset - 0.00001f, w};
}

void flareEnd() {
    FlareRingSlot& r = s_ring[s_slot];
    // A source without samples is not counted, so its entry is free for the next one.
    if (!flareRingReady() || r.count >= static_cast<u32>(FLARE_SOURCES) || s_building == 0) return;
    r.sources[r.count].sampleCount = s_building;
    ++r.count;
    s_building = 0;
}

// Returns the visibility of the first source whose three ids match, or 0 when none does, so a
// source that was not recorded in the result slot reads as hidden.
u32 flareQuery(u32 id0, u32 id1, u32 id2) {
    const FlareRingSlot& r = s_ring[s_resultSlot];
    if (!r.sources) return 0;
    const u32 n = s_ring[s_resultCountSlot].count;
    for (u32 i = 0; i < n && i < static_cast<u32>(FLARE_SOURCES); ++i) {
        const FlareSource& s = r.sources[i];
        if (s.id[1] == id1 && s.id[2] == id2 && s.id[0] == id0) return s.visibility;
    }
    return 0;
}

void flareSetDepthSource(FlareDepthFn fn, void* user) {
    s_depthFn = fn;
    s_depthUser = user;
}

// Without a depth function each sample counts as visible, and a source gets its full weight.
void flareProduceVisibility() { flareProduceSlot(s_slot, s_depthFn, s_depthUser); }

namespace {

void flareProduceSlot(i32 slot, FlareDepthFn fn, void* user) {
    FlareRingSlot& r = s_ring[slot];
    if (!r.sources || !r.samples) return;
    for (u32 i = 0; i < r.count; ++i) {
        FlareSource& s = r.sources[i];
        u32 visible = 0;
        for (u32 k = 0; k < s.sampleCount && k < static_cast<u32>(FLARE_SAMPLES); ++k) {
            const FlareSample& p = r.samples[i * FLARE_SAMPLES + k];
            const f32 frame = fn ? fn(p.x, p.y, user) : -1.0f;
            // A sample level with the frame's depth still counts. Weights of 5, 5 and 10 with the
            // last one hidden give a visibility of 100.
            if (frame < 0.0f || p.depth <= frame) visible += p.weight * 10;
        }
        s.visibility = visible;
        s.state = 0;
    }
    // Set even when the slot holds no sources; queries then return 0 rather than an older frame's
    // answer.
    s_resultSlot = s_resultCountSlot = slot;
    s_resultStamp = static_cast<i32>(r.stamp);
}

}  // namespace

// Queues one sprite, or drops it once the list is full. A texture of -1 means the slot's own
// texture, then that of slot 0. The half sizes are cut to whole pixels.
void flareAddSprite(u32 view, i32 texture, u32 slot, i32 x, i32 y, f32 halfWidth, f32 halfHeight, u32 colour) {
    if (s_spriteCount >= FLARE_SPRITES) return;
    if (!flareSlotValid(slot)) slot = 0;
    if (texture == -1) texture = s_spriteTextures[slot];
    if (texture == -1) texture = s_spriteTextures[0];
    // Slot 5 is drawn flattened: a half height of 40 becomes 12.
    if (slot == 5) halfHeight *= 0.3f;
    s_sprites[s_spriteCount++] = {view, static_cast<u32>(texture), slot, x, y, static_cast<i32>(halfWidth),
                                  static_cast<i32>(halfHeight), colour};
}

void flareDrawGlow(u32 view, i32 style, const Vector3* position, i32 intensity) {
    ViewCamera cam;
    if (!position || !viewCurrentCamera(&cam) || !cam.viewProjection || intensity <= 0) return;
    f32 clip[4];
    mtxTransformPoint4(cam.viewProjection, position, clip);
    const f32 w = clip[3];
    // Requires the point to lie strictly inside the clip volume. Testing w first also keeps the
    // divisions below away from zero and from points behind the camera.
    if (!(w > 0.0f) || !(clip[0] > -w && clip[0] < w && clip[1] > -w && clip[1] < w && clip[2] > -w && clip[2] < w))
        return;
    const Viewport& vp = *cam.viewport;
    const f32 x = static_cast<f32>(vp.centreX) + clip[0] / w * static_cast<f32>(vp.halfWidth);
    // Subtracted because clip space counts y upwards and the screen counts it downwards.
    const f32 y = static_cast<f32>(vp.centreY) - clip[1] / w * static_cast<f32>(vp.halfHeight);
    const f32 tanHalf = cam.tanHalfFov > 0.0f ? cam.tanHalfFov : 1.0f;
    // Projects the world radius to pixels, shrinking with distance: a half height of 240, w of 10
    // and a tangent of 1 give 0.5 * 240 / 10 = 12.
    const f32 half = FLARE_GLOW_RADIUS * static_cast<f32>(vp.halfHeight) / (w * tanHalf);
    const u32 alpha = static_cast<u32>(intensity > 255 ? 255 : intensity);
    // A negative style turns into a huge slot number here, which flareAddSprite replaces with slot
    // 0.
    flareAddSprite(view, -1, static_cast<u32>(style), static_cast<i32>(x), static_cast<i32>(y), half, half,
                   0x7F7F7F00u | alpha);
}

void flareDraw() {
    const i32 depth = dlSetDepthMode(0);
    dlSetBlendMode(2);
    ViewCamera cam;
    const u32 view = viewCurrentCamera(&cam) ? static_cast<u32>(cam.index) : 0;
    // Corrects heights for screens that are not 4:3: 640 x 480 gives 1, 1280 x 1024 about 1.067.
    const f32 aspect = (static_cast<f32>(dlScreenHeight()) / 3.0f) / (static_cast<f32>(dlScreenWidth()) / 4.0f);
    for (i32 i = 0; i < s_spriteCount; ++i) {
        const FlareSprite& s = s_sprites[i];
        // The list is left intact, so flareDraw can run once for each view and pick out that
        // view's sprites.
        if (s.view != view) continue;
        const i32 texture = static_cast<i32>(s.texture);
        dlSetTexture(texture);
        const i16 tw = static_cast<i16>(dlGetTextureWidth(texture) * 16);
        const i16 th = static_cast<i16>(dlGetTextureHeight(texture) * 16);
        const f32 hw = static_cast<f32>(s.halfWidth);
        const f32 hh = static_cast<f32>(s.halfHeight) * aspect;
        const f32 x = static_cast<f32>(s.x), y = static_cast<f32>(s.y);
        dlDrawVavRectF(x - hw, y - hh, x + hw, y + hh, 0, 0, tw, th, s.colour);
        // A coloured sprite gets a grey core at three quarters of its size with the same alpha.
        // One that is already this grey, as flareDrawGlow makes them, is drawn once.
        if ((s.colour & 0xFFFFFF00u) != 0x7F7F7F00u) {
            const u32 grey = 0x7F7F7F00u | (s.colour & 0xFF);
            dlDrawVavRectF(x - hw * 0.75f, y - hh * 0.75f, x + hw * 0.75f, y + hh * 0.75f, 0, 0, tw, th, grey);
        }
    }
    dlSetDepthMode(depth);
}

void flareFrameEnd() {
    dlSetDepthMode(2);
    // The frame is drawn: a copy of its depth, read once it has arrived.
    const u32 tag = s_ring[s_slot].stamp << FLARE_TAG_SLOT_BITS | static_cast<u32>(s_slot);
    // Decides how the next flareFrameBegin works: true waits for the device's copy, false tests
    // the slot straight away.
    s_deviceDepth = !s_depthFn && g_dev && s_ring[s_slot].sources && g_dev->RequestDepthReadback(tag);
}

f32 flareIdentity(f32 value) { return value; }

// The mask wraps an index round the ring: 9 gives slot 1 and -1 gives slot 7.
const FlareRingSlot* flareRingSlot(i32 index) { return &s_ring[index & (FLARE_RING - 1)]; }
i32 flareCurrentSlot() { return s_slot; }
i32 flareSpriteCount() { return s_spriteCount; }
const FlareSprite* flareSpriteAt(i32 index) { return index >= 0 && index < s_spriteCount ? &s_sprites[index] : nullptr; }
i32 flareSpriteTexture(i32 slot) { return flareSlotValid(static_cast<u32>(slot)) ? s_spriteTextures[slot] : -1; }
void flareSetSpriteTexture(i32 slot, i32 texture) {
    if (flareSlotValid(static_cast<u32>(slot))) s_spriteTextures[slot] = texture;
}
