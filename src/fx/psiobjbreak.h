// The callbacks that level data and level code give breakable screen-like objects (monitors and
// sets with a glass front): the break itself, the break of a still intact object set moving, and
// the sparks of a moving one striking something hard.
#pragma once
#include "core/types.h"

struct PropRecord;
struct MotionContact;

// Callback slot 1 (the prop's health reached zero): the glass shatters with sparks and a crash.
void fxPsiObjBreak(PropRecord* prop, i32 extra);
// The function of a motion description, run when the object's body starts moving (its first
// contact): arms the impact sparks and breaks the object once while its health is above zero.
void fxPsiObjBreakIfIntact(PropRecord* prop, MotionContact* contact, f32 normalSpeed);
// A moving object's contact: sparks when it strikes hard (speed negative while closing).
void fxPsiObjImpact(PropRecord* prop, MotionContact* contact, f32 normalSpeed);
