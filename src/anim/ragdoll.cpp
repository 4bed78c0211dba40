#include "anim/ragdoll.h"

// Stand-ins until ragdolls simulate: no ragdoll exists.
void ragdollLevelReset() {}
void ragdollLevelRestart() {}

u32 physCreateRagdoll(PropRecord*, i32) { return 0; }
void physFreeRagdoll(u32, u32* handle) {
    if (handle) *handle = 0;
}
void physPoseFromRagdoll(PropRecord*, u32) {}
void physSyncRagdollRoot(PropRecord*, u32) {}
