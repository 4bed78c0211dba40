// Until the character effects are built: raises are counted, pairs dropped.
#include "fx/fxchrdamage.h"

namespace {
i32 s_raiseCalls;
}

void fxChrEffectRaise(void*, f32, PropRecord*) { ++s_raiseCalls; }
void fxChrEffectSetPair(void*, f32, f32) {}
i32 fxChrEffectRaiseCallsForTests() { return s_raiseCalls; }
