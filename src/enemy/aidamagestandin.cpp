// The AI's side of a death and of a hit, until the AI core's death and reactions are built:
// the death requests behaviour 2 in the dying move mode and plays the death animation; the
// reactions only record their call.
#include "enemy/aidamage.h"

#include "character/chrrecord.h"
#include "character/damage.h"
#include "enemy/aichr.h"

namespace {
AiDamageCallFn s_recorder;
constexpr i32 AIMSG_KILL = 6;
constexpr i32 AIMSG_KILLED = 7;
constexpr u32 BEHAVIOUR_DEAD = 1u << 2;
}  // namespace

i32 aiKill(DamageRecord* record) {
    PropRecord* victim = record ? record->victim.get() : nullptr;
    ChrRecord* chr = chrRecordOf(victim);
    if (!chr) return 0;
    if (aiSendMessage(victim, AIMSG_KILL, record, 0) == -1) {
        chrSetMoveMode(victim, CHR_MOVE_DYING);
        return 0;
    }
    chrStopLoopSound(victim);
    chrDropWeapons(chr);
    chrPlayDeathAnim(victim, record);
    chr->pendingBehaviour[0] = BEHAVIOUR_DEAD;
    chr->pendingBehaviour[1] = 0;
    chrSetMoveMode(victim, CHR_MOVE_DYING);
    return aiSendMessage(victim, AIMSG_KILLED, record, 0);
}

void aiHitReaction(PropRecord* object, i32 hitClass, DamageRecord*) {
    if (s_recorder) s_recorder(0, object, static_cast<f32>(hitClass));
}
void aiHealthNotice(PropRecord* object, f32 health) {
    if (s_recorder) s_recorder(1, object, health);
}
void aiPsychicReaction(PropRecord* object, DamageRecord*) {
    if (s_recorder) s_recorder(2, object, 0.0f);
}
void aiSetDamageCallRecorderForTests(AiDamageCallFn fn) { s_recorder = fn; }
