#include "enemy/event.h"

// Stand-ins until events are posted: none exist.
void eventLevelReset() {}
void eventLevelRestart() {}
u32 eventPostFromObject(u32, PropRecord*, i32, u32, f32, f32) { return 0; }
u32 eventGetKind(u32) { return 0; }
void eventSetLifetime(u32, f32) {}
