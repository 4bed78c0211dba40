// A prop's bounding box, its rooms, its floor and the world-space copies of its model's
// walls and floors: rebuilt when the prop moves or turns.
#include "props/propint.h"

#include "bg/bg.h"
#include "core/maths.h"
#include "fx/fxemitter.h"
#include "fx/lightbeam.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obhit.h"
#include "model/obinstance.h"
#include "model/obspace.h"
#include "props/propmodel.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
constexpr u32 PROPDEF_FLAG_TURN_BY_YAW = 0x40000;  // turning parts move their walls about y only
constexpr u16 ROOM_FLAG_EXCLUSIVE = ROOM_FLAG_LEVEL;  // marked by level code
constexpr i32 PROP_ROOMS_MAX = 10;

// Where this holds, the builders below return at once and no walls, floors or emitters are placed
// for the prop.
bool propSharesModelLists(const PropRecord* p) {
    return p->type == PROP_TYPE_ROOM && g_gameSetupCurrent.level != LEVEL_SPECIAL;
}

const ModelHeader* propModelOf(const PropRecord* p) {
    const ModelInstance* in = p->model.get();
    return in ? in->model.get() : nullptr;
}

// The bone matrix of a part when the prop is posed and the model has bones, else null.
const Matrix4* propPartBone(const PropRecord* p, const ModelPart* part) {
    const ModelInstance* in = p->model.get();
    const ModelHeader* h = in ? in->model.get() : nullptr;
    // Null makes the callers use the point as modelled, moved by the prop's matrix alone. A frozen
    // pose counts as no pose.
    if (!h || h->skin <= 0 || !in->boneMatrices || (p->flags & PROP_FLAG_POSE_FROZEN)) return nullptr;
    return obPartBoneMatrix(in, part);
}

// A part point by its bone: the whole bone, or for turning-by-yaw definitions only the
// bone's yaw about its own position.
Vector3 propPointByBone(const Matrix4* bone, bool yawOnly, const Vector3& v) {
    if (!bone) return v;
    if (!yawOnly) return obPointOut(bone, v);
    const f32 fx = bone->m[8], fy = bone->m[9], fz = bone->m[10];  // the bone's forward axis
    // The level share of the forward axis: 1 when it lies flat, 0 when it points straight up or
    // down. Near 0 there is no heading to take a yaw from, so the point is left alone. The tiny
    // term avoids a division by zero.
    const f32 cosPitch = std::sqrt(fx * fx + fz * fz) / std::sqrt(fx * fx + fy * fy + fz * fz + 1e-30f);
    if (cosPitch < 0.0001f) return v;
    Matrix4 turn;
    // Turns about y through the bone's own position: a forward axis of (1, 0, 0) gives a quarter
    // turn, (0, 0, 1) none.
    mtxTranslationRotY(&turn, bone->m[12], bone->m[13], bone->m[14], std::atan2(fx, fz));
    return obPointOut(&turn, v);
}

void propGrow(f32 mn[3], f32 mx[3], const f32 v[3]) {
    for (i32 k = 0; k < 3; ++k) {
        if (v[k] < mn[k]) mn[k] = v[k];
        if (v[k] > mx[k]) mx[k] = v[k];
    }
}
}  // namespace

