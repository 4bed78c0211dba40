/*
 * Hands a hit to the recorder when one is set, with 0 from damageApply and 1 from damageDie, and
 * leaves health untouched; without a recorder both calls do nothing.
 */
#include "enemy/damagestandin.h"

#include "game/game.h"

#include <cstring>

namespace {
DamageRecordFn s_recorder;
}

void damageInit(DamageRecord* rec) {
    if (rec) std::memset(rec, 0, sizeof *rec);
}
void damageApply(DamageRecord* rec) {
    if (rec && s_recorder) s_recorder(rec, 0);
}
void damageDie(DamageRecord* rec, u32) {
    if (rec && s_recorder) s_recorder(rec, 1);
}
// Story games give the player 1.0 at every skill; the other game types twice that.
f32 damagePlayerMaxHealth() { return g_gameSetupCurrent.gameMode == 2 ? 1.0f : 2.0f; }
// Skill counts only in mode 2, where a higher skill gives a lower value.
f32 damagePlayerSkillValue() {
    if (g_gameSetupCurrent.gameMode != 2) return 1.6f;
    const i32 s = g_gameSetupCurrent.skill;
    return s <= 0 ? 20.0f : (s == 1 ? 11.0f : 8.0f);
}
void damageSetRecorderForTests(DamageRecordFn fn) { s_recorder = fn; }
