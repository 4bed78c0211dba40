// An object's line through the world (a punch, a blade, a held weapon's tip) and the moving
// bodies gathered around a box.
#include "props/prop.h"
#include "props/propcontacts.h"

#include "bg/bg.h"
#include "character/chr.h"
#include "character/chrrayhit.h"
#include "character/chrrecord.h"
#include "fx/fxglassstandin.h"
#include "player/player.h"
#include "player/playerview.h"
#include "props/motion.h"
#include "props/motionint.h"

namespace {

// Both limits size a stack array and are also passed to the room query that fills it, so array and
// limit have to change together.
constexpr i32 CROSS_ROOMS = 30;
constexpr i32 GATHER_ROOMS = 10;
// Bits of propMoveCollideEx's lineFlags. The alternative start is tested first, so it wins when
// both bits are set and altFrom is given.
constexpr u32 LINE_ALT_START = 0x1;
constexpr u32 LINE_CHR_TARGET = 0x2;

bool live(const PropRecord* p) { return p->handle != 0 && !(p->flags & PROP_FLAG_FREE); }

// Where the line is reckoned from: the controlling player's eye, else the character's head,
// else the object itself; and the room it stands in.
Vector3 referencePoint(const PropRecord* prop) {
    // A player whose eye position can't be had falls through to the character's head, so some
    // point always comes back.
    const PlayerRecord* p = prop->ownerPlayer.get();
    f32 eye[3];
    if (p && playerGetEyePosition(p, eye)) return {eye[0], eye[1], eye[2]};
    if (const ChrRecord* chr = chrRecordOf(prop)) return {chr->headPos[0], chr->headPos[1], chr->headPos[2]};
    return {prop->position[0], prop->position[1], prop->position[2]};
}

// The line's start comes without a room, so it is searched for from ref, whose room is taken as
// known, towards the start.
i32 roomAlong(const Vector3& ref, i32 room, const Vector3* to) {
    const Vector3 d = {to->x - ref.x, to->y - ref.y, to->z - ref.z};
    return bgFindRoomAlongSegment(&ref, room, &d, 0);
}

void lineBox(const Vector3* a, const Vector3* b, f32 box[6]) {
    // Reads x, y and z as an array, which needs them adjacent in Vector3. The box is minima, then
    // maxima: (2,0,5) and (1,3,5) give {1,0,5,2,3,5}.
    const f32* p = &a->x;
    const f32* q = &b->x;
    for (i32 k = 0; k < 3; ++k) {
        box[k] = p[k] < q[k] ? p[k] : q[k];
        box[3 + k] = p[k] < q[k] ? q[k] : p[k];
    }
}

// The object ray walk with the object's own ray flag off, so that the line never meets its
// own object.
PropRecord* castWithout(PropRecord* prop, i32 room, const Vector3* from, const Vector3* to, u32 rayFlags,
                        Vector3* point, Vector3* normal) {
    const Vector3 d = {to->x - from->x, to->y - from->y, to->z - from->z};
    // The whole flag word is put back after the cast, so a change made to this object's flags
    // during the walk would be lost.
    const u32 saved = prop->flags;
    prop->flags &= ~0x20u;
    PropRecord* hit = bgRayCastObjects(room, from, &d, 0, point, normal, nullptr, 0, static_cast<i32>(rayFlags), 0);
    prop->flags = saved;
    return hit;
}

}  // namespace

