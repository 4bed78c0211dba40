// Models: ray hit tests against the collision polygons of an instance's parts, the hit
// record the shot and effect code read afterwards, and the collision-tree check at load.
#pragma once
#include "core/types.h"

struct Matrix4;
struct ModelCollision;
struct ModelCollisionNode;
struct ModelInstance;
struct ModelMaterial;
struct RayQuery;
struct Vector3;

// Filter word of the ray tests.
constexpr u32 OB_RAY_SKIP_FLAG4000000 = 0x08;   // skip filtered materials with 0x4000000
constexpr u32 OB_RAY_SKIP_FLAG8000000 = 0x10;   // skip filtered materials with 0x8000000
constexpr u32 OB_RAY_TWO_SIDED = 0x40;
constexpr u32 OB_RAY_ROOMS_ONLY = 0x80;         // only objects of type 2
constexpr u32 OB_RAY_SKIP_TYPE19 = 0x100;       // skip filtered materials of type 19

// Material flags the ray tests read.
constexpr u32 OB_MAT_RAY_DEFAULT = 0x1;         // seen by the default filter
constexpr u32 OB_MAT_RAY_FILTERED = 0x2;        // the filter decides
constexpr u32 OB_MAT_RAY_NEVER = 0x80000;
constexpr u32 OB_MAT_RAY_EXCLUDE8 = 0x4000000;
constexpr u32 OB_MAT_RAY_EXCLUDE16 = 0x8000000;

constexpr f32 OB_RAY_UNBOUNDED = 3.4028235e38f;

// The polygon last hit: 8 words.
struct ModelHitRecord {
    Ptr32<ModelInstance> instance;
    i32 part;
    i32 pass;
    i32 batch;
    i32 polygon;
    i32 texture;                     // stage 0 texture of the material, -1 without material
    u32 materialType;
    u32 materialFlags;
};
static_assert(sizeof(ModelHitRecord) == 32);

// The segment start..start + delta (unbounded: the ray from start along delta) against
// the instance's parts; the nearest hit's point and normal (facing against the ray).
// Writes the working hit record; only obCommitLastHit saves it.
i32 obRayHitModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, i32 unbounded,
                  Vector3* outPoint, Vector3* outNormal, u32 filter);
// Whether obRayHitModel would hit with a point whose squared distance from the start
// (x * x + y * y + z * z of the point minus the start) is under limit2: the same answer, often
// from fewer polygons (it may end at the first hit that settles it). Leaves the working and
// saved hit records as they were.
i32 obRayMeetsModel(ModelInstance* instance, const Vector3* start, const Vector3* delta, i32 unbounded, u32 filter,
                    f32 limit2);
void obCommitLastHit();
void obSaveLastHit(const ModelHitRecord* record);
void obGetLastHit(ModelHitRecord* out);
const ModelHitRecord* obWorkingHit();  // the record the last polygon hit wrote

// The tree below `node` whose box (part space) is `box`; 1 when one of its polygons was hit.
i32 obRayHitPart(ModelInstance* instance, i32 part, const ModelCollision* record, i32 node, const f32 box[6],
                 RayQuery* ray, Vector3* outPoint, Vector3* outNormal, u32 filter);
// point and direction into the space of `matrix` (translation removed, transposed rotation).
void obRayToSpace(Vector3* outDirection, Vector3* outPoint, const Vector3* direction, const Vector3* point,
                  const Matrix4* matrix);
// A child's byte box inside its parent's box.
void obNodeBox(f32 out[6], const ModelCollisionNode* node, const f32 parent[6]);
// The same box as the tree walk works it out (in out), and the walk's answer whether the ray
// meets it (by the quick test for a finite ray and box, as the laid-out walk): the same box and
// answer as obNodeBox and geomRayQueryOverlapsBox.
u32 obNodeBoxMeets(const RayQuery* ray, const ModelCollisionNode* node, const f32 parent[6], f32 out[6]);
// 1 when a polygon of `pass` with this material (null: none) is seen by the filter.
i32 obMaterialRayFilter(const ModelMaterial* material, u32 filter, i32 pass);

// The ray walk lays each collision tree out on its first walk and keeps it until the level's
// reset: the same boxes tested in the same order. Off: every tree walked as it lies (tests
// compare the two).
void obRayTreesEnable(bool on);
void obRayTreesReset();
// obRayHitModel and obRayMeetsModel keep the answers of rays through still rooms until the
// level's reset: the same answers and working records (a kept full answer also answers the
// yes/no cast; a yes/no answer answers only its own limit). Off (tests): every ray cast afresh, the kept answers left as
// they are (each still answers only the ray, room and placing it was kept for).
void obRayRoomMemoEnable(bool on);

// Load check of a collision tree whose nodes begin at `nodesOffset` of a `size`-byte file:
// false (logged) when a child lies past the file, a leaf's polygons past the record's
// count, or the walk finds more nodes than the file holds (a cycle).
bool obCollisionTreeFits(const ModelCollision* record, u32 nodesOffset, u32 size);

// The average vertex colour of the polygon a hit record names, per byte in the stream's byte
// order: 0 without a part or a polygon there, 0x5f5f5f5f for a skinned part or one without
// vertex colours (and for a polygon without vertices).
u32 obHitAverageColour(const ModelHitRecord* hit);
