#include "camera/camera.h"

void camScreenResized(i32, i32) {}
