// The controller with the game flow above it: what the game hears of the buttons.
#include "core/ctrltest.h"
#include "game/game.h"

namespace {

class CtrlGameTest : public CtrlFixture {};

// The game flow hears each press once, through the update: holding a key over several ticks
// must not count as more presses, or its hidden sequences could never be entered.
TEST_F(CtrlGameTest, KeyPressesReachTheGameFlowsButtonHistoryOncePerPress) {
    const u32 buttons[] = {JOY_L, JOY_UP2, JOY_R, JOY_LEFT2, JOY_L1, JOY_RIGHT2, JOY_R1, JOY_DOWN2};
    const u32 keys[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    for (u32 i = 0; i < 8; ++i) ctrlBindKeyToButton(keys[i], buttons[i]);
    // The unlock-all sequence, as indices into the bindings above.
    const u32 sequence[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 5, 4, 7, 6};
    u32 savedUnlock = g_gameUnlockAll;
    g_gameUnlockAll = 0;
    gameButtonRingClear();
    for (u32 n = 0; n < 16; ++n) {
        u32 k = keys[sequence[n]];
        key(k, true);
        tick();
        EXPECT_EQ(g_gameUnlockAll, n == 15 ? 1u : 0u) << n;
        tick();  // still held: no second press
        key(k, false);
        tick();
    }
    EXPECT_EQ(g_gameUnlockAll, 1u);
    g_gameUnlockAll = savedUnlock;
    gameButtonRingClear();
}

}  // namespace
