// Flame and spray marks that a character's spray leaves: hidden from the owner's own view, or
// only in it.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct Vector3;

void markAddChrOthers(i32 style, ChrRecord* owner, const Vector3* position, const Vector3* velocity, f32 lifetime);
void markAddChrView(i32 style, ChrRecord* owner, const Vector3* position, const Vector3* velocity, f32 lifetime);
i32 markPickFlameType();
// Test hook: marks counted since the last call with reset.
i32 markChrCountForTests(i32 reset);
