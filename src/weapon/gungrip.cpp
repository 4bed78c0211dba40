/*
 * Keeps a table of two grip parts for each held-weapon row; lookups give -1 until the first set
 * call, which fills the table with -1 before storing.
 */
#include "weapon/gungrip.h"

#include "weapon/gun.h"

namespace {
i32 s_grip[HELD_WEAPONS][2];
bool s_gripSet;
}  // namespace

i32 gunHeldWeaponGripPart(i32 held, i32 column) {
    if (!s_gripSet || held < 0 || held >= HELD_WEAPONS || column < 0 || column > 1) return -1;
    return s_grip[held][column];
}

void gunSetHeldWeaponGripForTests(i32 held, i32 column, i32 part) {
    if (!s_gripSet) {
        for (auto& row : s_grip) row[0] = row[1] = -1;
        s_gripSet = true;
    }
    if (held >= 0 && held < HELD_WEAPONS && column >= 0 && column <= 1) s_grip[held][column] = part;
}
