// Least bodies until the instance lighting is built: instances stay unlit.
#include "model/oblight.h"

void obSetupLighting(ModelInstance*) {}

void obGetObjectLighting(ModelInstance*, AmbientColour* out) {
    if (out) *out = AmbientColour{1.0f, 1.0f, 1.0f, 1.0f};
}
