#include "model/ob.h"

// Stand-ins until models load: a model without textures registers none.
void obPreloadModelTextures(const char*) {}
void obReloadModelTextures(const char*) {}
void obPreloadMemoryModelTextures(const char*) {}
