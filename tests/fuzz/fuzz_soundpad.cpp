// Sound pads: the level's sound pad text.
#include "fuzz/fuzz.h"

#include "world/soundpad.h"

void fuzzOne(const uint8_t* data, size_t size) {
    soundPadLoadText(reinterpret_cast<const char*>(fuzzGameCopy(data, size)), static_cast<u32>(size));
    soundPadLevelEnd();
}
