#include "model/obsettexture.h"

// Stand-in until instances keep their own texture lists: nothing changes.
void obSetInstanceTexture(ModelInstance*, i32, i32) {}