// Finds the box by the first source that answers: a handler, then a callback, then the model's box
// turned with the prop. The result is half sizes and a centre relative to the prop's position,
// which the room and floor searches here read, so it has to be up to date before them.
void propComputeBounds(PropRecord* p) {
    if (!p) return;
    const ModelHeader* h = propModelOf(p);
    if (propBoundsForChr(p) && !(p->flags & PROP_FLAG_POSED)) return;
    if (h && h->skin > 0 && !(p->flags & PROP_FLAG_POSED) && !(p->flags & PROP_FLAG_POSE_FROZEN) &&
        !propIsChrBody(p))
        return;  // bones not built this frame: the last bounds stand
    // A nonzero answer means the box has been dealt with, and nothing below may overwrite it.
    if (propCallHandler(p, PROP_SLOT_BOUNDS, 0)) return;
    if (propCallSlot(p, PROP_CALLBACK_BOUNDS, 0)) return;
    f32 half[3], centre[3];
    // The posed box is asked for only when the flag and the low mark bit are both set.
    const bool posed = (p->flags & PROP_FLAG_POSED) && (p->marks & 1);
    if (!propGetModelBox(p, half, centre, posed ? 1 : 0)) return;
    Matrix4 rot;
    propBuildMatrix(&rot, p, 0, 0);
    propBoxTransform(&rot, half, centre);
    std::memcpy(p->halfExtents, half, sizeof half);
    std::memcpy(p->centreOffset, centre, sizeof centre);
    if (p->faceCount <= 0 || !p->faces) return;
    // The walls stand inside the box: grow it to them.
    f32 mn[3], mx[3];
    for (i32 k = 0; k < 3; ++k) {
        mn[k] = centre[k] - half[k];
        mx[k] = centre[k] + half[k];
    }
    for (i32 i = 0; i < p->faceCount; ++i) {
        const WallEdge* e = reinterpret_cast<const WallEdge*>(static_cast<Ptr32<u8>*>(p->faces.get())[i].get());
        if (!e) continue;
        // The walls are in world space and the box is relative to the prop, so the position is
        // taken off. The walls must have been built for the present position, or the box would
        // stretch towards the old place.
        const f32 lo[3] = {e->a[0] - p->position[0], e->a[1] - p->position[1], e->a[2] - p->position[2]};
        // Adds the same corner at the height of the edge's b end: with the prop at y 10 and ends
        // at 10 and 12, the box takes in heights 0 to 2.
        const f32 hi[3] = {lo[0], e->b[1] - p->position[1], lo[2]};
        propGrow(mn, mx, lo);
        propGrow(mn, mx, hi);
    }
    propBoxFromMinMax(mn, mx, p->halfExtents, p->centreOffset);
}

namespace {
// The emitter list starts as the model's set-ups; each word becomes the handle of the
// emitter spawned from it (null when the pool is full).
void propSpawnEmitters(PropRecord* p) {
    FxEmitterSlot* list = static_cast<FxEmitterSlot*>(p->emitters.get());
    for (i32 i = 0; list && i < p->emitterCount; ++i) {
        // The set-up must be read before the word is cleared, as the handle takes its place. A
        // second pass over the same list would take handles for set-ups.
        FxEmitterSetup* setup = reinterpret_cast<FxEmitterSetup*>(reinterpret_cast<Ptr32<u8>*>(list)[i].get());
        list[i] = nullptr;
        fxEmitterSpawnOnObject(&list[i], setup, p);
    }
}
}  // namespace

void propCreateWorldLists(PropRecord* p) {
    if (!p) return;
    // Emptied first, so a prop without a model is left with no lists instead of old ones.
    p->faceCount = p->floorPolyCount = p->glassCount = p->emitterCount = p->generatorCount = 0;
    p->faces = p->floorPolys = p->glassPanes = p->emitters = p->generators = nullptr;
    if (!propModelOf(p)) return;
    // Has to come first: the spawning and placing below work on the lists made here.
    propMakeCollisionCopy(p);
    propSpawnEmitters(p);
    if (propSharesModelLists(p)) return;
    // Placed without bones, so parts start out as modelled.
    propPlaceEmitters(p, 0);
    fxLightBeamPlace(p, 0);
    propBuildWorldFaces(p, 0);
    propBuildWorldFloors(p, 0);
    Ptr32<u8>* floors = static_cast<Ptr32<u8>*>(p->floorPolys.get());
    for (i32 i = 0; floors && i < p->floorPolyCount; ++i)
        if (u8* f = floors[i].get()) std::memset(f + 12, 0, 4);
}

