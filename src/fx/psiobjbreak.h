// The power visuals' break of a held object on contact.
#pragma once
#include "core/types.h"

struct PropRecord;
struct MotionContact;

// A moving body's contact callback: an object that is still whole breaks when it strikes
// something while a power holds it.
void fxPsiObjBreakIfIntact(PropRecord* prop, MotionContact* contact, f32 normalSpeed);
