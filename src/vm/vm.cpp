#include "vm/vm.h"

// No script machine runs yet, so no cutscene is ever in progress.
u32 vmIsCutsceneRunning() { return 0; }
