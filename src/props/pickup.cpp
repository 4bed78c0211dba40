#include "props/pickup.h"

#include "props/prop.h"

namespace {
constexpr i32 PICKUPS_MAX = 200;
PickupMade s_made[PICKUPS_MAX];
i32 s_madeCount;
const PickupDef s_anyItem = {0, 0, 0, -1};
}  // namespace

// Stand-ins until pickups are built: every weapon (kind 2) and item (kind 64) has a definition
// without models; a pickup is a plain object that remembers what it was made from.
void pickupInit() {}
void pickupMake() { pickupInit(); }
void pickupResetAfter() { s_madeCount = 0; }
void pickupRestartAfter() { s_madeCount = 0; }
void pickupLevelEnd() {}

const PickupDef* pickupFindDef(i32 kind, i32 index, i32) {
    if (index < 0) return nullptr;
    return (kind == 2 || kind == 64) ? &s_anyItem : nullptr;
}

PropRecord* pickupCreateAtPad(u32 flags, i32 kind, i32 item, i32 pad, i32, i32 ammoType1, i32 amount1, i32 ammoType2,
                              i32 amount2) {
    // The item's own definitions come with the pickup tables: definition 0 stands in.
    PropRecord* p = propCreateOfType(PROP_TYPE_PICKUP, 0, nullptr, nullptr, nullptr, 0, 0);
    if (!p) return nullptr;
    if (s_madeCount < PICKUPS_MAX) s_made[s_madeCount++] = {kind, item, pad, ammoType1, amount1, ammoType2, amount2, flags};
    return p;
}

void pickupMarkTaken(PropRecord* object) {
    if (object) object->flags &= ~3u;
}

i32 pickupMadeCount() { return s_madeCount; }
const PickupMade* pickupMade(i32 i) { return i >= 0 && i < s_madeCount ? &s_made[i] : nullptr; }
