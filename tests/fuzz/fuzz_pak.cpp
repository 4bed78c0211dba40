// Paks held whole: the image checked and registered, then every member looked up, loaded
// and read back from the image.
#include "fuzz/fuzz.h"

#include "core/packfile.h"

#include <cstring>

void fuzzOne(const uint8_t* data, size_t size) {
    u8* image = fuzzGameCopy(data, size);
    const i32 slot = packfileOpenImage(image, static_cast<u32>(size), MEM_LEVEL);
    if (slot < 0) return;
    const PakSlot* s = packfileGetSlot(slot);
    for (i32 i = 0; i < packfileGetEntryCount(slot); ++i) {
        const char* name = s->directory[i].name;
        i32 got = 0;
        packfileLoad(name, MEM_LEVEL, &got);
        packfileGetMemoryPtr(name);
        // A direct read of a name found nowhere ends the process by design: the game reads
        // only names it found.
        u8 head[64];
        if (packfileFind(name, PAK_FIND_ANY, nullptr)) packfileRead(name, head, sizeof head);
    }
}
