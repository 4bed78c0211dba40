// Model instances: the per-object state of a drawn model (its tracks and layers, lighting
// state and per-frame draw overrides), the level's instance pool, creation and release.
#pragma once
#include "core/types.h"
#include "model/ob.h"

struct PropRecord;
struct PropDef;
struct SkeletonRecord;
struct BindPoseRow;

// One animation track (track A, track B, and the two tracks of the upper-body layer).
struct AnimTrack {
    u32 animId;            // 0 empty
    f32 time;              // seconds
    f32 previousTime;
    f32 root[3];           // root key position at the current time
    f32 previousRoot[3];
    f32 rootDelta[3];      // root motion of the last update
    f32 speed;             // 1.0 real time, negative backwards
    u32 reserved;
    f32 rootOffset[3];     // flags 0x100 / 0x400
    f32 yawOffset;         // degrees, flags 0x200 / 0x800
    f32 extraForwardSpeed; // flag 0x20
    u32 endReached;
    u32 flags;
    u32 partnerAnimId;     // flags 0x40 / 0x80
    f32 partnerWeight;
    f32 partnerRoot[3];
};
static_assert(sizeof(AnimTrack) == 104);
static_assert(offsetof(AnimTrack, speed) == 48);
static_assert(offsetof(AnimTrack, endReached) == 76);
static_assert(offsetof(AnimTrack, partnerRoot) == 92);

// The aiming pose layer, before track A.
struct GunPoseLayer {
    u32 mask;              // bones of the current pose
    u32 previousMask;
    u32 poseAnim;
    u32 previousPoseAnim;
    u32 poseState;         // 1 none, 2 pulse rising, 4 pulse falling, 8 crossfade
    f32 poseWeight;
    f32 poseDuration;
    f32 poseElapsed;
    f32 aimYawTarget, aimPitchTarget;
    f32 smoothedYaw, smoothedPitch;  // -999.0: take the target at once
    f32 fadeDuration;
    f32 fadeElapsed;
    u32 masterFlags;       // 1 off, 2 on, 4 fading in, 8 fading out, 0x10 aim resolved
};
static_assert(sizeof(GunPoseLayer) == 60);
static_assert(offsetof(GunPoseLayer, smoothedYaw) == 40);

// The upper-body layer, after track B.
struct OverlayLayer {
    u32 state;             // 1 off, 2 fading in, 4 on, 8 fading out
    u32 mask1;
    u32 mask2;
    AnimTrack first;
    AnimTrack second;      // id 0 when none
    f32 crossfadeFraction;
    f32 crossfadeElapsed;
    f32 crossfadeDuration;
    f32 weight;
    f32 fadeElapsed;
    f32 fadeDuration;
    f32 endLead;
};
static_assert(sizeof(OverlayLayer) == 248);
static_assert(offsetof(OverlayLayer, second) == 116);

struct ModelInstance {
    Ptr32<PropRecord> owner;
    Ptr32<ModelHeader> model;            // 0 marks a free pool slot
    Ptr32<ModelInstance> lowerDetail1;
    Ptr32<ModelInstance> lowerDetail2;
    Ptr32<ModelHeader> baseModel;
    Ptr32<f32> boneMatrices;             // 64 bytes per bone slot
    Ptr32<f32> poseCopy;
    Ptr32<f32> frameBoneBlock;
    u32 frameWords[4];                   // words 8-11
    u32 word12;
    u32 partMask;
    i16 lightKinds[2];                   // -1 before the first lighting
    f32 blendedLights[12];               // positions of lights 0 and 1, then their colours
    Ptr32<void> lightConstants;
    u8 ambient[4];                       // red, green, blue, level
    u8 addTint[3];
    u8 fadeAmount;
    Ptr32<BindPoseRow> skeletonRow;
    Ptr32<SkeletonRecord> skeleton;
    u32 word32;
    Ptr32<SkeletonRecord> skeletonCopy;
    GunPoseLayer gunPose;
    AnimTrack trackA;
    AnimTrack trackB;
    f32 bodyOffset;
    OverlayLayer overlay;
    i32 afterOverlay0;                   // -1 at creation
    u32 afterOverlay1;
    u32 afterOverlay2;
    f32 blendValue;
    f32 blendFraction;
    f32 blendElapsed;
    u32 animFlags;                       // bit 0: no root motion
    Ptr32<ModelStreamSet> streamOverrides;  // one set per part and pass, or 0
    Ptr32<ModelTextureRow> privateTextures;
    Ptr32<ModelMaterial> privateMaterials;
    u16 drawFlags;                       // bit 0 alpha-only colour writes, bit 1 cull mode 1
    u8 blendMode;                        // 255 none
    u8 depthMode;                        // 255 none
    u8 blendModeValue;
    u8 fadeColour[3];
};
static_assert(sizeof(ModelInstance) == 704);
static_assert(offsetof(ModelInstance, lightKinds) == 56);
static_assert(offsetof(ModelInstance, ambient) == 112);
static_assert(offsetof(ModelInstance, gunPose) == 136);
static_assert(offsetof(ModelInstance, trackA) == 196);
static_assert(offsetof(ModelInstance, trackB) == 300);
static_assert(offsetof(ModelInstance, overlay) == 408);
static_assert(offsetof(ModelInstance, streamOverrides) == 684);
static_assert(offsetof(ModelInstance, drawFlags) == 696);
static_assert(offsetof(ModelInstance, fadeColour) == 701);

