#include "player/playerframing.h"

namespace {
bool s_active;
i32 s_rect[4];
}  // namespace

// Stand-in until the framing is built: not active, an empty window, unless a test sets one.
void playerGetFramingRect(const PlayerRecord*, i32 rect[4]) {
    for (i32 i = 0; i < 4; ++i) rect[i] = s_rect[i];
}

bool playerFramingActive(const PlayerRecord*) { return s_active; }

void playerSetFramingForTests(bool active, const i32 rect[4]) {
    s_active = active;
    for (i32 i = 0; i < 4; ++i) s_rect[i] = rect ? rect[i] : 0;
}
