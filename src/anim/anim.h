// The animation core: animation files used in place inside paks held in memory, the tables
// indexed by animation id, key sampling, the built-in animation lists, the level's animation
// packs and the skeletons' bind poses.
//
// Animation ids: 0 none, 1 the reserved id of an unanimated instance, 5.. the current
// cutscene blob's animations, 35..53 the bind poses, 54..1319 the built-in lists.
#pragma once
#include "core/maths.h"
#include "core/types.h"

constexpr i32 ANIM_DATA_IDS = 1325;       // data and marker tables: ids 0..1324
constexpr i32 ANIM_FLAG_IDS = 1320;       // flag and class tables: ids 0..1319
constexpr i32 ANIM_CUTSCENE_FIRST_ID = 5;
constexpr i32 ANIM_CUTSCENE_LAST_ID = 34;  // the blob never reaches the bind poses
constexpr i32 ANIM_BINDPOSE_FIRST_ID = 35;
constexpr i32 ANIM_LIST_FIRST_ID = 54;
constexpr i32 ANIM_LIST_LAST_ID = 1319;

constexpr f32 ANIM_FRAME_SECONDS = 0.01665f;
constexpr f32 ANIM_FRAMES_PER_SECOND = 60.06006f;

constexpr u32 ANIM_MARKER_POOL_SIZE = 84480;  // level memory, one per level
constexpr i32 ANIM_CUTSCENE_FILES = 50;
constexpr i32 ANIM_NAME_SIZE = 128;
constexpr const char* ANIM_LIST_DIRECTORY = "anim/data/q7/";

// ---- Records of the animation file --------------------------------------------------------

// AnimData::flags
constexpr u32 ANIMDATA_COMPRESSED = 1u << 0;   // u16 quaternion components
constexpr u32 ANIMDATA_STREAMED = 1u << 1;     // a cutscene animation: keys come from the stream
constexpr u32 ANIMDATA_RELOCATED = 1u << 2;    // set by registration
constexpr u32 ANIMDATA_ROOT_YAW = 1u << 3;     // a root yaw table follows the channel table
constexpr u32 ANIMDATA_THREE_COMPONENT = 1u << 4;  // quaternions stored without w

struct AnimChannel {
    u32 reserved0;
    u32 type;                  // 0..13
    u32 reserved8;
    i32 keyCount;              // n
    Ptr32<i32> keyFrames;      // the record's key frame table (written at registration)
    Ptr32<u8> data;            // the data block; for a streamed animation an offset into a stream frame
    u32 reserved24;
    u32 reserved28;
};
static_assert(sizeof(AnimChannel) == 32);

struct AnimData {              // lies inside the loaded file, relocated in place once
    u32 reserved0;
    u32 reserved4;
    u32 flags;                 // ANIMDATA_*
    i32 frameCount;            // F
    i32 keyCount;              // K
    i32 boneCount;
    f32 duration;              // (F - 1) x 0.01665 s, written at registration
    Ptr32<i32> keyFrames;      // K frame numbers, increasing
    Ptr32<u8> stream;          // the stream record of a cutscene animation
    i32 channelCount;
    Ptr32<AnimChannel> channels;
    Ptr32<f32> rootYaw;        // K radians, or null
    u32 reserved48;
    u32 reserved52;
};
static_assert(sizeof(AnimData) == 56);
static_assert(offsetof(AnimData, keyFrames) == 28);
static_assert(offsetof(AnimData, stream) == 32);
static_assert(offsetof(AnimData, channels) == 40);
static_assert(offsetof(AnimData, rootYaw) == 44);

// Bytes of a channel's data block: c compressed keys, f three-component quaternions.
constexpr i64 animBlockSize(u32 type, i64 n, bool c, bool f) {
    const i64 fi = f ? 1 : 0;
    switch (type) {
    case 0: return c ? 20 - 2 * fi : 28 - 4 * fi;
    case 2: return c ? (4 - fi) * n * 2 + 12 : (4 - fi) * n * 4 + 12;
    case 4: return c ? (6 * n - fi) * 2 + 8 : (3 * n - fi) * 4 + 16;
    case 8:
    case 9: return c ? (10 - fi) * n * 2 : (7 - fi) * n * 4;
    case 10: return 32 * n;
    case 11: return 10 * n;
    case 12: return 4 * n + 6;
    case 13: return 6 * n + 4;
    default: return 0;  // 1, 3, 5, 6, 7: no data
    }
}

