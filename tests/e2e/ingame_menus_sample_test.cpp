// The in-game menus on the sample level, run headless from fed controller input: the d-pad
// opens the weapon list, down changes the entry and the gun is held 1.5 seconds later; ESC
// opens the pause screen and its resume closes it; the level's question is answered with the
// pad's JOY_DOWN2 and its box reads back as its texts.
#include "e2e/sample_player.h"
#include "core/fonttest.h"

#include "character/chrrecord.h"
#include "core/font.h"
#include "core/lang.h"
#include "core/time.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "game/game.h"
#include "host/input.h"
#include "host/null/null_output.h"
#include "hud/hudinventory.h"
#include "hud/hudmenu.h"
#include "hud/ingamemenu.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "platform/win32_main.h"
#include "player/player.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr u8 KEY_ESCAPE = 1;
constexpr i32 GUN_A = 3, GUN_B = 7;

class InGameMenusSample : public SamplePlayerTest {
protected:
    void SetUp() override {
        SamplePlayerTest::SetUp();
        startSample(90);  // past the opening and the inventory keys' first second
    }
    void TearDown() override {
        inputPadSet(nullptr);
        SamplePlayerTest::TearDown();
    }
    // Frames with these pad buttons held (0 none).
    void pad(u32 buttons, int frames = 1) {
        InputPadState s = {};
        s.connected = 1;
        s.buttons = buttons;
        inputPadSet(&s);
        runFrames(frames);
    }
};

TEST_F(InGameMenusSample, DpadOpensTheWeaponsDownChangesAndTheGunIsHeld) {
    // The player carries two guns of the level's set.
    setWeapons({GUN_A, GUN_B});
    chrGiveGun(chr, GUN_A, 10, 0);
    chrGiveGun(chr, GUN_B, 10, 0);
    ASSERT_EQ(chr->weapon, 0);
    pad(INPUT_PAD_UP);
    pad(0);
    ASSERT_TRUE(ingamemenuIsInventoryOpen());
    EXPECT_TRUE(timePause == 1);
    const InventoryList* w = inventoryList(0);
    ASSERT_EQ(w->count, 3);
    EXPECT_EQ(w->entries[1].item, GUN_B);  // sorted by descending key after "no gun"
    EXPECT_EQ(w->selectedId, 0) << "no gun held: the first entry";
    pad(0, 10);  // the list fades in
    pad(INPUT_PAD_DOWN);
    pad(0, 10);
    EXPECT_EQ(w->selectedId, GUN_B) << "down: the next entry";
    EXPECT_EQ(chr->weapon, 0) << "not yet applied";
    int frames = 0;
    while (ingamemenuIsInventoryOpen() && frames < 200) {
        pad(0);
        ++frames;
    }
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    EXPECT_NEAR(frames + 10, 90, 2) << "1.5 s after the last input";
    EXPECT_EQ(chr->weapon, GUN_B) << "the gun is held";
    runFrames(2);
    EXPECT_FALSE(timePause == 1);
}

TEST_F(InGameMenusSample, EscapeOpensThePauseScreenAndResumeClosesIt) {
    runFrames({flowKeyDown(KEY_ESCAPE), flowKeyUp(KEY_ESCAPE)});
    ASSERT_TRUE(ingamemenuIsOpen());
    EXPECT_TRUE(timePause == 1);
    const u32 ticks = gameLevelTicks;
    runFrames(40);
    EXPECT_EQ(ingamemenuState(), INGAME_MENU_OPEN);
    EXPECT_EQ(gameLevelTicks, ticks) << "play holds while the menu is open";
    Widget* pause = widgetDeepestFocus(ingamemenuGetRoot());
    ASSERT_NE(pause, nullptr);
    ASSERT_EQ(pause->row.get(), &frontendScreenTable[SCREEN_PAUSE]);
    widgetSelectId(pause, 86);  // the pause screen's resume
    pause->selectFn(pause);
    runFrames(40);
    EXPECT_FALSE(ingamemenuIsOpen());
    runFrames(2);
    EXPECT_GT(gameLevelTicks, ticks);
}

TEST_F(InGameMenusSample, TheQuestionIsAnsweredWithTheSecondAnswer) {
    gameAskQuestion(textGet(2905), textGet(5), textGet(6));
    ASSERT_TRUE(gamePromptIsOpen());
    nullOutputClearCalls();
    runFrames(12);
    std::vector<std::string> texts;
    const u32 row = fontRecords[21].textureRow;
    for (const NullDraw& d : nullDraws())
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28) texts.push_back(glyphDrawText(d, row));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Yes"), texts.end()) << ::testing::PrintToString(texts);
    pad(INPUT_PAD_DOWN);
    pad(0, 2);
    EXPECT_EQ(hudMenuState().selected, 3);
    pad(INPUT_PAD_A);
    pad(0, 12);
    EXPECT_FALSE(gamePromptIsOpen());
    EXPECT_EQ(ingamemenuGetAnswer(), 0);
    runFrames(2);
    EXPECT_FALSE(timePause == 1);
}

}  // namespace
