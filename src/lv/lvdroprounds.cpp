// Until the level module's variant table and the guns' default drop rounds are read from
// their rows, every weapon drops with ten rounds of its first type and none of its second,
// and the variants have no rows.
#include "lv/lvdroprounds.h"

namespace {
constexpr i32 HELD_WEAPON_ROWS = 23;
const i32 DEFAULT_ROUNDS[2] = {10, 0};
}  // namespace

const i32* lvDropRounds(i32 heldWeapon, i32 variant) {
    if (heldWeapon < 0 || heldWeapon >= HELD_WEAPON_ROWS) return nullptr;
    return variant == -1 ? DEFAULT_ROUNDS : nullptr;
}
