// Noticeable events posted at a point, and what made them.
#pragma once
#include "core/types.h"

struct Vector3;

// Posts (or renews, given an old handle) an AI stimulus event; its handle.
u32 eventPost(u32 oldHandle, const Vector3* position, i32 pad, u32 kind, f32 radius, f32 seconds);
void eventSetSource(u32 handle, i32 shotType, u32 objectHandle);
