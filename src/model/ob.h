// Models: the preload hooks of the model loader.
#pragma once
#include "core/types.h"

// Registers the textures of a model that the preload list has loaded (kinds 2 and 6).
void obPreloadModelTextures(const char* modelName);
// The same after a restart has read a kind-6 model again.
void obReloadModelTextures(const char* modelName);
// The same for a model inside a pak held whole in memory (kind 7).
void obPreloadMemoryModelTextures(const char* modelName);

// Level hooks of the model loader.
void obLevelReset();
void obLevelReset2();
void obLevelReset3();
void obLevelRestart();
void obLevelRestart2();
void obLevelRestart3();
void obLevelEnd2();
void obAsyncPakService();
void obInitAnim(void* model, i32 animation, i32 argument);
