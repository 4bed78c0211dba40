// What character movement against the level asks of the object core: the near list of
// characters and solid objects around a move, the sweep against them and the push out.
#pragma once
#include "core/types.h"

struct MoveContext;
struct MoveContact;
struct PropRecord;
struct Vector3;

constexpr i32 PROP_NEAR_MAX = 16;

// A push out of an object: a horizontal direction, the distance left and the pusher.
struct PropPush {
    f32 dir[2];
    f32 distance;
    PropRecord* pusher;
};

// Fills the near list (at most 16) from the collision lists of the rooms: live characters
// and solid objects (definition bit 1, bit 2 only withGeometry; 0x2000 only withAsked) of a
// type outside typeMask whose boxes meet box. Objects with walls give them to the move's
// gathered walls first.
void propGatherNearMover(MoveContext* ctx, const f32 box[6], const i32* rooms, i32 roomCount, i32 withGeometry,
                         u32 typeMask, i32 withAsked, i32 skip800);
i32 propNearCount();
PropRecord* propNearGet(i32 i);
// While a log is set, the near gathers note each room whose collision list they walk, once;
// a room past the log's size marks it full. Null stops the noting.
constexpr i32 PROP_NEAR_LOG_ROOMS = 6;
struct PropNearRoomLog {
    i32 n;
    bool full;
    i32 rooms[PROP_NEAR_LOG_ROOMS];
};
void propNearLogRooms(PropNearRoomLog* log);
// What the near gathers, a pick of the listed boxes and the sweeps read of one object of a
// room's collision list: its model, type, the flag bits they test, handle, box (half
// extents, centre offset, position) and walls, and of those the gathers take further
// (characters, objects with walls, moving footprints) their definition and its flags,
// motion, the walls' layers and a character's radius. The walls' own records are the
// caller's to note.
struct PropSeen {
    PropRecord* p;
    u32 head[4];            // model, type, flags (the bits read), 0
    u32 box[8];             // half extents, centre offset, the position's x and y
    u32 z, handle, faces;
    i32 faceCount;
    u32 def, defFlags, motion, layers;
    f32 chrRadius;
};
void propSeeList(PropRecord* const* list, i32 count, PropSeen* out);
// Whether each of count listed objects reads as seen.
bool propListAsSeen(PropRecord* const* list, i32 count, const PropSeen* seen);
// The mover's circle (x 0.55 for a character) swept by delta against the near characters and
// moving footprints: writes the slide part of out when earlier than its fraction; the
// character slot hit, or -1.
// Only the entries whose bits are set in entries take part.
i32 propSweepCircleNear(MoveContext* ctx, const Vector3* from, f32 radius, const f32 delta[2], MoveContact* out,
                        u32 entries = ~0u);
// The near entries (by bit) whose boxes meet box, as the gather tests them.
u32 propNearMeeting(const f32 box[6]);
// The deepest push of a near character or footprint on point: writes the push part of out
// when one pushes.
void propPushOutNear(MoveContext* ctx, const Vector3* point, f32 radius, f32 height, MoveContact* out);
// A point inside the prop's footprint leaves by the nearest reachable edge: point moves there
// and out holds the direction from the prop and a tenth of radius. 0 when not inside.
i32 propPushOutOfFootprint(MoveContext* ctx, PropRecord* prop, Vector3* point, f32 radius, f32 height,
                           PropPush* out);
// A closing door met by a mover: 1 (a player just blocks, others reopen it).
i32 propDoorBlocksMover(PropRecord* door, MoveContext* ctx);
f32 propChrRadius(const PropRecord* chrProp);
i32 propExcusedFromMove(const PropRecord* owner, const MoveContext* ctx);  // 1: ignored for this mover
