// Fire sprites: short-lived camera-facing sprites of fire and smoke (flames on burning
// characters and behind flame weapons, smoke behind projectiles, burning flecks, heat-haze
// points) in one fixed ring, ticked once a frame and drawn per view; and the player's
// burning screen overlay.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct ChrRecord;
struct Matrix4;
struct PropRecord;

constexpr i32 MARK_RING_SIZE = 400;
constexpr i32 MARK_TYPES = 18;
constexpr i32 MARK_CHR_PARTS = 3;
constexpr i32 MARK_ROOM_ALL = 273;      // always visible

// Kinds.
constexpr i32 MARK_FREE = -1;
constexpr i32 MARK_WORLD = 0;
constexpr i32 MARK_OWN_VIEW = 1;        // the owner's-view copy
constexpr i32 MARK_OTHERS_VIEW = 2;     // the others'-view copy
constexpr i32 MARK_RELEASED = 3;
constexpr i32 MARK_FOLLOWS = 4;         // follows its owner
constexpr i32 MARK_ON_BONES = 5;
constexpr i32 MARK_GLOW = 6;

// View-rule flags.
constexpr u32 MARK_LIVE = 0x1;          // set by the tick: never drawn before it
constexpr u32 MARK_OWN_COPY = 0x2;      // skips the room test
constexpr u32 MARK_HIDE_OWN = 0x4;      // hidden in the owner's own view
constexpr u32 MARK_ALL_VIEWS = 0x8;
constexpr u32 MARK_ONLY_OWN = 0x10;

struct FireSprite {                     // 104 bytes
    Vector3 position;
    i32 owner;                          // character slot, -1 none
    u32 flags;
    i32 type;                           // style row 0..17
    i32 kind;                           // MARK_*
    i32 part;                           // kind 5: the owner's list 0..2; -1 otherwise
    f32 age, lifetime;                  // seconds
    Vector3 velocity;                   // units per second
    f32 roll;                           // radians
    f32 baseSize, growth, maxSize, spareSize;
    i32 room;
    i32 boneA, boneB;                   // kind 5; bone B < 0 none
    f32 offsetY, slide, offsetZ;
    Ptr32<FireSprite> previous, next;
};
static_assert(sizeof(FireSprite) == 104);
static_assert(offsetof(FireSprite, velocity) == 40);
static_assert(offsetof(FireSprite, room) == 72);
static_assert(offsetof(FireSprite, previous) == 96);

struct FireSpriteSize {
    f32 base, growth, max, spare;
};
struct FireSpriteStyle {                // 236 bytes
    i32 blend;                          // blend mode, -1 no quad
    u32 flags;                          // bit 0: the near depth layer
    f32 drift;                          // vertical drift coefficient
    f32 distortion;                     // screen distortion strength, 0 none
    FireSpriteSize presets[3];
    i32 frames;                         // 0 binds no texture
    i32 firstSprite;                    // UI sprite row of frame 0
    i32 keyCount;                       // 0..10
    f32 keys[10][4];                    // R G B A byte values
};
static_assert(sizeof(FireSpriteStyle) == 236);
static_assert(offsetof(FireSpriteStyle, keys) == 76);
extern const FireSpriteStyle markStyles[MARK_TYPES];
extern const f32 markOverlayGradient[9][4];

// ---- Level hooks and passes ----
void markInit();                        // reset-after: the ring from level memory
void markReset();                       // restart-after
void markTick();                        // once a frame
void markDraw();                        // each camera view
void markDrawAll(const Matrix4* matrix, i32 camera);
void markDrawList(const Matrix4* matrix, i32 type, FireSprite* head, u32 viewBit);
void markTickOnChr(i32 slot, i32 part);
void markOverlaySpin();                 // once per player
void markOverlayDraw();                 // each view's draw-all pass

// ---- Creation ----
FireSprite* markAlloc(i32 type, i32 kind, i32 owner, i32 part);
FireSprite* markAdd(i32 type, i32 room);
FireSprite* markAddWorld(i32 type, i32 room, const Vector3* position, const Vector3* velocity, f32 scale,
                         f32 startAge, f32 lifetime);
FireSprite* markAddOnProp(i32 type, PropRecord* prop, const Vector3* position, const Vector3* velocity, f32 scale,
                          f32 startAge, f32 lifetime);
FireSprite* markAddOnChr(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity, f32 scale,
                         f32 startAge, f32 lifetime);
FireSprite* markAddChrView(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity, f32 lifetime);
FireSprite* markAddChrOthers(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity,
                             f32 lifetime);
FireSprite* markAddOnBone(i32 type, ChrRecord* chr, i32 part, i32 boneA, i32 boneB, const f32 offset[3],
                          const Vector3* velocity, f32 startAge, f32 lifetime);
FireSprite* markAddGlow(i32 type, i32 part, i32 boneA, const f32 offset[3], const Vector3* velocity, f32 lifetime);

// ---- Helpers ----
void markUnlink(FireSprite* mark);
void markSetSize(FireSprite* mark, i32 preset, f32 scale);
void markReleaseOwner(i32 slot);
i32 markPickFlameType();
void markClear(i32 owner);              // -1 resets all
void markRemoveGlows();

// Inspection: the ring (null before a level), its cursor, the list heads, the overlay angle.
FireSprite* markRing();
i32 markCursor();
FireSprite* markTypeHead(i32 type);
FireSprite* markChrHead(i32 slot, i32 part);
f32 markOverlayAngle();

// Test hook: the quads drawn since the last reset, and the last one's sprite row, colour
// and corners (x, y in the draw's corner order).
struct MarkDrawnQuad {
    i32 sprite;                         // -1 without frames
    u32 colour;
    f32 corners[8];
    f32 depth;
};
i32 markDrawnForTests(MarkDrawnQuad* last, i32 reset);
