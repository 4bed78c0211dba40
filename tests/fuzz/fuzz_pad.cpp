// Pads: the level's pad file.
#include "fuzz/fuzz.h"

#include "world/pad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBegin();
    padLoadImage(fuzzGameCopy(data, size), static_cast<i32>(size), 0);
    padLoadImage(nullptr, 0, 0);
    return 0;
}
