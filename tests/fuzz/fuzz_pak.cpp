// Paks held whole: the image checked and registered, then every member looked up, loaded
// and read back from the image.
#include "fuzz/fuzz.h"

#include "core/packfile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBegin();
    u8* image = fuzzGameCopy(data, size);
    const i32 slot = packfileOpenImage(image, static_cast<u32>(size), MEM_LEVEL);
    if (slot < 0) return 0;
    const PakSlot* s = packfileGetSlot(slot);
    for (i32 i = 0; i < packfileGetEntryCount(slot); ++i) {
        const char* name = s->directory[i].name;
        i32 got = 0;
        packfileLoad(name, MEM_LEVEL, &got);
        packfileGetMemoryPtr(name);
        u8 head[64];
        packfileRead(name, head, sizeof head);
    }
    return 0;
}
