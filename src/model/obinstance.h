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

// ---- Stand-ins of the emitter module and the upper-body layer --------------------------------
void obRegisterEmitterLights(ModelInstance* instance);
void obRemoveEmitterLights(ModelInstance* instance);
void obSpawnEmitterEffects(ModelInstance* instance);
void animOverlayReset(ModelInstance* instance);
