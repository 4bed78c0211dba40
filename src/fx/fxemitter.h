// Particle emitters: the data-driven particle systems of impacts, splashes, steam and drips.
// Callers build an emitter setup (where and how often), its particle description (look and
// motion) and an optional glow once, then spawn live emitters from a pool of 100. Each live
// emitter owns a ring of particles taken from the dynamic heap at its first emission. The
// effect objects run the pool's update and draw.
#pragma once
#include "core/maths.h"
#include "core/ptr32.h"
#include "core/types.h"

#include <cstddef>

struct PropRecord;

// ---- Records (the same layout in memory and in model files) --------------------------------------

// Look flags (desc word 0).
constexpr u32 FXE_LOOK_SPRITE_ROW = 0x1;       // the texture word is a UI sprite row
constexpr u32 FXE_LOOK_TURN_VELOCITY = 0x2;    // sprites turn to their screen-space velocity
constexpr u32 FXE_LOOK_TURN_OFFSET = 0x4;      // sprites turn to their offset from the emitter

// Draw kinds (desc word 3).
constexpr i32 FXE_KIND_SPRITES = 0;
constexpr i32 FXE_KIND_NONE = 1;               // glow only
constexpr i32 FXE_KIND_STREAKS = 2;            // particle pairs
constexpr i32 FXE_KIND_FLAT = 3;               // flat quads across the emitter direction
constexpr i32 FXE_KIND_PATH = 4;               // sprites born along this frame's path

constexpr i32 FXE_ALPHA_KEYS = 4;

struct FxEmitterDesc {                          // 204 bytes
    u32 look;
    f32 lifetime;
    f32 lifetimeRandom;
    i32 kind;
    i32 texture;
    u32 additive;
    f32 reserved24, reserved28;
    u32 startColour;                           // 0xRRGGBBAA, alpha ignored
    u32 midColour;
    f32 midTime;                               // 0: no middle colour
    u32 endColour;
    u32 randomColour;
    i32 alphaKeyCount;
    f32 alphaKeys[FXE_ALPHA_KEYS][2];          // (time as a fraction of the life, alpha 0..1)
    f32 reserved88, reserved92;
    f32 startSize, startSizeRandom;
    f32 endSize, endSizeRandom;
    f32 widthFactor;
    f32 reserved116;
    f32 angle;                                 // streaks: how long the tail stays where it was born
    f32 angleRandom;
    f32 spin, spinRandom;
    f32 drag;
    f32 bounceLoss;
    f32 gravity, gravityRandom;
    f32 turbulence;
    u32 reserved156[12];
};
static_assert(sizeof(FxEmitterDesc) == 204);
static_assert(offsetof(FxEmitterDesc, lifetime) == 4);
static_assert(offsetof(FxEmitterDesc, startColour) == 32);
static_assert(offsetof(FxEmitterDesc, randomColour) == 48);
static_assert(offsetof(FxEmitterDesc, alphaKeyCount) == 52);
static_assert(offsetof(FxEmitterDesc, alphaKeys) == 56);
static_assert(offsetof(FxEmitterDesc, startSize) == 96);
static_assert(offsetof(FxEmitterDesc, angle) == 120);
static_assert(offsetof(FxEmitterDesc, drag) == 136);
static_assert(offsetof(FxEmitterDesc, turbulence) == 152);

struct FxGlowDesc {                             // 56 bytes
    Vector3 offset;
    f32 spriteDuration;
    f32 spriteRow;                             // truncated
    u32 startColour, endColour;
    f32 startHalfWidth, endHalfWidth;
    f32 startAspect, endAspect;
    f32 tintDuration;
    u32 tint;                                  // red, green, blue added to the tint; alpha its strength
    u32 flash;                                 // red, green, blue of the flash; alpha its strength
};
static_assert(sizeof(FxGlowDesc) == 56);

// Shapes (setup word 0).
constexpr i32 FXE_SHAPE_POINT = 0, FXE_SHAPE_DISC = 1, FXE_SHAPE_BALL = 2, FXE_SHAPE_RECT = 3, FXE_SHAPE_BOX = 4;

struct FxEmitterSetup {                         // 132 bytes
    i32 shape;
    u32 flags;
    Vector3 positionOffset;
    Vector3 directionOffset;
    f32 speed, speedRandom;
    f32 coneCorrelation, sizeCorrelation;
    f32 cone;                                  // times pi radians
    f32 cycle, cycleRandom;
    f32 duration, durationRandom;
    f32 rate;                                  // per second, or an instant burst's count
    f32 rateDecay;
    Ptr32<FxEmitterDesc> desc;
    Ptr32<FxGlowDesc> glow;
    i32 cutsceneBit;                           // -1 none
    Vector3 radii;
    Vector3 rotation;                          // about x, y, z
    f32 sourceGravity;
    f32 sourceSpeed, sourceSpeedRandom;
    f32 sourceJitter, sourceJitterRandom;
};
static_assert(sizeof(FxEmitterSetup) == 132);
static_assert(offsetof(FxEmitterSetup, speed) == 32);
static_assert(offsetof(FxEmitterSetup, duration) == 60);
static_assert(offsetof(FxEmitterSetup, rateDecay) == 72);
static_assert(offsetof(FxEmitterSetup, desc) == 76);
static_assert(offsetof(FxEmitterSetup, glow) == 80);
static_assert(offsetof(FxEmitterSetup, radii) == 88);
static_assert(offsetof(FxEmitterSetup, sourceGravity) == 112);
static_assert(offsetof(FxEmitterSetup, sourceJitterRandom) == 128);

