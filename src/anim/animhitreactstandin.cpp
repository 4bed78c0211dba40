// Until hit reactions are built the request is only counted.
#include "anim/animhitreact.h"

namespace {
i32 s_calls = 0;
}

void animPlayHitReaction(PropRecord*, i32, DamageRecord*) { ++s_calls; }
i32 animHitReactionCallsForTests() { return s_calls; }
