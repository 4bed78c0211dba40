// Until telekinesis keeps the strength in the object's own record: one value per prop slot.
#include "props/proptkhold.h"

#include "props/prop.h"

namespace {
f32 s_strength[PROP_MAX];

i32 slotOf(const PropRecord* p) {
    const PropRecord* base = propGetArray();
    if (!p || !base || p < base || p >= base + PROP_MAX) return -1;
    return static_cast<i32>(p - base);
}
}  // namespace

f32 propTkStrength(const PropRecord* prop) {
    const i32 i = slotOf(prop);
    return i < 0 ? 0.0f : s_strength[i];
}

void propTkSetStrength(PropRecord* prop, f32 strength) {
    const i32 i = slotOf(prop);
    if (i >= 0) s_strength[i] = strength;
}
