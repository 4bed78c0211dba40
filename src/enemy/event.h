// Noticeable events: their level hooks.
#pragma once
#include "core/types.h"

void eventLevelReset();
void eventLevelRestart();
struct PropRecord;
u32 eventPostFromObject(u32 handle, PropRecord* object, i32 pad, u32 kind, f32 radius, f32 seconds);

// Whether an animation started after hearing an event of these kind bits wants the gun pose
// (0 until the noticeable events carry their pose rules).
i32 eventKindWantsGunPose(i32 id, u32 kindBits);
u32 eventGetKind(u32 handle);              // the kind bits of a live event, 0 when gone
void eventSetLifetime(u32 handle, f32 seconds);
