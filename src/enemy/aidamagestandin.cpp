// The AI's side of a hit, until the AI core's reactions are built: the health notice and the
// psychic reaction only record their call (the kill is the AI population's).
#include "enemy/aidamage.h"

#include "character/chrrecord.h"
#include "character/damage.h"
#include "enemy/aichr.h"

namespace {
AiDamageCallFn s_recorder;
}  // namespace

void aiHealthNotice(PropRecord* object, f32 health) {
    if (s_recorder) s_recorder(1, object, health);
}
void aiPsychicReaction(PropRecord* object, DamageRecord*) {
    if (s_recorder) s_recorder(2, object, 0.0f);
}
void aiSetDamageCallRecorderForTests(AiDamageCallFn fn) { s_recorder = fn; }
