// Flares: the glow sprites of visible light sources. Each tick begins a slot of an
// eight-frame ring into which the frame's sources record their depth samples; queries
// answer from the result slot, an earlier frame whose samples were tested against that
// frame's depth, so nothing waits for the frame being drawn.
#pragma once
#include "core/types.h"

constexpr i32 FLARE_RING = 8;
constexpr i32 FLARE_SOURCES = 68;       // per ring slot
constexpr i32 FLARE_SAMPLES = 9;        // per source
constexpr i32 FLARE_SPRITES = 60;       // per frame
constexpr i32 FLARE_SPRITE_SLOTS = 8;

struct FlareSample {
    f32 x, y;                           // screen pixels
    f32 depth;                          // mapped into the viewport's depth range
    u32 weight;                         // weight / 10
};
static_assert(sizeof(FlareSample) == 16);

struct FlareSource {
    u32 id[3];
    i32 state;                          // -1 when begun
    u32 visibility;                     // summed weights of the visible samples, 0..500
    u32 weightSum;                      // sum of the samples' weights / 10
    u32 sampleCount;
};
static_assert(sizeof(FlareSource) == 28);

struct FlareRingSlot {
    Ptr32<FlareSource> sources;         // FLARE_SOURCES, level memory
    Ptr32<FlareSample> samples;         // FLARE_SOURCES x FLARE_SAMPLES, level memory
    u32 count;
    u32 stamp;                          // step total when begun; 0xFFFFFFFF never
    u32 spare;
};
static_assert(sizeof(FlareRingSlot) == 20);

struct FlareSprite {
    u32 view;
    u32 texture;
    u32 slot;
    i32 x, y;
    i32 halfWidth, halfHeight;
    u32 colour;                         // RGBA
};
static_assert(sizeof(FlareSprite) == 32);

void flarePreload();
void flarePreloadTextures(i32 slotA, i32 slotB);
void flareResetAfter();
void flareLevelReset();
void flareLevelRestart();
void flareLevelEnd();
void flareFrameBegin();                 // once per game tick
i32 flareBegin(u32 id0, u32 id1, u32 id2);
void flareAddSample(f32 x, f32 y, f32 depth, i32 weight);
void flareEnd();
u32 flareQuery(u32 id0, u32 id1, u32 id2);
void flareAddSprite(u32 view, i32 texture, u32 slot, i32 x, i32 y, f32 halfWidth, f32 halfHeight, u32 colour);
// A glow: the sprite of the style's slot where the current camera sees the world position,
// FLARE_GLOW_RADIUS across in the world, the intensity (0..255) as its alpha. Nothing
// when the point lies outside the view.
constexpr f32 FLARE_GLOW_RADIUS = 0.5f;
struct Vector3;
void flareDrawGlow(u32 view, i32 style, const Vector3* position, i32 intensity);
void flareDraw();
void flareFrameEnd();                   // after the frame's ticks: depth mode 2
f32 flareIdentity(f32 value);

// ---- Visibility -------------------------------------------------------------------------------
// The depth of the drawn frame at a screen point, 0..1, or a negative value when it is not
// known. The sdl backend reads it from the depth target (a frame late, without waiting);
// tests give their own.
typedef f32 (*FlareDepthFn)(f32 x, f32 y, void* user);
void flareSetDepthSource(FlareDepthFn fn, void* user);
// Tests the current slot's samples against the depth source (a sample is visible when its
// depth is not behind the frame's, or when no depth is known) and makes that slot the
// result slot. Runs at the start of each tick, before the ring moves on.
void flareProduceVisibility();

// For tests.
const FlareRingSlot* flareRingSlot(i32 index);
i32 flareCurrentSlot();
i32 flareSpriteCount();
const FlareSprite* flareSpriteAt(i32 index);
i32 flareSpriteTexture(i32 slot);
void flareSetSpriteTexture(i32 slot, i32 texture);
