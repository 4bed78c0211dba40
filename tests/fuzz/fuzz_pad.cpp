// Pads: the level's pad file.
#include "fuzz/fuzz.h"

#include "world/pad.h"

void fuzzOne(const uint8_t* data, size_t size) {
    padLoadImage(fuzzGameCopy(data, size), static_cast<i32>(size), 0);
    padLoadImage(nullptr, 0, 0);
}
