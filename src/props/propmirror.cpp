// Reflections: a reflective floor and mirror walls of a room draw an object up to three more
// times, mirrored. mirrorModes keeps two bits per draw slot (0 none, 1 across a plane of
// constant x, 2 across the floor, 3 across a plane of constant z), bit 30 hides the object
// from the direct view and bit 31 asks for the slots to be worked out again; the planes are
// mirrorPlanes[slot], and entry 3 doubles as a floor reflection's sinking offset.
#include "props/propint.h"
#include "props/propmirror.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/time.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "world/floor.h"
#include "world/move.h"

#include <cstring>

namespace {

constexpr u32 PROPDEF_NO_REFLECTIONS = 0x10000;
constexpr u32 FLOOR_FACE_REFLECTIVE = 0x80;   // byte 8 of a floor face
constexpr f32 SINK_PER_TICK = 0.002f;
constexpr f32 SINK_MAX = 0.1f;
constexpr i32 PROP_CHAIN_MAX = 8;

bool isAttached(const PropRecord* p) { return p->parentModel && p->parentModel->owner && p->parentModel->owner.get() != p; }

i32 axisOfMode(u32 mode) { return mode == 1 ? 0 : mode == 2 ? 1 : 2; }

// The slot's mode with its plane: 0 for none.
u32 slotMode(const PropRecord* p, i32 slot, f32* plane) {
    if (slot < 1 || slot > 3) return 0;
    *plane = p->mirrorPlanes[slot];
    return (p->mirrorModes >> (2 * slot)) & 3u;
}

void setSlot(PropRecord* p, i32 slot, u32 mode, f32 plane) {
    p->mirrorModes |= mode << (2 * slot);
    p->mirrorPlanes[slot] = plane;
}

// The floor a reflection is cast on: a character's own from its movement, another object's
// from the floor query at its centre.
bool floorUnder(const PropRecord* p, const void** face, f32* height) {
    if (p->type == PROP_TYPE_CHR) return propChrFloor(p, face, height);
    Vector3 at;
    propGetCentre(&at, p);
    void* f = nullptr;
    u32 flags = 0;
    *height = floorGetHeight(&at, 0.1f, 0.1f, &f, &flags, 0, 0);
    *face = f;
    return f != nullptr;
}

bool sinks(const PropRecord* p) {
    if (p->type == PROP_TYPE_BODY || propIsChrBodyPart(p)) return true;
    return p->type == PROP_TYPE_CHR && propChrIsDown(p);
}

}  // namespace

void propComputeReflections(PropRecord* p) {
    if (!p || !(p->mirrorModes & PROP_MIRROR_RECOMPUTE)) return;
    if (isAttached(p)) {
        PropRecord* parent = p->parentModel->owner.get();
        propComputeReflections(parent);
        p->mirrorModes = parent->mirrorModes;
        std::memcpy(p->mirrorPlanes, parent->mirrorPlanes, sizeof p->mirrorPlanes);
        return;
    }
    p->mirrorModes &= 0x7FFFFF00u;
    if (propDefGetFlags(p->def) & PROPDEF_NO_REFLECTIONS) return;
    const RoomInfo* room = bgRoomGet(p->room);
    if (!room) return;
    i32 slot = 1;
    if (room->flags & ROOM_FLAG_SPECIAL_FLOOR) {
        const void* face = nullptr;
        f32 height = 0.0f;
        const bool reflective =
            floorUnder(p, &face, &height) && (static_cast<const u8*>(face)[8] & FLOOR_FACE_REFLECTIVE);
        if (reflective) {
            if (sinks(p)) {
                f32 sink = p->mirrorPlanes[3] + gameTicksF * SINK_PER_TICK;
                p->mirrorPlanes[3] = sink < SINK_MAX ? sink : SINK_MAX;
                height -= p->mirrorPlanes[3];
            } else if (p->type == PROP_TYPE_CHR) {
                p->mirrorPlanes[3] = 0.0f;
            }
            setSlot(p, 1, PROP_MIRROR_FLOOR, height);
        }
        if (reflective || p->type != PROP_TYPE_CHR) slot = 2;
    }
    const ModelHeader* h = room->model.get();
    if (!(room->flags & ROOM_FLAG_SPECIAL_WALL) || !h) return;
    for (i32 i = 0; i < h->partCount && slot <= 3; ++i) {
        const ModelPart* part = obPart(h, i);
        for (i32 k = 0; part->listB && k < part->countB && slot <= 3; ++k) {
            const WallEdge* w = reinterpret_cast<const WallEdge*>(part->listB.get()[k].get());
            if (!w || !(w->flags & WALL_EDGE_SPECIAL)) continue;
            if (w->zMax - w->zMin <= w->xMax - w->xMin) {
                if (p->position[0] < w->xMin || p->position[0] > w->xMax) continue;
                setSlot(p, slot++, PROP_MIRROR_Z, w->a[2]);
            } else {
                if (p->position[2] < w->zMin || p->position[2] > w->zMax) continue;
                setSlot(p, slot++, PROP_MIRROR_X, w->a[0]);
            }
        }
    }
}

