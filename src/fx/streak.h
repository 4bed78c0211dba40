// Spark streaks: short additive light streaks drawn in screen space, kept in one ring of 240
// records that any module writes into (the oldest is overwritten when the ring wraps).
#pragma once
#include "core/maths.h"
#include "core/types.h"

constexpr i32 FX_STREAKS = 240;

struct FxStreak {
    u32 cameraMask;                 // bit i: drawn for camera i; 0xFFFFFFFF all
    i32 kind;                       // 0 free
    f32 birth;                      // streak clock at creation
    f32 duration;                   // seconds
    Vector3 position;               // the tail
    Vector3 velocity;
    f32 lengthFactor;               // how fast the streak grows
    f32 width;                      // a fraction of the on-screen length
    u32 colour;                     // 0xAARRGGBB
};
static_assert(sizeof(FxStreak) == 52);

// colour is 0xRRGGBBAA.
void fxStreakAdd(i32 kind, u32 cameraMask, f32 x, f32 y, f32 z, f32 vx, f32 vy, f32 vz, f32 lengthFactor, f32 width,
                 f32 duration, u32 colour);
void fxStreakTick();
void fxStreakReset();
void fxStreakDrawAll();

// One screen-space quad's corners (x, y, depth 0..1) with texture coordinates into the open
// quad batch, in one colour (A8R8G8B8).
struct FxStreakCorner {
    f32 x, y, z, u, v;
};
void fxStreakQuad(const FxStreakCorner corners[4], u32 colour);

const FxStreak* fxStreakRing();     // the 240 records
i32 fxStreakCursor();               // the record written next
f32 fxStreakClock();
