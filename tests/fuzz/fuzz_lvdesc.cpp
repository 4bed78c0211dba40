// Level descriptors: a descriptor image applied to the level's descriptor.
#include "fuzz/fuzz.h"

#include "lv/lvdesc.h"

void fuzzOne(const uint8_t* data, size_t size) {
    static LevelDescriptor d;
    d = LevelDescriptor{};
    lvApplyDescriptorImage(&d, fuzzGameCopy(data, size), static_cast<u32>(size), "data/lvdesc10.raw");
    lvDescriptorInvalidate();
}
