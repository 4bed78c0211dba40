// The AI's side of a hit, until the AI core's reactions are built: the reactions only record
// their call (the kill is the AI population's).
#include "enemy/aidamage.h"

#include "character/chrrecord.h"
#include "character/damage.h"
#include "enemy/aichr.h"

namespace {
AiDamageCallFn s_recorder;
}  // namespace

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
