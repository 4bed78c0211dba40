#include "frontend/boot.h"

#include "game/game.h"
#include "mpeg/movie.h"

i32 g_bootCounter;

namespace {
u32 s_bootState;
}  // namespace

void loadingReset() {
    s_bootState = 0;
    g_bootCounter = 0;
}

// The start-up movies play on the first tick; the notice and the logo are not shown yet:
// the sequence goes straight to its leaving state and, on its tenth tick, asks for the
// next game.
void bootTick() {
    if (g_bootCounter == 0) {
        moviePlay("trailers/stngf");
        moviePlay("trailers/stngc");
    }
    ++g_bootCounter;
    if (g_bootCounter != BOOT_LEAVE_TICKS) return;
    s_bootState = 6;
    GameSetup setup;
    gameSetupDefaults(&setup);
    setup.level = BOOT_SAMPLE_LEVEL;
    setup.playerCount = setup.playerCount2 = 1;
    setup.timeLimit = BOOT_SAMPLE_TIME_LIMIT;
    setup.charType[0] = static_cast<u8>(gameCharTypeFor(0, BOOT_SAMPLE_LEVEL));
    gameDeferedReset(&setup);
}

void bootDraw() {}
