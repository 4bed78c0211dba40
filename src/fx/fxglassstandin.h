// Glass that a moving body or a ray meets: the panes of a room that the segment from `from` to
// `to` passes through, and the panes an object ray walk crosses (until the glass is built, none
// breaks and no ray meets a pane).
#pragma once
#include "core/types.h"

struct GlassHitList;
struct PlayerRecord;
struct PropRecord;
struct Vector3;

void fxGlassHitRoom(PlayerRecord* player, i32 room, const Vector3* from, const Vector3* to, i32 kind, f32 extra);
// A moving object crossing the glass of a room's objects.
void fxGlassCrossRoom(i32 room, PropRecord* mover, const Vector3* from, const Vector3* to);
// The object's intact panes against a ray within *distance (squared): true with the nearest
// hit, *distance lowered; hits go on the list.
bool fxGlassRayTest(PropRecord* object, const Vector3* start, const Vector3* delta, i32 unbounded, GlassHitList* list,
                    Vector3* outPoint, Vector3* outNormal, f32* distance);
// The list's hits beyond distance (squared) are dropped.
void fxGlassTrimHits(GlassHitList* list, f32 distance);
