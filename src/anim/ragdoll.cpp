#include "anim/ragdoll.h"

// Stand-ins until ragdolls simulate: no ragdoll exists.
void ragdollLevelReset() {}
void ragdollLevelRestart() {}
