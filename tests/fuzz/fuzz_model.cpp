// Models with their collision trees: a loose model file through the game's loader, twice
// (the second load finds the relocated file again), then its indexed entry.
#include "fuzz/fuzz.h"

#include "model/ob.h"

void fuzzOne(const uint8_t* data, size_t size) {
    obLevelReset2();
    fuzzPut("models/fuzz.raw", data, size);
    obLoad("models/fuzz.raw");
    obLoad("models/fuzz.raw");
    obLoadIndexedEntry("models/fuzz.raw", 1);
}