// The header of an animation file that is not the bare record.
constexpr u32 ANIM_MAGIC_ANR1 = 0x31524E41;  // "ANR1" in file order
constexpr u32 ANIM_MAGIC_ANRS = 0x53524E41;  // "ANRS"

// One decoded key: position, then the rotation quaternion with w last.
struct AnimKey {
    f32 pos[3];
    f32 rot[4];
};
static_assert(sizeof(AnimKey) == 28);

struct AnimMarker {
    u16 frame;
    u16 mask;
};
static_assert(sizeof(AnimMarker) == 4);

struct AnimMarkerList {        // 16 bytes, then `count` markers
    u32 capacity;              // markers the list has room for (a reused list keeps its room)
    u32 reserved4;
    u32 keyCount;              // copied from the animation's record
    i32 count;
    AnimMarker markers[];
};
static_assert(sizeof(AnimMarkerList) == 16);

// A row of a built-in animation list.
struct AnimListRow {
    Ptr32<const char> name;    // base name without ".raw"
    u16 id;
    u8 kind;                   // the class byte's high nibble
    u8 cls;                    // its low nibble
    u32 flagsLow;
    u32 flagsHigh;
};
static_assert(sizeof(AnimListRow) == 16);

// Flag bits the animation core itself tests, as bit numbers of the 64-bit word.
constexpr u32 ANIMFLAG_LEVEL_SPECIFIC = 46;   // forgotten on a level restart

// ---- Tables -------------------------------------------------------------------------------

AnimData* animGetData(i32 id);               // null when not loaded or outside 0..1324
void animSetData(i32 id, AnimData* data);
u64 animGetFlags(i32 id);                    // 0 outside 0..1319
// The tables behind the calls above, read in line by the per-frame pose passes.
extern AnimData* g_animData[ANIM_DATA_IDS];
extern u32 g_animFlags[ANIM_FLAG_IDS][2];    // low, high
// The flags of a loaded animation, 0 when not loaded.
inline u64 animLoadedFlags(i32 id) {
    if (static_cast<u32>(id) >= static_cast<u32>(ANIM_FLAG_IDS) || !g_animData[id]) return 0;
    return static_cast<u64>(g_animFlags[id][1]) << 32 | g_animFlags[id][0];
}
void animSetFlags(i32 id, u32 low, u32 high);
AnimMarkerList* animGetMarkers(i32 id);      // null outside 2..1324
void animSetClass(i32 id, u32 kind, u32 cls);
u8 animGetClass(i32 id);                     // (kind << 4) | class; 0 outside 0..1319
void animClearDataTable();
void animClearMarkerTable();

// ---- Registration -------------------------------------------------------------------------

// Finds the file in the paks held in memory and registers it under the id. Mode 0 takes the
// marker lists from the level's marker pool, any other mode from local memory. 1 when the
// id now names the file's record; 0 when the file is missing or refused (logged).
i32 animFileRegister(const char* name, i32 id, i32 mode);
void animListLoad(const char* directory, const AnimListRow* rows, i32 count);
void animListUnload(const AnimListRow* rows, i32 count);
void animCutsceneBlobRegister(const char* name);
const char* animTagFileName();

// The level's marker pool: none until animMarkerPoolAlloc, which carves a new one.
void animMarkerPoolAlloc();
void animMarkerPoolForget();
u32 animMarkerPoolUsed();

// The cutscene loader's registration flag: while it is set, registered files are noted as
// the cutscene's files.
void animSetCutsceneRegistration(i32 on);
i32 animCutsceneFileCount();
const void* animCutsceneFile(i32 index);
const void* animCutsceneFirstFile();
void animCutsceneFilesClear();
void animCutsceneFirstFileForget();

// The current cutscene blob and its stream entries.
const u8* animCutsceneBlob();
i32 animCutsceneStreamCount();
const u8* animCutsceneStreamEntry(i32 index);

// ---- Sampling -----------------------------------------------------------------------------