constexpr i32 OB_INSTANCE_MAX = 550;
constexpr i32 OB_INSTANCE_MAX_FRONTEND = 20;  // level 101
constexpr u32 OB_CREATE_WORK_SIZE = 16384;    // four boss scratch blocks
constexpr u32 OB_SKELETON_BONES_MAX = OB_CREATE_WORK_SIZE / 192;  // bones whose matrices and work fit it

// ---- The pool -------------------------------------------------------------------------------
void obInstancesInit();     // new level: the pool from level memory, cleared
void obInstancesReset();    // restart: every slot free
ModelInstance* obInstancePool();
i32 obInstanceCapacity();
i32 obInstanceUsedCount();
i32 obInstanceFreeCount();
i32 obInstanceIndex(const ModelInstance* instance);

// Null (logged) when the pool is full or the definition has no model.
ModelInstance* obCreateInstance(PropRecord* owner, PropDef* definition);
void obFreeInstance(ModelInstance* instance);
// Frees every used instance of a listed model without counting the slots free.
void obDropInstancesOfModels(ModelHeader* const* models, i32 count);
i32 obIsUnanimated(const ModelInstance* instance);

void obResetInstanceDrawState(ModelInstance* instance);

// ---- Per-frame overrides (frame memory; gone with the next draw-state reset) ------------------
// Overrides set bit 2 of the owner's frameFlags, so the object code resets them next frame.
// A slot, material, part or pass outside the model does nothing.
constexpr u8 OB_MODE_NONE = 255;
// Blend and depth modes are stored as bytes: a caller's -1 is OB_MODE_NONE.
void obSetInstanceDrawModes(ModelInstance* instance, i32 blendMode, i32 ignored, i32 depthMode, i32 blendValue);
void obSetPartDrawModes(ModelInstance* instance, i32 part, i32 blendMode, i32 depthMode, i32 blendValue);
void obSetInstanceTint(ModelInstance* instance, f32 fade, u8 red, u8 green, u8 blue);
// Word 0 of private texture row `slot` (the private rows are made on first use this frame).
void obSetInstanceTexture(ModelInstance* instance, i32 slot, i32 texture);
// A frame copy of the model's texture rows with their end row; null without rows.
ModelTextureRow* obPrivateTextureRows(ModelInstance* instance);
ModelMaterial* obCopyInstanceMaterials(ModelInstance* instance);
void obSetInstanceMaterials(ModelInstance* instance, ModelMaterial* rows);
void obClearInstanceMaterials(ModelInstance* instance, i32 clearChanged);
// The private row's texture matrix for this frame (the private rows are made when missing).
void obSetInstanceMaterialMatrix(ModelInstance* instance, i32 material, Matrix4* matrix);
i32 obCountTextureRows(const ModelHeader* header);   // before the end row
i32 obCountMaterialRows(const ModelHeader* header);  // with the end row; 0 without rows

// Replacement streams, bits of `which`: 1 positions, 2 texture coordinates, 4 colours,
// 8 strip entries, 16 normals, 32 packed texture coordinates (read back with 2 or 32).
constexpr u32 OB_STREAM_POSITIONS = 1;
constexpr u32 OB_STREAM_VAVS = 2;
constexpr u32 OB_STREAM_COLOURS = 4;
constexpr u32 OB_STREAM_STRIPS = 8;
constexpr u32 OB_STREAM_NORMALS = 16;
constexpr u32 OB_STREAM_PACKED_VAVS = 32;
void obAllocStreamOverrides(ModelInstance* instance);
void obCreateStreamOverride(ModelInstance* instance, i32 part, i32 pass, u32 which);
// The replacement stream or null; the counts are written whenever the pass has batches.
void* obGetStreamOverride(ModelInstance* instance, i32 part, i32 pass, u32 which, i32* batchCount, i32* stripCount,
                          i32* vertexCount);
// First vertex plus vertex count of the pass's last batch; 0 without a batch list.
i32 obPartPassVertexCount(const ModelPart* part, i32 pass);
// Strip entries up to the last strip of the pass's last batch; 0 without a batch list.
i32 obPartPassStripCount(const ModelPart* part, i32 pass);
// A frame copy of the pose for an object with a lower-detail instance.
void obCopyPoseMatrices(PropRecord* object);

// ---- Stand-ins of the emitter module and the upper-body layer --------------------------------
void obRegisterEmitterLights(ModelInstance* instance);
void obRemoveEmitterLights(ModelInstance* instance);
void obSpawnEmitterEffects(ModelInstance* instance);
void animOverlayReset(ModelInstance* instance);
