#include "levels/lv60power.h"

#include "game/game.h"
#include "player/player.h"

namespace {
constexpr u32 SAID_REFUSED = 0x1000, SAID_RAN_OUT = 0x2000;
constexpr i32 LINE_REFUSED = 2576, LINE_RAN_OUT_FIRST = 2575, LINE_RAN_OUT = 2577;
}  // namespace

// A refused press is remarked on once, and only while the player is not speaking; running out
// is remarked on every time, with a different line after the first.
void lvPowerHook(i32 code) {
    const u32 flags = gameProgressFlags();
    if (code == 1) {
        if ((flags & SAID_REFUSED) || !playerIsSpeechIdle(playerGetPrimary())) return;
        playerSayNow(LINE_REFUSED, 0, 0);
        gameSetProgressFlags(flags | SAID_REFUSED);
    } else if (code == 0) {
        playerSayNow(flags & SAID_RAN_OUT ? LINE_RAN_OUT : LINE_RAN_OUT_FIRST, 0, 0);
        gameSetProgressFlags(flags | SAID_RAN_OUT);
    }
}