// The keys around a time in seconds; lo == hi on a key, before the first and after the last.
void animKeyBracket(const AnimData* data, f32 seconds, i32* lo, i32* hi);
// Decodes key k of a channel; the position is multiplied by scale. Types without keys leave
// `out` as the caller filled it.
void animSampleKey(const AnimData* data, i32 channel, i32 key, AnimKey* out, f32 scale);
// Only the key's position (pos unchanged where animSampleKey leaves the key unchanged).
void animSampleKeyPosition(const AnimData* data, i32 channel, i32 key, f32 pos[3], f32 scale);
// The 32-byte record of a type 10 channel at key k (clamped to the last key).
void animSampleRecord(const AnimData* data, i32 channel, i32 key, u32 out[8]);
// The camera code's name for the same read.
inline void animTrackSample(const AnimData* data, u32 channel, i32 frame, f32 out[8]) {
    animSampleRecord(data, static_cast<i32>(channel), frame, reinterpret_cast<u32*>(out));
}
// Degrees in [0, 360), or -1 when the record has no root yaw table.
f32 animRootYawAt(const AnimData* data, f32 seconds);
// Root velocity in units per second around the time; zero when the id is not loaded.
void animRootStepAt(i32 id, f32 seconds, f32 scale, Vector3* out);
i32 animSecondsToFrame(f32 seconds);         // truncated toward zero

// ---- Level loading ------------------------------------------------------------------------

struct BindPoseRow {            // one per skeleton type
    Ptr32<Matrix4> matrices;    // bones x Matrix4, eternal memory
    Ptr32<AnimKey> keys;        // bones x AnimKey, right after the matrices
    u32 loaded;
    i32 skeletonType;
    i32 animId;
};
static_assert(sizeof(BindPoseRow) == 20);

constexpr i32 ANIM_SKELETON_TYPES = 51;   // 0..50
constexpr i32 ANIM_BINDPOSES = 19;
constexpr u32 ANIM_BINDPOSE_BYTES_PER_BONE = sizeof(Matrix4) + sizeof(AnimKey);  // 92

i32 animSkeletonBoneCount(i32 type);
BindPoseRow* animBindPose(i32 type);        // null outside 0..50

void animClearLoaded();
i32 animNeedsLoad();
void animLevelLoad(i32 showProgress);
i32 animPakOpen(const char* name);
void animPaksOpen();
void animSkelPakLoad();
void animBindPosesLoad();
void animBindPoseRegister(i32 type, i32 animId, const char* file, i32 bones, i32 allocated);
void animListsLoadOpen();
void animLevelRestart();

// The built-in lists, one per animation pack in the order the packs are tested.
struct AnimPackList {
    const char* pak;
    const AnimListRow* rows;
    i32 count;
};
constexpr i32 ANIM_LIST_COUNT = 81;
constexpr i32 ANIM_LIST_ROWS = 1266;
const AnimPackList* animPackLists();         // ANIM_LIST_COUNT entries
const AnimPackList* animFindPackList(const char* pak);  // null for a pack without a list

// The weapons of the running level whose animation packs the level opens (the level's
// weapon set), and the pack each held weapon names (null: none).
i32 animLevelWeapons(i32* out, i32 max);
const char* animHeldWeaponPak(i32 heldWeapon);
void animSetLevelWeaponsForTests(const i32* weapons, i32 count);  // count < 0: the level's own again

// ---- Level hooks --------------------------------------------------------------------------

void animLevelReset();          // clears the loaded flag
void animLevelReset2(i32 mode); // loads the level's animations; mode 1 may show progress
void animLevelReset3();
void animRestartAfter();
void animLevelStateReset();     // the level state a new game starts from

// The animation groups' level hooks (anim/animgroup.h).
void animGroupsNormalise();
void animVariantCountersReset();


// ---- Bone matrix stack --------------------------------------------------------------------
// The stack the bind-pose conversion walks the part tree with. Mode bit 1 multiplies the
// matrix onto the top (the new matrix applied first), else the matrix is stored; mode bit 0
// pushes (depth + 1), mode 2 leaves the product pending as the visible top, mode 0 replaces
// the top. A push past the capacity is refused (logged); a pop at depth 0 does nothing.
constexpr i32 ANIM_MATRIX_STACK_SLOTS = 32;
void animMatrixStackReset();
void animMatrixBaseSet(Matrix4* matrices);
Matrix4* animMatrixBase();
i32 animMatrixPush(const Matrix4* matrix, i32 mode);   // 0 when refused
i32 animMatrixPushBone(i32 bone);
void animMatrixPop();
Matrix4* animMatrixTop();
i32 animMatrixDepth();

