// Small prop helpers for the script commands and the level set-up: flag words by selector,
// the strict box test and whether a prop rests on its floor.
#include "props/propint.h"

u32* propFlagWord(i32 selector, PropRecord* prop) {
    if (!prop) return nullptr;
    if (selector == 0 || selector == 1) return &prop->flags;
    if (selector == 2) return &prop->marks;
    return nullptr;
}

// A selector outside 0..2 names no word: nothing is read or changed.
bool propFlagsAll(PropRecord* prop, i32 selector, u32 bits) {
    const u32* w = propFlagWord(selector, prop);
    return w && (*w & bits) == bits;
}
u32 propFlagsAny(PropRecord* prop, i32 selector, u32 bits) {
    const u32* w = propFlagWord(selector, prop);
    return w ? *w & bits : 0;
}
void propFlagsSet(PropRecord* prop, i32 selector, u32 bits) {
    if (u32* w = propFlagWord(selector, prop)) *w |= bits;
}
void propFlagsClear(PropRecord* prop, i32 selector, u32 bits) {
    if (u32* w = propFlagWord(selector, prop)) *w &= ~bits;
}

bool propBoxContains(const PropRecord* prop, const f32* point) {
    if (!prop || !point) return false;
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = prop->position[k] + prop->centreOffset[k];
        if (!(point[k] > c - prop->halfExtents[k] && point[k] < c + prop->halfExtents[k])) return false;
    }
    return true;
}

bool propRestsOnFloor(const PropRecord* prop) {
    return prop && prop->spawnPosition[1] >= prop->floorHeight && prop->spawnPosition[1] < prop->floorHeight + 0.05f;
}
