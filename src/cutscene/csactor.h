// Cutscene actors: the character models (CHR files) with their posed meshes, bone
// matrices and shadow textures, and the props that prop actors move.
#pragma once
#include "platform/win32_cs_ob.h"

constexpr u32 CSCHR_MAGIC = 0x31524843;        // "CHR1" in file order
constexpr u32 CSCHR_DEFERRED = 0x8;            // drawn after the other actors
constexpr u32 CSCHR_PASS0 = 0x20;              // 0x20 << pass: a group is drawn in that pass
constexpr u32 CSCHR_BONE_RELATIVE = 0x100;     // vertices already relative to their bones
constexpr u32 CSCHR_POSED = 0x2;
constexpr i32 CSCHR_MAX_BONES = 64;
constexpr i32 CS_SHADOW_TEXTURE_SIZE = 512;
constexpr i32 CS_POSE_ANIM_ID = 2;             // a model's first animation, for its posed mesh
constexpr u32 CS_PROP_ACTOR_FLAGS = 0x40000000u | 2u;
constexpr i32 CS_PROP_ROOM_NONE = 273;         // the global object list

struct CsBoneRow {
    i8 parent;                 // -1 none
    i8 firstChild;
    i8 nextSibling;
    u8 pad;
};
static_assert(sizeof(CsBoneRow) == 4);

// The CHR file's header; relocated in place once (offsets into pointers).
struct CsChrModel {
    u32 magic;
    u32 flags;                 // CSCHR_*
    CutsceneModelData mesh;
    u32 boneCount;
    Ptr32<CsBoneRow> bones;
    Ptr32<u8> groupPasses;     // per group: bit p drawn in pass p
    Ptr32<f32> groupBounds;    // per group: six floats, grown when the mesh is posed
    f32 offset[3];             // added to 16-bit positions
    f32 extraRadius;
    i32 skeletonType;          // of the bind pose, -1 none
    u32 relocated;             // 1 relocated, | CSCHR_POSED once the vertices are posed
    f32 radius;                // for culling, from the bone chains
};
static_assert(sizeof(CsChrModel) == 80);
static_assert(offsetof(CsChrModel, mesh) == 8);
static_assert(offsetof(CsChrModel, boneCount) == 36);
static_assert(offsetof(CsChrModel, skeletonType) == 68);

struct CsInfo;
struct Matrix4;
struct CsModelActor;
struct CsModelEntry;
struct PropRecord;

// Checks and relocates a CHR file held in memory; null (logged) when it is not one or an
// offset or count leaves the file. A file relocated before is returned as it is.
CsChrModel* csactorChrLoad(void* file, i32 size);
// A model actor's bone matrices and 512 x 512 shadow texture; `slot` 0..49 picks its room.
void csactorModelActorInit(CsModelActor* actor, i32 slot);
// The posed mesh, built once from the model's first animation (the file, registered as
// animation 2; else the actor's own animation `animId`), and its device mesh.
void csactorPosedMesh(CsModelActor* actor, const char* animFile, i32 animId);
// Bone matrices of the actor's animation at `seconds`; `cut` snaps the key fraction.
void csactorPose(CsModelActor* actor, i32 animId, f32 seconds, i32 cut);
const CsModelActor* csactorOfSlot(i32 slot);
// Level end: the actors' shadow textures are given back.
void csactorRelease();
const Matrix4* csactorBoneMatrices(const CsModelActor* actor);  // skinning matrices
const f32* csactorRootMotion(const CsModelActor* actor);
// The actor pass: visible model actors are posed and their shadows asked to be painted.
void csactorPoseAll(CsInfo* info);

// A prop actor's prop: the model (from the preload list) on the entry's definition slot,
// playing the animation; null when the model is not loaded.
PropRecord* csactorPropCreate(CsModelEntry* entry, const char* modelPath, i32 animId);
// Started props inside their window are animated at the cutscene time and marked visible.
void csactorPropsUpdate(CsInfo* info);

// The draw passes (from the cutscene draw).
void csactorDrawPass(CsInfo* info, i32 pass);
void csactorDrawDeferred();
void csactorDrawShadows(CsInfo* info);
void csactorSetHighlight(PropRecord* prop);  // the highlighted prop of the frame, null none
i32 csactorDeferredCount();
