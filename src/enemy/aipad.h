// What the pads and the movement ask of the AI: an object's current pad, the cost of a pad
// and the bump between two characters.
#pragma once
#include "core/types.h"

struct PropRecord;

// 0 when the object has no current pad; else its pad index (a second or dynamic pad answers
// the main pad it belongs to) and the pad's position.
i32 aiObjectPad(const PropRecord* object, i32* outPad, f32* outPos);
f32 aiPadCost(i32 pad);
void aiCharacterContact(i32 chr, i32 other);
