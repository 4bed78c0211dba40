// What the animation core reads and writes of objects, characters, bodies and the modules
// around it. Character fields come through a table of accessors that the character core
// fills (tests install their own).
#pragma once
#include "core/types.h"

struct PropRecord;
struct ModelInstance;
struct Matrix4;
struct Vector3;

constexpr u32 ANIM_OBJ_CHARACTER = 8;
constexpr u32 ANIM_OBJ_BODY = 4096;
constexpr u32 ANIM_OBJ_ACTIVE = 0x1;          // flags: takes part in the world
constexpr u32 ANIM_OBJ_POSED = 0x200000;      // flags: every bone was posed this frame
constexpr u32 ANIM_POSED_BIT = 0x2;           // posed-flags word

// ---- Object fields --------------------------------------------------------------------------
ModelInstance* animObjInstance(const PropRecord* object);
u32 animObjType(const PropRecord* object);
u32* animObjFlags(PropRecord* object);
f32* animObjPosition(PropRecord* object);
f32* animObjYaw(PropRecord* object);
f32* animObjAnimYaw(PropRecord* object);     // the stored animation yaw, degrees
u32 animObjSeenMask(const PropRecord* object, i32 which);  // which 0 / 1
u32* animObjPosedFlags(PropRecord* object);
u32* animObjFrameFlags(PropRecord* object);   // bit 0: a cutscene posed the root
f32* animObjHalfExtents(PropRecord* object);
f32* animObjCentreOffset(PropRecord* object);
void* animObjExt(const PropRecord* object);
i32 animObjIsPlayerControlled(const PropRecord* object);  // the object has a player record
i32 animObjIsSeen(const PropRecord* object);  // a low 16 bit of either camera-seen mask

// ---- Character fields -------------------------------------------------------------------------
struct AnimChrAccess {
    u32 (*flags1)(const PropRecord* object);
    u32 (*flags2)(const PropRecord* object);
    u32 (*moveMode)(const PropRecord* object);
    u64 (*behaviourMask)(const PropRecord* object);
    f32 (*modelScale)(const PropRecord* object);
    f32 (*carryScale)(const PropRecord* object);  // the word after modelScale2
    i32 (*playerIndex)(const PropRecord* object); // -1: not a player's character
};
// Null restores the character core's own table.
void animSetChrAccess(const AnimChrAccess* access);
const AnimChrAccess& animChr();
i32 animPlayerCount();

constexpr u32 CHR_FLAGS1_UNIFORM_SCALE = 0x10;
constexpr u32 CHR_FLAGS1_NO_START = 0x2000;
constexpr u32 CHR_FLAGS2_AI_SUSPENDED = 0x8;
constexpr u32 ANIM_CHR_MOVE_FALLING = 0x40;
constexpr u64 CHR_BEHAVIOUR_KNOCKED_OUT = 1ull << 24;

// ---- Neighbouring services the update and the root helpers call ------------------------------
f32 animGlobalSpeedFactor();                 // the skill's animation speed factor
i32 animCutsceneRunning();                   // a script cutscene runs
i32 animCameraOverride();                    // the camera override mode
u32 animActiveCameraFlags();                 // the active camera's flag word
f32 animFloorHeight(const f32 position[3], f32 range);  // ANIM_NO_FLOOR when none
// Moves a character body from `from` toward `to` (written back with the reached point).
u32 animMoveChrAlt(PropRecord* object, const f32 from[3], f32 to[3]);
u32 animMoveChr(PropRecord* object, const f32 from[3], f32 to[3]);
void animBuildObjectMatrix(Matrix4* out, PropRecord* object);   // with translation
f32 animBodyHeadingDelta(i32 fromId, i32 toId);
i32 animBodyMayAnimate(PropRecord* object);
f32 animBodyDropScale(PropRecord* object);   // the drop record's scale, 1.0 without one

// ---- The instance's skeleton as the update reads it ---------------------------------------------
i32 animSkelBoneCount(const ModelInstance* instance);   // bones of the skeleton (its bind pose)
i32 animSkelBoneSlot(const ModelInstance* instance, i32 bone);  // -1 when the model has no such slot
const Matrix4* animSkelDefault(const ModelInstance* instance, i32 bone);  // null without defaults
i32 animSkelSlotCount(const ModelInstance* instance);  // bone slots of the model (its skin word)
