// What the hand-to-hand style shares with the other fighting styles: the hand-over of a fight
// to the alarm, the tests of the movement probes and the alert range.
#include "enemy/aicombat.h"

#include "anim/anim.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aisense.h"
#include "enemy/q7alarm.h"
#include "core/time.h"
#include "core/gamesetup.h"
#include "props/prop.h"

namespace {

constexpr f32 HAND_OVER_SIGHT_SECONDS = 2.0f;
constexpr f32 HAND_OVER_FAR_SQ = 49.0f;
constexpr f32 HAND_OVER_TIMER = 7.0f;
constexpr i32 ANIM_KIND_BLOCKING = 2;

// Another fighter of the same fight stands nearer to the remembered place and sees both this
// character and the target.
bool allyNearer(ChrRecord* chr, const ChrRecord* target) {
    // chr->obj must be set. Distances run to the targetPos that chr remembers, not to where the
    // target stands now.
    const PropRecord* o = chr->obj.get();
    const f32 mine = aiDistSq(o->position, chr->targetPos);
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        ChrRecord* other = aiActiveAt(i);
        if (!other || other == chr || chrIsPlayer(other) || !other->obj) continue;
        // The distance test spares the sight tests for fighters farther off; an equal distance
        // does not count as nearer.
        if (aiDistSq(other->obj->position, chr->targetPos) >= mine) continue;
        if (aiPairCanSee(chr, other) && aiPairCanSee(other, target) && aiIsAlly(chr, other)) return true;
    }
    return false;
}

}  // namespace

f32 aiAlertRange() {
    switch (g_gameSetupCurrent.level) {
    case 72: return 20.0f;
    case 81: return 25.0f;
    default: return 15.0f;
    }
}

// Answers -1 for null and for a zone that is not in the alarm's list.
i32 aiAlarmZoneIndex(const AlarmZone* zone) {
    if (!zone) return -1;
    for (i32 i = 0; i < alarmGetZoneCount(); ++i)
        if (alarmGetZone(i) == zone) return i;
    return -1;
}

// Answers 0 when there is nothing to hand over, 1 when the radio behaviour was entered, and 2 when
// the conditions hold but the timer has not run far enough.
i32 aiMeleeHandOver(PropRecord* object) {
    ChrRecord* chr = chrRecordOf(object);
    if (!chr || chr->targetKind != 1) return 0;
    // 60 ticks make a second: a target last seen 90 ticks ago gives 1.5 and passes, 120 ticks give
    // 2 and end it.
    const f32 since = static_cast<f32>(aiLevelNow() - *aiTargetSeenTick(chr)) / 60.0f;
    if (since >= HAND_OVER_SIGHT_SECONDS) return 0;
    AlarmZone* zone = nullptr;
    if (!alarmFindReportZone(object, &zone) || alarmSomeoneReporting(nullptr)) return 0;
    PropRecord* target = chr->target.get();
    const ChrRecord* tc = chrRecordOf(target);
    if (!tc || target->type != PROP_TYPE_CHR) return 0;
    const bool blocking = animCurrentKindIs(target, ANIM_KIND_BLOCKING) != 0;
    // One reason is enough: more than 7 units (49 squared) from the remembered place, a blocking
    // target, or a nearer ally. The scan of the active characters comes last and runs only when
    // the other two fail.
    if (!(aiDistSq(object->position, chr->targetPos) > HAND_OVER_FAR_SQ || blocking || allyNearer(chr, tc))) return 0;
    // A blocking target that this character is engaged with needs no wait for the timer.
    if (chr->timers[3] > HAND_OVER_TIMER || (blocking && chr->engaged && chr->engaged == target->handle)) {
        aiEnterRadio(object, aiAlarmZoneIndex(zone), static_cast<u32>(-3), 0);
        return 1;
    }
    return 2;
}

// Not the opposite of aiProbesClear: clearances of 0.6, 0.4 and 0.6 against limits of 0.5 make
// both answer 0.
i32 aiProbesBlocked(const ChrRecord* chr, f32 a, f32 b, f32 c) {
    return chr->probes[0].clearance >= a && chr->probes[1].clearance >= b && chr->probes[2].clearance >= c ? 1 : 0;
}

i32 aiProbesClear(const ChrRecord* chr, f32 a, f32 b, f32 c) {
    // Probes older than this frame's ticks cannot show that the way is clear.
    if (aiLevelNow() - chr->probeTick > gameTicks) return 0;
    return chr->probes[0].clearance < a && chr->probes[1].clearance < b && chr->probes[2].clearance < c ? 1 : 0;
}
