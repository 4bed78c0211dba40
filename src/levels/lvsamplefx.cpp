// The sample level's particle effects: a steam vent by the far wall, a ripple ring on the
// floor, and every 1.5 s a burst of sparks with streaks and a flash from the lamp.
#include "levels/levels.h"

#include "core/rand.h"
#include "core/time.h"
#include "fx/fxemitter.h"
#include "fx/streak.h"

namespace {

// Sprite rows of the sample sprites.
constexpr i32 ROW_STEAM = 155, ROW_SPARK = 156, ROW_GLOW = 157, ROW_RIPPLE = 158;
constexpr f32 SPARK_PERIOD = 1.5f;
constexpr i32 SPARK_STREAKS = 8;
const Vector3 LAMP = {9.5f, 2.9f, 2.0f};         // just before the lamp on room 1's back wall
const Vector3 LAMP_DOWN = {-0.6f, -0.4f, 0.0f};
const Vector3 VENT = {7.5f, 0.05f, 3.0f};
const Vector3 RIPPLE = {7.8f, 0.02f, 4.6f};     // in the sample camera's view, short of the steps
const Vector3 UP = {0, 1, 0};

// The records live as long as the emitters that point at them.
FxEmitterDesc s_steamLook, s_sparkLook, s_rippleLook;
FxEmitterSetup s_steam, s_sparks, s_ripple;
FxGlowDesc s_sparkGlow;
f32 s_sparkTimer = 0.0f;

void buildSteam() {
    fxEmitterDescBegin(&s_steamLook, FXE_KIND_SPRITES, 0, FXE_LOOK_SPRITE_ROW, 2.5f, ROW_STEAM, 0, 0);
    s_steamLook.lifetimeRandom = 0.5f;
    fxEmitterDescSetColour(0xD0D8E000u, 0x90989E00u, 0x10101000u, 0.35f, 0.0f, 0.15f, 0.5f);
    fxEmitterDescSetSize(0.3f, 0.1f, 1.4f, 0.4f, 1.0f, 0);
    fxEmitterDescSetSpin(0, 6.283f, 0.3f, 0.4f);
    fxEmitterDescSetMotion(0.4f, 0, -0.3f, 0.1f);
    fxEmitterDescSetTurbulence(0.4f);
    fxEmitterSetupBegin(&s_steam, &s_steamLook, FXE_SHAPE_DISC, FXE_RADIAL_DRIFT | FXE_PROBE_FLOOR, 0.7f, 0.3f, 0.06f);
    const Vector3 radii = {0.25f, 0, 0.25f};
    fxEmitterSetupSetRadius(&radii);
    fxEmitterSetupSetRate(1.0f, 0, 14.0f, 0);
    s_steam.cycle = 1.0f;
}

void buildSparks() {
    fxEmitterDescBegin(&s_sparkLook, FXE_KIND_STREAKS, 1, FXE_LOOK_SPRITE_ROW, 0.8f, ROW_SPARK, 0, 0);
    s_sparkLook.lifetimeRandom = 0.3f;
    fxEmitterDescSetColour(0xFFE0A000u, 0xFF502000u, 0x00202000u, 1.0f, 0.0f, 0.0f, 0.6f);
    fxEmitterDescSetSize(1, 0, 1, 0, 0.04f, 0);
    fxEmitterDescSetSpin(0.04f, 0, 0, 0);  // the tails keep their place for 0.04 s
    fxEmitterDescSetMotion(0.3f, 0.55f, 9.8f, 2.0f);
    fxGlowDescBegin(&s_sparkGlow, nullptr, 0.3f, ROW_GLOW, 0xFFE0B07Fu, 0xFF804000u, 70, 20, 1.0f, 1.0f);
    fxGlowDescSetFlash(0.2f, 0x20180010u, 0x30201818u);
    fxEmitterSetupBegin(&s_sparks, &s_sparkLook, FXE_SHAPE_POINT, FXE_ONE_SHOT | FXE_PROBE_FLOOR, 3.0f, 1.5f, 0.35f);
    fxEmitterSetupSetRate(0, 0, 24, 0);
    fxEmitterSetupSetGlow(&s_sparkGlow);
}

void buildRipple() {
    fxEmitterDescBegin(&s_rippleLook, FXE_KIND_FLAT, 1, FXE_LOOK_SPRITE_ROW, 1.6f, ROW_RIPPLE, 0, 0);
    fxEmitterDescSetColour(0xA0C0E000u, 0x6080A000u, 0, 0.6f, 0.0f, 0.1f, 0.4f);
    fxEmitterDescSetSize(0.1f, 0, 1.2f, 0, 1.0f, 0);
    fxEmitterDescSetSpin(0, 1.0f, 0.05f, 0);
    fxEmitterSetupBegin(&s_ripple, &s_rippleLook, FXE_SHAPE_POINT, 0, 0, 0, 0);
    fxEmitterSetupSetRate(1.0f, 0, 1.5f, 0);
    s_ripple.cycle = 1.0f;
}

void sparkBurst() {
    fxEmitterSpawn(nullptr, &s_sparks, 0, &LAMP, &LAMP_DOWN);
    for (i32 i = 0; i < SPARK_STREAKS; ++i) {
        const f32 a = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f) - 0.5f;
        const f32 b = static_cast<f32>(randNext()) * (1.0f / 4294967296.0f) - 0.5f;
        fxStreakAdd(1, 0xFFFFFFFFu, LAMP.x, LAMP.y, LAMP.z, -2.0f + a, -1.0f + b, a * 2.0f, 1.0f, 0.12f, 0.35f,
                    0xFFD070FFu);
    }
}

}  // namespace

void sampleEffectsStart() {
    buildSteam();
    buildSparks();
    buildRipple();
    fxEmitterSpawn(nullptr, &s_steam, 0, &VENT, &UP);
    fxEmitterSpawn(nullptr, &s_ripple, 0, &RIPPLE, &UP);
    s_sparkTimer = SPARK_PERIOD;  // the first burst in the first frame
}

void sampleEffectsTick(f32 seconds) {
    s_sparkTimer += seconds;
    if (s_sparkTimer < SPARK_PERIOD) return;
    s_sparkTimer -= SPARK_PERIOD;
    sparkBurst();
}