bool propVisibleInSlot(PropRecord* p, i32 slot) {
    if (!p) return false;
    for (i32 n = 0; p->type == PROP_TYPE_POSE_DOUBLE && p->linkedProp && n < PROP_CHAIN_MAX; ++n) p = p->linkedProp;
    if (slot == 0) return !(p->mirrorModes & PROP_MIRROR_HIDDEN);
    if (slot < 1 || slot > 3) return false;
    // A room's own object is the room: it is not mirrored in itself.
    if (p->type == PROP_TYPE_ROOM || p->cameraSpace || p->rotationMode == 0 || p->room < 1 || p->room > bgRoomCount())
        return false;
    if (p->mirrorModes & PROP_MIRROR_RECOMPUTE) propComputeReflections(p);
    f32 plane = 0.0f;
    const u32 mode = slotMode(p, slot, &plane);
    if (mode == 0) return false;
    // A first-person view leaves out the floor reflection of what it hides from itself.
    if (mode == PROP_MIRROR_FLOOR && (p->mirrorModes & PROP_MIRROR_HIDDEN) && currentCamera &&
        (currentCamera->flags & CAM_FLAG_SNAP))
        return false;
    return true;
}

void propGetCentre(Vector3* out, const PropRecord* p) {
    out->x = p->position[0] + p->centreOffset[0];
    out->y = p->position[1] + p->centreOffset[1];
    out->z = p->position[2] + p->centreOffset[2];
    if (p->cameraSpace && currentCamera && currentCamera->cameraToWorld) mtxTransformPoint(currentCamera->cameraToWorld, out);
}

void propMirrorPoint(Vector3* out, const PropRecord* p, i32 slot, i32 what) {
    if (what == 1) *out = {p->centreOffset[0], p->centreOffset[1], p->centreOffset[2]};
    else if (what == 2) propGetCentre(out, p);
    else *out = {p->position[0], p->position[1], p->position[2]};
    f32 plane = 0.0f;
    const u32 mode = slotMode(p, slot, &plane);
    if (mode == 0) return;
    f32& v = (&out->x)[axisOfMode(mode)];
    v = what == 1 ? -v : 2.0f * plane - v;
}

void propMirrorMatrix(Matrix4* m, const PropRecord* p, i32 slot, i32 withTranslation) {
    f32 plane = 0.0f;
    const u32 mode = slotMode(p, slot, &plane);
    if (mode == 0) return;
    const i32 axis = axisOfMode(mode);
    // Row vectors: the world axis is a column of the rotation.
    for (i32 r = 0; r < 3; ++r) m->m[r * 4 + axis] = -m->m[r * 4 + axis];
    if (withTranslation) m->m[12 + axis] = 2.0f * plane - p->position[axis];
}

void propReflectedBox(PropRecord* p, Vector3 corners[8]) {
    f32 mn[3], mx[3];
    propReflectedBounds(p, mn, mx);
    for (i32 i = 0; i < 8; ++i) corners[i] = {i & 1 ? mx[0] : mn[0], i & 2 ? mx[1] : mn[1], i & 4 ? mx[2] : mn[2]};
}