PropRecord* propMoveCollideEx(PropRecord* prop, const Vector3* from, const Vector3* to, Vector3* outPoint,
                              Vector3* outNormal, i32* outPart, i32 skipAltCast, u32 rayFlags, u32 lineFlags,
                              Vector3* altFrom, const Vector3* targetCentre, const CapsuleDims* targetDims,
                              const Matrix4* targetFrame) {
    // Set before the argument checks, so the caller reads -1 on every null return. outPoint and
    // outNormal are left untouched on a miss.
    if (outPart) *outPart = -1;
    if (!prop || !from || !to) return nullptr;
    const Vector3 ref = referencePoint(prop);
    const i32 room = roomAlong(ref, prop->room, from);

    f32 box[6];
    lineBox(from, to, box);
    i32 rooms[CROSS_ROOMS];
    // The glass pass covers the rooms of the line's bounding box and runs before the cast, whether
    // or not anything is hit. It takes from, even when the cast below starts at altFrom.
    const i32 n = bgFindRoomsInBox(box, rooms, CROSS_ROOMS);
    for (i32 i = 0; i < n; ++i) fxGlassCrossRoom(rooms[i], prop, from, to);

    PropRecord* hit = nullptr;
    Vector3 point = *to, normal = {0, 0, 0};
    i32 part = -1;
    // altFrom moves up to the line's end after each call, so successive ends A, B, C test A to B,
    // then B to C. With skipAltCast it still moves, but nothing is cast and the result is null.
    if ((lineFlags & LINE_ALT_START) && altFrom) {
        if (!skipAltCast) {
            const i32 altRoom = roomAlong(ref, prop->room, altFrom);
            hit = castWithout(prop, altRoom, altFrom, to, rayFlags, &point, &normal);
        }
        *altFrom = *to;
    } else if ((lineFlags & LINE_CHR_TARGET) && targetCentre && targetDims && targetFrame) {
        // A capsule (a held weapon) against the body of the character's target only.
        const ChrRecord* chr = chrRecordOf(prop);
        // Without a character or a target there is no hit; this branch does not fall back to the
        // ray.
        PropRecord* target = chr ? chr->target.get() : nullptr;
        i32 zone = -1;
        if (target && chrCapsuleHitTest(target, targetCentre, targetDims, targetFrame, &point, &normal, &zone)) {
            hit = target;
            part = zone;
        }
    } else {
        hit = castWithout(prop, room, from, to, rayFlags, &point, &normal);
    }
    if (!hit) return nullptr;
    if (outPoint) *outPoint = point;
    if (outNormal) *outNormal = normal;
    // A zone from the capsule test wins. Otherwise a character that was hit is asked for its last
    // hit part, and other objects give -1.
    if (outPart) *outPart = part >= 0 ? part : hit->type == PROP_TYPE_CHR ? chrGetLastHitPart(hit) : -1;
    return hit;
}

PropRecord* propMoveCollide(PropRecord* prop, const Vector3* from, const Vector3* to, Vector3* outPoint,
                            Vector3* outNormal, i32* outPart) {
    return propMoveCollideEx(prop, from, to, outPoint, outNormal, outPart, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

i32 propGatherMoving(i32 room, const f32 box[6], u32 wantedBits, u32 unwantedBits, PropRecord** out, i32 max) {
    if (!box || !out || max <= 0) return 0;
    i32 rooms[GATHER_ROOMS];
    const i32 roomCount = bgQueryRoomsInBox(room, box, rooms, GATHER_ROOMS);
    i32 n = 0;
    for (i32 r = 0; r < roomCount && n < max; ++r) {
        i32 count = 0;
        PropRecord* const* list = propCollisionList(rooms[r], &count);
        for (i32 i = 0; list && i < count && n < max; ++i) {
            PropRecord* p = list[i];
            // Null and freed entries are dropped before their motion record is looked up; objects
            // without one don't count as moving.
            const MotionRecord* m = p && live(p) ? motionOfProp(p) : nullptr;
            if (!m || !propBoxMeets(p, box)) continue;
            // One wanted bit is enough, and zero wanted bits accept any body; one unwanted bit
            // rejects. With wanted 0x3 and unwanted 0x4, flags 0x1 pass and 0x5 fail.
            if (wantedBits && !(m->flags & wantedBits)) continue;
            if (m->flags & unwantedBits) continue;
            out[n++] = p;
        }
    }
    return n;
}
