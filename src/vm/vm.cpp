#include "vm/vm.h"

// No script machine runs yet, so no cutscene is ever in progress.
u32 vmIsCutsceneRunning() { return 0; }

void vmMake() {}
void vmResetAfter() {}
void vmLevelRestart() {}
void vmUpdate() {}
void vmDrawOverlay() {}
u32 vmCutsceneSkipping() { return 0; }
u32 vmSkipIconStepDue() { return 1; }
u32 vmIsBlockingCutscene() { return 0; }
