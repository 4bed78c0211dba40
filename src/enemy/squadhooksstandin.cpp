// Until the squads are built: no chatter (the call is counted), full damage.
#include "enemy/squadhooks.h"

namespace {
i32 s_chatterCalls;
}

void squadChatter(i32, PropRecord*, PropRecord*, i32) { ++s_chatterCalls; }
f32 squadGetDamageFactor(const void*) { return 1.0f; }
i32 squadChatterCallsForTests() { return s_chatterCalls; }