void propBuildWorldFaces(PropRecord* p, i32 withBones) {
    const ModelHeader* h = p ? propModelOf(p) : nullptr;
    if (!h || !(p->flags & PROP_FLAG_OWN_COLLISION) || !p->faces || propSharesModelLists(p)) return;
    const ModelInstance* in = p->model.get();
    Ptr32<u8>* out = static_cast<Ptr32<u8>*>(p->faces.get());
    // Counted from the model over its parts, selected or not. The prop's faceCount will not do, as
    // it is cut down below to the parts now selected, and a later rebuild may select more.
    i32 capacity = 0;
    for (i32 i = 0; i < h->partCount; ++i)
        if (obPart(h, i)->listB) capacity += obPart(h, i)->countB;
    Matrix4 m;
    propBuildMatrix(&m, p, 1, 0);
    const bool yawOnly = (propDefGetFlags(p->def) & PROPDEF_FLAG_TURN_BY_YAW) != 0;
    i32 n = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        // Walls of parts that are not selected are left out, and those after them move up in the
        // list.
        if (!part->listB || !obPartSelected(in, part)) continue;
        const Matrix4* bone = withBones ? propPartBone(p, part) : nullptr;
        // Where this part's copies begin, needed to turn neighbour links into places in the prop's
        // own list.
        const i32 first = n;
        for (i32 k = 0; k < part->countB && n < capacity; ++k) {
            const WallEdge* src = reinterpret_cast<const WallEdge*>(part->listB.get()[k].get());
            WallEdge* dst = reinterpret_cast<WallEdge*>(out[n].get());
            if (!src || !dst) continue;
            dst->layerMask = src->layerMask;
            dst->flags = src->flags;
            Vector3 a = {src->a[0], src->a[1], src->a[2]}, b = {src->b[0], src->b[1], src->b[2]};
            // The bone moves the point within the model first, then the prop's matrix takes it to
            // the world; the other order would turn the part about the wrong place.
            a = obPointOut(&m, propPointByBone(bone, yawOnly, a));
            b = obPointOut(&m, propPointByBone(bone, yawOnly, b));
            dst->a[0] = a.x, dst->a[1] = a.y, dst->a[2] = a.z;
            dst->b[0] = b.x, dst->b[1] = b.y, dst->b[2] = b.z;
            // Worked out anew because turning can swap the ends: a at x 4 and b at x 1 give 1 to
            // 4.
            dst->xMin = a.x < b.x ? a.x : b.x;
            dst->xMax = a.x < b.x ? b.x : a.x;
            dst->zMin = a.z < b.z ? a.z : b.z;
            dst->zMax = a.z < b.z ? b.z : a.z;
            dst->cameraSetup = src->cameraSetup;
            // Neighbours of the same outline become the prop's own faces.
            auto own = [&](const WallEdge* link) -> WallEdge* {
                // Copies stand in the order of the part's list, so source j is found at first + j.
                // Its address is enough, even if that wall has not been filled in yet. A link to a
                // wall outside the part becomes null.
                for (i32 j = 0; link && j < part->countB; ++j)
                    if (reinterpret_cast<const WallEdge*>(part->listB.get()[j].get()) == link && first + j < capacity)
                        return reinterpret_cast<WallEdge*>(out[first + j].get());
                return nullptr;
            };
            dst->nextA = own(src->nextA.get());
            dst->nextB = own(src->nextB.get());
            ++n;
        }
    }
    p->faceCount = n;
}

