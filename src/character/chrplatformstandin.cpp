/*
 * An empty body: point and facing come back unchanged.
 */
#include "character/chrplatformstandin.h"

void chrPlatformCarry(ChrRecord*, Vector3*, f32*) {}
