// Device meshes: a loose model file through the game's loader, then its rigid and skinned
// meshes built on the null device as the first instance of a level builds them.
#include "fuzz/fuzz.h"

#include "model/ob.h"
#include "platform/win32_mesh.h"

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzGraphicsDevice();
    obLevelReset2();
    fuzzPut("models/fuzz.raw", data, size);
    if (ModelHeader* h = obLoad("models/fuzz.raw")) {
        meshCreateForModel(h, 0);
        meshCreateForModel(h, 1);
    }
    meshLevelRelease();
}
