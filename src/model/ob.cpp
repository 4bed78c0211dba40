#include "model/ob.h"

// Stand-ins until models load: a model without textures registers none.
void obPreloadModelTextures(const char*) {}
void obReloadModelTextures(const char*) {}
void obPreloadMemoryModelTextures(const char*) {}

// No model pak is streamed and no model is kept per level yet.
void obLevelReset() {}
void obLevelReset2() {}
void obLevelReset3() {}
void obLevelRestart() {}
void obLevelRestart2() {}
void obLevelRestart3() {}
void obLevelEnd2() {}
void obAsyncPakService() {}
void obInitAnim(void*, i32, i32) {}