// Emitter flags (setup word 1, ORed with the spawn's flags).
constexpr u32 FXE_ONE_SHOT = 0x1;
constexpr u32 FXE_PROBE_FLOOR = 0x2;
constexpr u32 FXE_FLOOR_BOUNCE = 0x4;
constexpr u32 FXE_BOUNCE_HOOK = 0x8;
constexpr u32 FXE_VIEW_SPACE = 0x10;
constexpr u32 FXE_MOVING_SOURCE = 0x20;
constexpr u32 FXE_SPAWN_OFF = 0x40;
constexpr u32 FXE_WRAP = 0x80;
constexpr u32 FXE_BOX = 0x100;
constexpr u32 FXE_ABOVE_EMITTER = 0x200;
constexpr u32 FXE_KEEP_DURATION = 0x400;
constexpr u32 FXE_DECAY_OVER_DURATION = 0x800;
constexpr u32 FXE_ALWAYS_VISIBLE = 0x1000;
constexpr u32 FXE_RADIAL_DRIFT = 0x2000;
constexpr u32 FXE_KEEP_BOUNDS = 0x20000;
constexpr u32 FXE_ROOM_TINT = 0x40000;

struct FxParticle {                             // 52 bytes
    Vector3 position;
    Vector3 velocity;
    f32 gravity;
    f32 angle;
    f32 spin;
    f32 lifetime;
    f32 age;
    u32 colourOffset;                          // low byte 0
    f32 sizeRandom;
};
static_assert(sizeof(FxParticle) == 52);

// Emitter states.
constexpr i32 FXE_FINISHED = 0, FXE_DRAINING = 1, FXE_START = 2, FXE_EMITTING = 3;

constexpr i32 FX_EMITTERS = 100;
constexpr i32 FX_EMITTER_RING_MAX = 500;
constexpr i32 FX_EMITTER_ROOMS = 6;
constexpr i32 FX_EMITTER_VIEWS = 4;

struct FxEmitter;
using FxEmitterSlot = Ptr32<FxEmitter>;        // a caller's handle word

struct FxEmitter {
    Ptr32<FxEmitterSlot> owner;
    u32 flags;
    Ptr32<FxEmitterSetup> setup;
    u8 visible, visibleLast, active, bounceHook;
    Vector3 position, previousPosition, direction;
    f32 age;
    Ptr32<FxParticle> particles;
    i32 capacity, oldest, count;
    i32 state;
    f32 remainder;
    f32 cycleTimer, cycleLength, duration;
    f32 delay;
    f32 sizeScale, speedScale, timeScale, rateScale;
    u32 cameraMask, visibleCameras;
    f32 floorHeight;
    Ptr32<PropRecord> object;
    u8 glowVisible[FX_EMITTER_VIEWS];
    Vector3 sourceVelocity;
    f32 sourceGravity, sourceJitter;
    f32 margin;
    Vector3 boundsMin, boundsMax;              // relative to the position
    Vector3 boxMin, boxMax;                    // world box
    i32 roomCount;
    i32 rooms[FX_EMITTER_ROOMS];
    Ptr32<FxEmitter> prev, next;
};

// ---- Builder ------------------------------------------------------------------------------------------
void fxEmitterDescBegin(FxEmitterDesc* desc, i32 kind, u32 additive, u32 look, f32 lifetime, i32 texture, f32 reserved24,
                        f32 reserved28);
void fxEmitterDescSetColour(u32 start, u32 end, u32 random, f32 peak, f32 fadeInStart, f32 fadeInEnd, f32 fadeOutStart);
void fxEmitterDescSetAlphaKeys(const f32* times, const f32* values, i32 count);
void fxEmitterDescSetMidColour(u32 colour, f32 time);
void fxEmitterDescSetSize(f32 start, f32 startRandom, f32 end, f32 endRandom, f32 widthFactor, f32 reserved);
void fxEmitterDescSetSpin(f32 angle, f32 angleRandom, f32 spin, f32 spinRandom);
void fxEmitterDescSetMotion(f32 drag, f32 bounceLoss, f32 gravity, f32 gravityRandom);
void fxEmitterDescSetTurbulence(f32 turbulence);
void fxEmitterSetupBegin(FxEmitterSetup* setup, FxEmitterDesc* desc, i32 shape, u32 flags, f32 speed, f32 speedRandom,
                         f32 cone);
