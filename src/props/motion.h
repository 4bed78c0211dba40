// Rigid-body motion: its level hooks.
#pragma once
#include "core/types.h"

void motionLevelReset();
void motionLevelRestart();
struct PropRecord;
void* motionAlloc(PropRecord* object);  // a free rigid-body motion record, or null
void motionStart(void* motion, PropRecord* object, f32 inverseMass, f32 rate, const f32* params);
void motionUpdate();                   // steps every awake body
void propStopMotion(PropRecord* object);  // frees the object's motion record