void propBuildWorldFloors(PropRecord* p, i32 withBones) {
    const ModelHeader* h = p ? propModelOf(p) : nullptr;
    // Unlike the walls, parts are not tested for being selected here, and the floor count stays as
    // it was.
    if (!h || !(p->flags & PROP_FLAG_OWN_COLLISION) || p->floorPolyCount <= 0 || propSharesModelLists(p)) return;
    Ptr32<u8>* out = static_cast<Ptr32<u8>*>(p->floorPolys.get());
    Matrix4 m;
    propBuildMatrix(&m, p, 1, 0);
    i32 n = 0;
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const Matrix4* bone = withBones ? propPartBone(p, part) : nullptr;
        for (i32 k = 0; part->listA && k < part->countA && n < p->floorPolyCount; ++k) {
            const u8* srcBytes = part->listA.get()[k].get();
            if (!srcBytes) continue;
            const FloorFace* src = reinterpret_cast<const FloorFace*>(srcBytes);
            // The index moves on for each source face, even when the copy is then skipped, so
            // later faces still meet their own copies.
            FloorFace* dst = reinterpret_cast<FloorFace*>(out[n++].get());
            // The vertices lie right behind the face, so a different count would mean writing past
            // the copy or filling it in part.
            if (!dst || dst->vertexCount != src->vertexCount) continue;
            // Starts inside out, so the first vertex sets both ends of each range.
            dst->xMin = dst->zMin = FLT_MAX;
            dst->xMax = dst->zMax = -FLT_MAX;
            const FloorVertex* sv = reinterpret_cast<const FloorVertex*>(srcBytes + sizeof(FloorFace));
            FloorVertex* dv = reinterpret_cast<FloorVertex*>(reinterpret_cast<u8*>(dst) + sizeof(FloorFace));
            for (u32 v = 0; v < src->vertexCount; ++v) {
                Vector3 at = obPointOut(&m, propPointByBone(bone, false, {sv[v].x, sv[v].y, sv[v].z}));
                // A direction, so it is turned without being moved, and by the prop's matrix alone
                // even when the part has a bone.
                Vector3 dir = obVectorOut(&m, {sv[v].ex, 0.0f, sv[v].ez});
                dv[v].x = at.x, dv[v].y = at.y, dv[v].z = at.z;
                dv[v].ex = dir.x, dv[v].ez = dir.z;
                dv[v].colour = sv[v].colour;
                if (at.x < dst->xMin) dst->xMin = at.x;
                if (at.x > dst->xMax) dst->xMax = at.x;
                if (at.z < dst->zMin) dst->zMin = at.z;
                if (at.z > dst->zMax) dst->zMax = at.z;
            }
        }
    }
}

void propPlaceEmitters(PropRecord* p, i32 withBones) {
    const ModelHeader* h = p ? propModelOf(p) : nullptr;
    FxEmitterSlot* list = p ? static_cast<FxEmitterSlot*>(p->emitters.get()) : nullptr;
    if (!h || !list || p->emitterCount <= 0 || propSharesModelLists(p)) return;
    Matrix4 m;
    propBuildMatrix(&m, p, 1, 0);
    i32 n = 0;
    for (i32 i = 0; i < h->partCount && n < p->emitterCount; ++i) {
        const ModelPart* part = obPart(h, i);
        const Matrix4* bone = withBones ? propPartBone(p, part) : nullptr;
        for (i32 k = 0; part->listD && k < part->countD && n < p->emitterCount; ++k) {
            const FxEmitterSetup* s = reinterpret_cast<const FxEmitterSetup*>(part->listD.get()[k].get());
            // Set-ups without a description take no place in the list; counting them would shift
            // the emitters after them.
            if (!s || !s->desc) continue;  // not listed
            FxEmitter* e = list[n++];
            // The slot may be empty or its emitter may now serve another set-up, and then it must
            // not be moved.
            if (!e || e->setup.get() != s) continue;
            Vector3 at = obPointOut(&m, propPointByBone(bone, false, s->positionOffset));
            // The same order as for the position, bone and then prop, but with turning alone.
            Vector3 dir = bone ? obVectorOut(bone, s->directionOffset) : s->directionOffset;
            dir = obVectorOut(&m, dir);
            fxEmitterSetPosition(e, &at);
            fxEmitterSetDirection(e, &dir);
        }
    }
}

