#include "vm/vm.h"

#include "core/time.h"

// No script machine runs yet, so no cutscene is in progress unless one is posed.
namespace {
i32 s_poseAge;
i32 s_poseTicks;  // updates left of the posed cutscene
}  // namespace

u32 vmIsCutsceneRunning() { return s_poseTicks > 0 ? 1 : 0; }

void vmMake() {}
void vmResetAfter() {}
void vmLevelRestart() {}
void vmUpdate() {
    if (s_poseTicks > 0) --s_poseTicks;
}
void vmDrawOverlay() {}
u32 vmCutsceneSkipping() { return s_poseTicks > 0 ? 1 : 0; }
i32 vmCutsceneSkipTick() { return static_cast<i32>(static_cast<i64>(realTicks) - s_poseAge); }
u32 vmIsBlockingCutscene() { return 0; }

void vmStandInPoseSkip(i32 age, i32 ticks) {
    s_poseAge = age;
    s_poseTicks = ticks > 0 ? ticks : 0;
}