struct PropRecord;
struct ModelInstance;
struct AnimTrack;

void animSetSizeFromRoot(PropRecord* object);
u32 animAlignUp(u32 value, u32 step);

// ---- Playback, tracks and blending ----------------------------------------------------------
// Track flags.
constexpr u32 ANIMTRACK_TURNED = 0x04;
constexpr u32 ANIMTRACK_EXTRA_SPEED = 0x20;
constexpr u32 ANIMTRACK_SYNCED = 0x40;
constexpr u32 ANIMTRACK_ATTACHED = 0x80;
constexpr u32 ANIMTRACK_ROOT_OFFSET = 0x100;
constexpr u32 ANIMTRACK_ROOT_YAW = 0x200;
constexpr u32 ANIMTRACK_MOVE_ONCE = 0x400;
constexpr u32 ANIMTRACK_YAW_ONCE = 0x800;
constexpr u32 ANIMTRACK_LINK_SUSPENDED = 0x1000;
constexpr u32 ANIMTRACK_WRAPPED = 0x2000;
constexpr u32 ANIMTRACK_START_CLEARS = 0x3fe4;

// The animation flag bits the playback and the update test (bit numbers of the 64-bit word).
constexpr u64 ANIMFLAG(i32 bit) { return 1ull << bit; }
constexpr u64 ANIMFLAG_TURNS = ANIMFLAG(10) | ANIMFLAG(11) | ANIMFLAG(12);
constexpr f32 ANIM_NO_FLOOR = -3.4028235e38f;

i32 animPlay(PropRecord* object, i32 id, f32 blend, f32 speed);
i32 animPlayEx(PropRecord* object, i32 id, f32 blend, f32 speed, u32 options);
i32 animMayStart(PropRecord* object, i32 id);
void animStart(PropRecord* object, i32 id, f32 blend, f32 speed, f32 rootScale);
i32 animPlaySynced(PropRecord* object, i32 id, i32 partner, f32 weight, f32 blend, f32 speed);
void animAttachSync(PropRecord* object, AnimTrack* track, i32 partner, f32 weight);
void animSyncTrackParam(PropRecord* object, f32 value);
f32 animGetSyncParam(PropRecord* object);
void animLinkPartner(AnimTrack* track, i32 partner, f32 weight);
f32 animLinkWeight(const AnimTrack* track);
void animSetLinkWeight(AnimTrack* track, f32 weight);
i32 animPlayAligned(PropRecord* object, i32 id, f32 blend, f32 speed, f32 heightRange);

// Phase matching of gaits; the start time of the incoming track.
f32 animPhaseStart(const AnimTrack* a, const AnimTrack* b, f32 blend);
f32 animPhaseFromMarkers(const AnimTrack* a, const AnimTrack* b);
f32 animPhaseFromGait(i32 id, f32 blend);
f32 animPhaseWrap(f32 p);
i32 animGaitClass(i32 id);
i32 animGaitOpposite(i32 oldClass, i32 newClass);

void animSetSpeed(ModelInstance* instance, f32 speed);
void animSetTrackSpeed(ModelInstance* instance, f32 speed, i32 which);
void animSetTrackTime(AnimTrack* track, f32 seconds);
f32 animGetTime(const AnimTrack* track);
f32 animCurrentTime(PropRecord* object);
void animSetCurrentTime(PropRecord* object, f32 seconds);
void animJumpToKey(ModelInstance* instance, i32 key);
void animRewind(ModelInstance* instance);
i32 animFinishBlend(ModelInstance* instance);
void animFinishBlendToEnd(ModelInstance* instance);
i32 animTrackAIsStopped(const ModelInstance* instance);
void animTrackAStop(ModelInstance* instance);
void animTrackASetSpeed(ModelInstance* instance, f32 speed);
i32 animTrackFrame(const AnimTrack* track);
void animTrackReset(AnimTrack* track, f32 seconds, f32 scale);

