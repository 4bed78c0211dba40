// Stand-ins until the AI's firing control is built: every character aims with one model (a
// test may change it), and the weapon update keeps the hand, reloads an empty magazine and
// fires at the target the AI gave while it tracks one.
#include "enemy/aigun.h"

#include "character/chrrecord.h"
#include "weapon/gun.h"

namespace {
constexpr i32 SLOTS = 54;
constexpr AiGunAimForTests DEFAULT_AIM = {1, 0.0f, 1.0f, 0, 1};
AiGunAimForTests s_aim = DEFAULT_AIM;
AiShotRecord s_records[SLOTS];
bool s_recordsReady;
}  // namespace

void aiGunSetAimForTests(const AiGunAimForTests* aim) { s_aim = aim ? *aim : DEFAULT_AIM; }

AiShotRecord* chrGetAimRecord(PropRecord* chrProp, u32* kind, f32* param) {
    const ChrRecord* chr = chrRecordOf(chrProp);
    if (!s_recordsReady) {
        for (AiShotRecord& r : s_records) r = {-1, 0};
        s_recordsReady = true;
    }
    if (kind) *kind = s_aim.kind;
    if (param) *param = s_aim.param;
    return chr && chr->slot >= 0 && chr->slot < SLOTS ? &s_records[chr->slot] : nullptr;
}

i32 aiGunCombatLevel(const ChrRecord*) { return s_aim.combatLevel; }
f32 aiGunAimQuality(const ChrRecord*) { return s_aim.aimQuality; }
i32 aiGunTargetWord(const ChrRecord*) { return s_aim.targetWord; }
i32 aiGunShotsQueued(const ChrRecord*) { return 0; }
void aiGunSetAimDirection(ChrRecord*, const Vector3*) {}

void aiWeaponUpdate(ChrRecord* chr) {
    PropRecord* o = chr ? chr->obj.get() : nullptr;
    if (!o || !chrIsLive(chr)) return;
    gunChrHandUpdate(o, 1);
    GunFireOptions options;
    gunEnemyFireOptions(1, chr, &options);
    if (options.noHand[0]) gunChrReload(chr, 1);
    if (chr->target && chr->targetKind == 1 && options.pressReady[0]) gunEnemyFire(o, 1, 0, 0);
}