void propAssignRooms(PropRecord* p) {
    if (!p) return;
    if (p->type == PROP_TYPE_ROOM) {
        p->room = p->def - BG_ROOM_PROP_BASE;
        p->rooms[0] = p->room;
        p->roomCount = 1;
        return;
    }
    // Here the rooms already set are kept and no search is made.
    if ((p->flags & PROP_FLAG_FLOOR_ROOM) || p->room > 250) return;
    f32 box[6];
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = p->position[k] + p->centreOffset[k];
        // Position 10, offset 1 and half size 2 give a range from 9 to 13.
        box[k] = c - p->halfExtents[k];
        box[3 + k] = c + p->halfExtents[k];
    }
    i32 rooms[PROP_ROOMS_MAX];
    i32 n = bgRoomCount() > 0 ? bgFindRoomsInBox(box, rooms, PROP_ROOMS_MAX) : 0;
    if (n < 0) n = 0;
    if (n > PROP_ROOMS_MAX) n = PROP_ROOMS_MAX;
    // A box wholly inside a room marked exclusive drops the unmarked rooms.
    if (n > 1) {
        bool inside = false;
        for (i32 k = 0; k < n && !inside; ++k) {
            const RoomInfo* r = bgRoomGet(rooms[k]);
            if (!r || !(r->flags & ROOM_FLAG_EXCLUSIVE)) continue;
            inside = true;
            for (i32 a = 0; a < 3; ++a)
                if (box[a] < r->boxA[a] || box[3 + a] > r->boxA[3 + a]) inside = false;
        }
        if (inside)
            for (i32 k = 0; k < n;) {
                const RoomInfo* r = bgRoomGet(rooms[k]);
                if (r && (r->flags & ROOM_FLAG_EXCLUSIVE)) {
                    ++k;
                    continue;
                }
                // The last room fills the gap and k stays, so that the moved room is tested too.
                // With only 7 marked, 3, 7, 9 becomes 9, 7 and then 7. The marked room around the
                // box remains, so the list cannot end up empty.
                rooms[k] = rooms[--n];
            }
    }
    p->roomCount = static_cast<i8>(n);
    bool kept = false;
    for (i32 k = 0; k < n; ++k) {
        p->rooms[k] = rooms[k];
        kept |= rooms[k] == p->room;
    }
    const bool attached = p->parentModel && (p->flags & 0x40000000u);
    // An attached prop keeps the room it has and takes one from the search only when it has none.
    if (attached) {
        if (p->room == 0 && n > 0) p->room = rooms[0];
    } else if ((!kept || p->room == 0) && n > 0) {
        p->room = rooms[0];
    }
}

void propSampleFloor(PropRecord* p) {
    if (!p || p->room >= 252) return;  // a player's space takes that player's floor
    if (PropRecord* parent = p->parentModel && (p->flags & 0x40000000u) ? p->parentModel->owner.get() : nullptr) {
        // Guards against a prop that is its own parent, which would recurse without end.
        if (parent != p) {
            // The parent is sampled first, so the child copies a fresh floor and not an earlier
            // one.
            propSampleFloor(parent);
            p->floorFace = parent->floorFace;
            p->floorHeight = parent->floorHeight;
        }
        return;
    }
    if (p->type == PROP_TYPE_CHR || p->room < 1 || p->room > 250) return;  // characters: their movement's floor
    // Samples at the height of the box centre, but under the prop's position and not under the
    // centre of the box.
    const Vector3 at = {p->position[0], p->position[1] + p->centreOffset[1], p->position[2]};
    auto tryRoom = [&](i32 room) {
        if (room < 1 || room > bgRoomCount()) return false;
        void* face = nullptr;
        const f32 y = floorFaceListHeight(bgRoomFaceCount(room, 1), bgRoomFaceList(room, 1), 0xFFFFFFFFu, &at, 0.0f, &face);
        // A room without a floor here leaves the prop's floor untouched, so if no room has one,
        // the last floor found stays.
        if (!face || y == -FLT_MAX) return false;
        p->floorHeight = y;
        p->floorFace = face;
        return true;
    };
    // The prop's own room goes first and the first room with a floor wins, even if another has a
    // higher one.
    if (tryRoom(p->room)) return;
    for (i32 k = 0; k < p->roomCount; ++k)
        if (p->rooms[k] != p->room && tryRoom(p->rooms[k])) return;
}