AnimTrack* animCurrentTrack(PropRecord* object);   // the dominant track
i32 animIsPlaying(PropRecord* object, i32 id);
i32 animIsCurrent(PropRecord* object, i32 id);
i32 animTrackAIs(PropRecord* object, i32 id);
i32 animTrackBIs(PropRecord* object, i32 id);
i32 animHasFinished(const ModelInstance* instance);
i32 animEndCountA(PropRecord* object, i32 id);
i32 animIsBlending(const ModelInstance* instance);
i32 animIsNearEnd(const ModelInstance* instance, f32 seconds);
i32 animHasFlags(PropRecord* object, u32 low, u32 high);
i32 animTrackAHasFlags(PropRecord* object, u32 low, u32 high);
i32 animTrackBHasFlags(PropRecord* object, u32 low, u32 high);
i32 animAnyTrackHasFlags(PropRecord* object, u32 low, u32 high);
i32 animCurrentClassIs(PropRecord* object, i32 cls);
i32 animCurrentKindIs(PropRecord* object, i32 kind);
AnimTrack* animFindTrack(ModelInstance* instance, i32 id);
f32 animGetScale(const PropRecord* object);
f32 animScale2(const PropRecord* object);
f32 animGetHeightOffset();
const char* animGetNameStub();

// ---- Track queries ------------------------------------------------------------------------
void animTrackKeyBracket(const AnimTrack* track, i32* lo, i32* hi);
void animTrackFrames(const AnimTrack* track, i32* current, i32* previous);  // either may be null
i32 animKeyIndexA(const ModelInstance* instance);
i32 animKeyIndexOf(const ModelInstance* instance, i32 id);
f32 animProgressA(const ModelInstance* instance);
f32 animProgress(PropRecord* object);
f32 animRootYawHalfway(PropRecord* object);
void animRootTravel(const PropRecord* object, i32 id, Vector3* out);
void animLastStepTravel(const PropRecord* object, i32 id, f32* dx, f32* dy, f32* dz);
void animRootRange(PropRecord* object, i32 axis, f32* start, f32* end, f32* frames);
// The root key position at a time: the lerp of its bracket keys.
void animRootAt(const AnimData* data, f32 seconds, f32 scale, f32 out[3]);

// ---- Markers ------------------------------------------------------------------------------
i32 animMarkerFrame(i32 id, u32 mask, i32 n);
i32 animHasMarkers(PropRecord* object);
i32 animHasMarkerMask(PropRecord* object, u32 mask);
i32 animMarkerInSpan(i32 marker, i32 current, i32 previous);
i32 animMarkerCrossed(PropRecord* object, u32 mask, i32 n);
i32 animMarkerPassed(PropRecord* object, u32 mask);
i32 animMarkerReached(PropRecord* object, u32 mask, i32 n);
i32 animMarkerWindow(PropRecord* object, u32 startMask, u32 endMask, i32* crossed);
i32 animOverlayMarkerReached(const ModelInstance* instance, u32 mask, i32 n);
i32 animCurrentFrame(PropRecord* object);

// ---- The per-tick update ----------------------------------------------------------------------
// The hook that animated objects carry in their model-matrix callback slot.
void animUpdateHook(PropRecord* object);
void animUpdatePose(PropRecord* object, i32 advance);
void animUpdate(PropRecord* object);
// Advances a track by this tick; the previous root is shifted across a loop's wrap.
void animTrackAdvance(AnimTrack* track, f32 scale);
void animBlendHelperParts(ModelInstance* instance, i32 force);
void animBuildHierarchy(ModelInstance* instance, Matrix4* matrices, i32 part, const Matrix4* parent);
void animHierarchyHook(ModelInstance* instance);
// The tick length the update advances by: the frame's ticks (0 while paused).
f32 animTickLength();

// ---- Root motion helpers ------------------------------------------------------------------
i32 animApplyRootMotion(PropRecord* object, i32 collide);
u32 animPathClear(PropRecord* object, i32 id, f32 minimumFraction, Vector3* outEnd, i32* outVisible);
void animFitStrideToDistance(PropRecord* object, f32 timeOffset, f32 cycles, f32 scale, f32 distance,
                             f32 maximumCorrection);
void animPoseRootOnly(ModelInstance* instance);
f32 animFirstKeyYaw(i32 id);
// Poses a cutscene actor's root at the cutscene's time; `cut` snaps the key fraction.
void animCutsceneRootPose(f32 seconds, i32 cut, ModelInstance* instance, f32 scale);
