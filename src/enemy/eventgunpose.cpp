#include "enemy/event.h"

// Stand-in until the noticeable events carry their pose rules.
i32 eventKindWantsGunPose(i32, u32) { return 0; }
