#include "character/damage.h"

#include "game/game.h"
#include "props/prop.h"

#include <cstring>

namespace {
DamageRecordFn s_recorder;
}

void damageInit(DamageRecord* record) {
    if (!record) return;
    std::memset(record, 0, sizeof *record);
    record->projType = DAMAGE_PART_ANY;
}

// Until the damage code is built: a victim with a damage handler gets the record through it,
// any other victim is untouched.
void damageApply(DamageRecord* record) {
    PropRecord* victim = record ? record->victim.get() : nullptr;
    if (record && s_recorder) s_recorder(record, 0);
    if (victim && victim->damageHandler) victim->damageHandler(record);
}

void damageDie(DamageRecord* record, u32) {
    if (record && s_recorder) s_recorder(record, 1);
}

// Story games give the player 1.0 at every skill; the other game types twice that.
f32 damagePlayerMaxHealth() { return g_gameSetupCurrent.gameMode == 2 ? 1.0f : 2.0f; }
f32 damagePlayerSkillValue() {
    if (g_gameSetupCurrent.gameMode != 2) return 1.6f;
    const i32 s = g_gameSetupCurrent.skill;
    return s <= 0 ? 20.0f : (s == 1 ? 11.0f : 8.0f);
}

void damageSetRecorderForTests(DamageRecordFn fn) { s_recorder = fn; }
