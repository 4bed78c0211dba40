// Least stand-ins for the AI services that later AI issues build: no power watch, the
// post-update only runs the speech, no apes, throwables, squad services or group timers, the
// group steering turns a half step towards the move point, and the behaviour entries only
// request their behaviour.
#include "enemy/aiint.h"
#include "enemy/aihelpers.h"
#include "enemy/aipopulation.h"
#include "enemy/aicombat.h"

#include "anim/anim.h"
#include "core/time.h"
#include "props/prop.h"

#include <cmath>

void aiPowerWatch(PropRecord*) {}
void aiPostUpdate(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object)) chrSpeechUpdate(&chr->speech, object);
}
void aiApeFrame() {}
void aiPsyThrowablesTick() {}
void aiGroupTimersTick(f32) {}
// Nobody stands in the way to be pushed until the hit reactions push.
i32 aiPushNeighbours(PropRecord*, u32, f32) { return 0; }
f32 aiGroupSteerTurn(PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    if (!chr) return 0.0f;
    const f32 limit = chr->turnRate * static_cast<f32>(gameTicks);
    f32 t = chr->moveTurnDiff;
    if (t > limit) t = limit;
    if (t < -limit) t = -limit;
    return 0.5f * t;
}
void aiSitDown(PropRecord* object, u32 step) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    aiSetBehaviourBit(chr, AIB_SEATED);
    chr->initialStep = step;
}
void aiChooseTargetAnew(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object)) chr->target = aiChooseTarget(object, chr->target.get(), 0);
}
void aiTakeCover(PropRecord* object, i32) {
    if (ChrRecord* chr = chrRecordOf(object)) aiSetBehaviourBit(chr, AIB_TAKE_COVER);
}
void aiEnterCover(PropRecord* object, i32) {
    if (ChrRecord* chr = chrRecordOf(object)) aiSetBehaviourBit(chr, AIB_COVER_FIGHT);
}
void aiGuardPost(PropRecord* object, i32) {
    if (ChrRecord* chr = chrRecordOf(object)) aiSetBehaviourBit(chr, AIB_GUARD_POST);
}
void aiStartInvestigate(PropRecord* object, i32 pad, const f32* pos, u32 stepWord, i32) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr) return;
    chr->targetPad = pad;
    if (pos) std::memcpy(chr->targetPos, pos, sizeof chr->targetPos);
    aiSetBehaviourBit(chr, AIB_INVESTIGATE);
    chr->initialStep = stepWord;
}
// Squads are not built yet.
i32 squadMessageHandler(PropRecord*, i32, void*, i32) { return 0; }
void squadEarlyService() {}
void squadPlayerService(void*) {}
// No level names escape pads yet.
i32 aiEscapePadCount() { return 0; }
i32 aiEscapePad(i32) { return -1; }
// The hand-to-hand and evasive styles are not built yet: their fighters only stand and turn
// to the target, strike nothing and keep no melee flags. No level names search areas yet: every
// pad lies inside.
void aiFightHandToHand(PropRecord* object) {
    if (ChrRecord* chr = chrRecordOf(object); chr && chr->target) {
        chrSetMoveMode(object, CHR_MOVE_STANDING);
        chrTurnToTarget(object, 0);
    }
}
void aiFightEvasive(PropRecord* object) { aiFightHandToHand(object); }
void aiMeleePunchHitTest(PropRecord*, i32) {}
u32 aiMeleeFlags(const ChrRecord*) { return 0; }
i32 aiPadAllowedHere(PropRecord*) { return 1; }
