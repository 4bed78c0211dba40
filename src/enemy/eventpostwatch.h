// Test hook of the events: every eventPost call is reported when set.
#pragma once
#include "core/types.h"

struct Vector3;
typedef void (*EventPostWatchFn)(const Vector3* position, u32 kind, f32 radius, f32 seconds);
void eventPostSetWatchForTests(EventPostWatchFn fn);