void fxEmitterSetupSetRadius(const Vector3* radii);
void fxEmitterSetupSetCorrelation(f32 cone, f32 size);
void fxEmitterSetupSetRate(f32 duration, f32 durationRandom, f32 rate, f32 rateDecay);
void fxEmitterSetupSetGlow(FxGlowDesc* glow);
void fxEmitterSetupSetSourceGravity(f32 gravity);
void fxEmitterSetupSetSourceSpeed(f32 speed, f32 random);
void fxEmitterSetupSetSourceJitter(f32 jitter, f32 random);
void fxGlowDescBegin(FxGlowDesc* glow, const Vector3* offset, f32 spriteDuration, i32 spriteRow, u32 startColour,
                     u32 endColour, f32 startHalfWidth, f32 endHalfWidth, f32 startAspect, f32 endAspect);
void fxGlowDescSetFlash(f32 tintDuration, u32 tint, u32 flash);

// ---- Pool and emitters ---------------------------------------------------------------------------------
void fxEmitterInit();                           // level start and restart: the pool from level memory
void fxEmitterReset();                          // every emitter goes
// 1 when an emitter was made (it becomes the current one); 0 when the pool is empty, the
// setup has no desc, or a one-shot is seen by no camera (the slot is then left as it was).
i32 fxEmitterSpawn(FxEmitterSlot* owner, FxEmitterSetup* setup, u32 flags, const Vector3* position,
                   const Vector3* direction);
i32 fxEmitterSpawnOnObject(FxEmitterSlot* owner, FxEmitterSetup* setup, PropRecord* object);
void fxEmitterFree(FxEmitter* emitter);
void fxEmitterFreeBuffer(void* emitter);        // also the dynamic heap's purge callback
void fxEmitterSlotClear(FxEmitterSlot* slot);
// The current emitter (the last spawned), null when none.
FxEmitter* fxEmitterCurrent();
i32 fxEmitterActiveCount();
FxEmitter* fxEmitterFirstActive();
// The ring's capacity a setup asks for: the burst count, else the longest life times the
// rate plus one; even, 2 to 500.
i32 fxEmitterRingCapacity(const FxEmitterSetup* setup);

// Setters of the current emitter.
void fxEmitterSetDelay(f32 seconds);
void fxEmitterSetFloor(f32 height);
void fxEmitterSetCameraMask(u32 mask);
void fxEmitterSetBox(i32 room, const f32* box);
void fxEmitterSetMargin(f32 margin);
void fxEmitterSetScale(f32 size, f32 speed);
void fxEmitterSetTimeScale(f32 scale);

// On a given emitter (null ignored).
void fxEmitterOn(FxEmitter* emitter);
void fxEmitterOff(FxEmitter* emitter);
void fxEmitterSetPosition(FxEmitter* emitter, const Vector3* position);
void fxEmitterSetDirection(FxEmitter* emitter, const Vector3* direction);
// Every emitter of an object's list.
void fxEmitterStartOnObject(PropRecord* object);
void fxEmitterStopOnObject(PropRecord* object);

// ---- Update and drawing ---------------------------------------------------------------------------
void fxEmitterUpdateAll(f32 seconds);
void fxEmitterUpdate(FxEmitter* emitter, f32 dt);
// Whether a camera sees the emitter; rebuilds its visible-camera mask.
bool fxEmitterVisibleTest(FxEmitter* emitter);
void fxEmitterDrawAll();
void fxEmitterDraw(FxEmitter* emitter);
u32 fxEmitterColourAt(const FxEmitterDesc* desc, f32 t);  // 0xRRGGBB00
f32 fxEmitterAlphaAt(const FxEmitterDesc* desc, f32 t);
void fxEmitterDrawGlow(FxEmitter* emitter);

// ---- The names the effect objects and other callers use ------------------------------------------
inline void fxEmitterPoolInit() { fxEmitterInit(); }
inline void fxEmitterTick(f32 seconds) { fxEmitterUpdateAll(seconds); }
inline void fxEmitterRelease(FxEmitter* emitter) { fxEmitterFree(emitter); }
inline void fxEmitterSetViewMask(u32 mask) { fxEmitterSetCameraMask(mask); }
inline void fxEmitterSetRoom(i32 room, i32*) { fxEmitterSetBox(room, nullptr); }
inline void fxEmitterSetRange(f32 size, f32 speed) { fxEmitterSetScale(size, speed); }
inline void fxEmitterSetScale(f32 timeScale) { fxEmitterSetTimeScale(timeScale); }
inline void fxEmitterSetFirst(f32 seconds) { fxEmitterSetDelay(seconds); }
inline void fxEmitterSetValueB(f32 margin) { fxEmitterSetMargin(margin); }
