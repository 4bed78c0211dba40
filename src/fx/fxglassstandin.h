// Glass that a moving body breaks: the panes of a room that the segment from `from` to `to`
// passes through (until the glass is built, none breaks).
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct Vector3;

void fxGlassHitRoom(PlayerRecord* player, i32 room, const Vector3* from, const Vector3* to, i32 kind, f32 extra);
