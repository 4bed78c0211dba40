// What character movement against the level asks of the object core: gathering the objects
// and characters near a move, their contacts and penetrations.
#pragma once
#include "core/types.h"

struct MoveContext;
struct MoveContact;
struct PropRecord;
struct Vector3;

// Gathers the objects (and their wall edges) near a move over the given rooms.
void propGatherForMove(MoveContext* ctx, const f32 box[6], const i32* rooms, i32 roomCount, i32 moving,
                       u32 flags, i32 a7, i32 a8, i32 a9);
// The nearest object or character contact of a move: writes the slide part of contact when
// it is nearer than the fraction already there; the character index, or -1.
i32 propCollideMove(MoveContext* ctx, const f32 box[6], const Vector3* from, f32 radius, f32 height,
                    const f32 delta[2], MoveContact* contact);
// The nearest penetrating object for the push-out: writes the push part of contact when it
// is nearer than the distance already there.
void propNearestPenetration(MoveContext* ctx, const f32 box[6], MoveContact* contact);
i32 propExcusedFromMove(const PropRecord* owner, const MoveContext* ctx);  // 1: ignored for this mover
