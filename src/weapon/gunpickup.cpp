#include "weapon/gunpickup.h"

// Stand-ins until the gun tables give weapons: a given weapon and a selection only leave a
// note of the call.
namespace {
constexpr i32 CALLS_MAX = 64;
GunPickupCall s_calls[CALLS_MAX];
i32 s_callCount;
void note(i32 kind, i32 value) {
    if (s_callCount < CALLS_MAX) s_calls[s_callCount++] = {kind, value};
}
}  // namespace

void gunGiveWeapon(ChrRecord*, i32 heldWeapon) { note(1, heldWeapon); }
void gunSelectOnNewAmmo(ChrRecord*, i32 ammoType, i32) { note(2, ammoType); }
i32 gunPickupCallCount() { return s_callCount; }
const GunPickupCall* gunPickupCall(i32 i) { return i >= 0 && i < s_callCount ? &s_calls[i] : nullptr; }
void gunPickupCallsClear() { s_callCount = 0; }
