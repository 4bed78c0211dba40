// The per-frame step of path-animated cameras: none move yet.
#include "camera/camera.h"

void camAnimatedStep() {}
