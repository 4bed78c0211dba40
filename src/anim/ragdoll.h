// Ragdolls: their level hooks, and the calls their owners make on them.
#pragma once
#include "core/types.h"

struct PropRecord;

void ragdollLevelReset();
void ragdollLevelRestart();

// A ragdoll for the object posed by poseAnim: its handle, 0 when none can be made.
u32 physCreateRagdoll(PropRecord* object, i32 poseAnim);
// Destroys the ragdoll and clears *handle; nothing for a null handle or 0.
void physFreeRagdoll(u32 ignored, u32* handle);
// The ragdoll's bodies written into the object's pose animation.
void physPoseFromRagdoll(PropRecord* object, u32 ragdoll);
// The object moved with the ragdoll's root.
void physSyncRagdollRoot(PropRecord* object, u32 ragdoll);
