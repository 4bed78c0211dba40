#include "anim/lipsync.h"

// Until lip sync is built a line gives no keys.
i32 animLipSyncFromText(const char*, void*) { return 0; }
void* animLipSyncAlloc(i32) { return nullptr; }
