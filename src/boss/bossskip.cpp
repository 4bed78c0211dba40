#include "boss/bossskip.h"

// No cutscene is ever skipped until the frame loop runs them.
u32 bossIsFastForwarding() { return 0; }
