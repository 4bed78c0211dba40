// Until the squads' radio chatter is built: no chatter (the call is counted).
#include "enemy/squadhooks.h"

namespace {
i32 s_chatterCalls;
}

void squadChatter(i32, PropRecord*, PropRecord*, i32) { ++s_chatterCalls; }
i32 squadChatterCallsForTests() { return s_chatterCalls; }
