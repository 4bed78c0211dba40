// What the power visuals keep for the target scan: the on-screen marker flag of each object,
// the armed state of the hands, and the point of an object that powers and aims focus on.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void fxPsiClearMarkers();                             // no object shows a marker
void fxPsiMarkProp(const PropRecord* object, u32 shown);
u32 fxPsiPropMarked(const PropRecord* object);        // 1 while the object's marker is shown
// The focus bone of a posed model in the world: its point and its first axis.
bool fxPsiFocusBone(const PropRecord* object, Vector3* point, Vector3* axis);
// 0 while the active player holds a gun (the hands are armed), else 1.
i32 fxPsiArmedState();
// The focus point: a posed character's or body's focus bone (pulled back 0.25 along the bone
// when armed), an object's own focus point or named part point, else its centre.
void fxPsiGetPropFocus(PropRecord* object, Vector3* out);
