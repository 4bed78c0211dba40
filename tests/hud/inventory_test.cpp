// The quick-select overlay and its commands on the sample level's player.
#include "e2e/sample_player.h"

#include "camera/camera.h"
#include "core/lang.h"
#include "core/time.h"
#include "core/view.h"
#include "hud/hud.h"
#include "platform/win32_main.h"
#include "player/player.h"

#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "hud/hudinventory.h"
#include "hud/hudmenu.h"
#include "lv/lvplace.h"
#include "sound/soundrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Starts from a player who owns nothing: no gun, no psi level, no chosen power, and the overlay
// closed. A test adds just what it needs, so the lists hold those entries and, for the weapons,
// the "no gun" entry with id 0.
class InventoryTest : public SamplePlayerTest {
protected:
    void SetUp() override {
        SamplePlayerTest::SetUp();
        startSample(2);
        if (HasFatalFailure()) return;
        ASSERT_NE(p0->view.get(), nullptr);
        ingamemenuInventoryReset();
        // The overlay's commands work on the current player, so the globals are set here before a
        // test sends one.
        currentPlayer = p0;
        currentCamera = p0->view;
        std::memset(chr->gunOwned, 0, sizeof chr->gunOwned);
        chr->weapon = chr->weapon2 = 0;
        std::memset(p0->psi.level, 0, sizeof p0->psi.level);
        p0->psi.power = -1;
        viewSetCurrent(&p0->view->viewport);
        frameStepF = 1.0f;
        timeSetPause(0);
    }
    void TearDown() override {
        ingamemenuInventoryReset();
        // The overlay pauses the clock while it is open, and a test may end with it open, so the
        // pause is lifted before the base tear-down.
        timeSetPause(0);
        SamplePlayerTest::TearDown();
    }
    static std::vector<i32> items(i32 list) {
        std::vector<i32> out;
        const InventoryList* l = inventoryList(list);
        for (i32 i = 0; i < l->count; ++i) out.push_back(l->entries[i].item);
        return out;
    }
    // Frames of the overlay's own tick, `seconds` long at frame step 1.
    static void run(f32 seconds) {
        // Adding 0.5 rounds to the nearest frame: 0.35 s is 21 ticks even if the product comes out
        // slightly below 21. The overlay's tick is called directly, so it advances although the
        // game clock is paused.
        for (i32 i = 0; i < static_cast<i32>(seconds * 60.0f + 0.5f); ++i) {
            currentPlayer = playerGet(0);
            ingamemenuInventoryTick();
        }
    }
    static bool played(i32 id) {
        for (i32 i = 0; i < soundRecordCount(); ++i)
            if (soundRecordAt(i) == id) return true;
        return false;
    }
    static bool paused() { return timePause == 1; }
};

TEST_F(InventoryTest, CommandGate) {
    struct Case { i32 command; bool open, accepted; };
    std::vector<Case> cases;
    // The range goes one past the valid commands at either end: 0 and 11 must be refused in both
    // states. Command 10 is the only one accepted both open and closed.
    for (i32 c = 0; c <= 11; ++c) {
        cases.push_back({c, false, c == 1 || c == 2 || c == 10});
        cases.push_back({c, true, c >= 3 && c <= 10});
    }
    for (const Case& c : cases) {
        ingamemenuInventoryReset();
        inventoryOverlay()->open = c.open ? 1 : 0;
        // An accepted command restarts the timer at 1.5, so the odd start value of 0.25 shows
        // whether the command got through without looking at what it did.
        inventoryOverlay()->closeTimer = 0.25f;
        ingamemenuCommand(c.command);
        EXPECT_EQ(inventoryOverlay()->closeTimer == 1.5f, c.accepted) << c.command << (c.open ? " open" : " closed");
    }
}

TEST_F(InventoryTest, WeaponsSortByDescendingKeyAfterNoGun) {
    // The ids are given out of order, so the expected 7, 4, 2 can come neither from the order of
    // adding nor from ascending ids.
    setWeapons({2, 7, 4});
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    EXPECT_TRUE(ingamemenuIsInventoryOpen());
    EXPECT_TRUE(paused());
    EXPECT_EQ(items(0), (std::vector<i32>{0, 7, 4, 2}));
}

TEST_F(InventoryTest, IconlessWeaponsAreNeverListedAndTwentyIsTheLimit) {
    setWeapons({12, 3});
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    EXPECT_EQ(items(0), (std::vector<i32>{0, 3}));
    ingamemenuInventoryReset();
    std::vector<i32> many;
    // Ids 1 to 21 without the iconless 12 make 20 weapons. With "no gun" that is 21 candidates for
    // 20 slots, so one weapon has to be left out.
    for (i32 id = 1; id <= 21; ++id)
        if (id != 12) many.push_back(id);
    ASSERT_EQ(many.size(), 20u);
    setWeapons(many);
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    EXPECT_EQ(inventoryList(0)->count, 20) << "no gun and 19 weapons; never 21 in 20 slots";
}

TEST_F(InventoryTest, OneEntryListOnlyRestartsTheTimer) {
    setWeapons({});
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    run(0.2f);
    // Any value other than 1.5 would do; it makes the restart by the next command visible.
    inventoryOverlay()->closeTimer = 0.7f;
    ingamemenuCommand(INVENTORY_DOWN);
    EXPECT_EQ(inventoryOverlay()->scrollDirection, 0);
    EXPECT_EQ(inventoryOverlay()->closeTimer, 1.5f);
}

TEST_F(InventoryTest, NoPowerKeepsTheOverlayClosed) {
    ingamemenuCommand(INVENTORY_OPEN_POWERS);
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    EXPECT_FALSE(paused());
}

TEST_F(InventoryTest, SwitchingListsAppliesOnlyFromThePowers) {
    setWeapons({3});
    chr->weapon = 3;
    p0->psi.level[PSI_HEALING] = 1;
    p0->psi.level[PSI_CHARM] = 1;
    p0->psi.power = PSI_HEALING;
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    // A list becomes the current one only after its fade, so the next command has to wait for it.
    run(0.2f);
    ASSERT_EQ(inventoryOverlay()->currentList, 0);
    ingamemenuCommand(INVENTORY_RIGHT);
    EXPECT_EQ(inventoryOverlay()->targetList, 1);
    EXPECT_EQ(chr->weapon, 3) << "command 7 on the weapons applies nothing";
    run(0.2f);
    ASSERT_EQ(inventoryOverlay()->currentList, 1);
    EXPECT_EQ(items(1), (std::vector<i32>{PSI_HEALING, PSI_CHARM}));
    // Leaving the powers applies the selected power at once, which puts the gun away: the weapon
    // drops from 3 to 0.
    ingamemenuCommand(INVENTORY_UP);
    EXPECT_EQ(inventoryOverlay()->targetList, 0);
    EXPECT_EQ(chr->weapon, 0) << "command 5 on the powers applies the power first";
    EXPECT_EQ(p0->psi.power, PSI_HEALING);
}

TEST_F(InventoryTest, AppliedAtHalfASecondClosedAtOneAndAHalfWithTheEquipSound) {
    setWeapons({3});
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    ASSERT_EQ(inventoryList(0)->selectedId, 0);
    run(0.2f);  // the list fades in
    ASSERT_EQ(inventoryOverlay()->currentList, 0);
    ingamemenuCommand(INVENTORY_DOWN);
    // The move restarted the timer at 1.5. After 0.2 s it is 1.3 and nothing is applied yet; after
    // 0.55 s it is 0.95, below 1, and the gun is drawn. One more second takes it past 0 and the
    // overlay closes.
    run(0.2f);
    EXPECT_EQ(inventoryList(0)->selectedId, 3);
    EXPECT_EQ(chr->weapon, 0) << "not before the timer drops below 1";
    run(0.35f);
    EXPECT_EQ(chr->weapon, 3);
    EXPECT_EQ(p0->rememberedGun, 3);
    // Cleared between applying and closing, so the sound found below must come from the closing.
    soundRecordClear();
    EXPECT_TRUE(ingamemenuIsInventoryOpen());
    run(1.0f);
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    EXPECT_TRUE(played(2902));
    EXPECT_FALSE(paused());
}

TEST_F(InventoryTest, AHeldDpadKeepsItOpen) {
    setWeapons({3});
    ingamemenuCommand(INVENTORY_OPEN_WEAPONS);
    // Four seconds, well over the 1.5 s after which an untouched overlay closes. The hold command
    // restarts the timer before each tick.
    for (i32 i = 0; i < 240; ++i) {
        ingamemenuCommand(INVENTORY_HOLD);
        run(1.0f / 60.0f);
    }
    EXPECT_TRUE(ingamemenuIsInventoryOpen());
}

TEST_F(InventoryTest, ToggleBothWays) {
    setWeapons({3});
    p0->psi.level[PSI_HEALING] = 1;
    p0->psi.power = PSI_HEALING;
    inventoryList(1)->selectedId = PSI_HEALING;
    chr->weapon = 3;
    p0->rememberedGun = 3;
    ingamemenuSelectWeapon(3);
    ingamemenuCommand(INVENTORY_TOGGLE);
    EXPECT_EQ(chr->weapon, 0) << "a player holding a gun switches to the power";
    EXPECT_EQ(p0->togglePending, 1u);
    EXPECT_FALSE(ingamemenuIsInventoryOpen());
    // The list's selection is set to "no gun", so the 3 drawn by the next toggle can only come
    // from rememberedGun.
    inventoryList(0)->selectedId = 0;
    ingamemenuCommand(INVENTORY_TOGGLE);
    EXPECT_EQ(chr->weapon, 3) << "a player without a gun draws the remembered gun";
}

TEST_F(InventoryTest, RefusedIdsAndNothingSelected) {
    // Only the first id is taken. The selection still being 5 at the end shows that 23 and -1 were
    // ignored instead of stored or clearing it.
    ingamemenuSelectWeapon(5);
    ingamemenuSelectWeapon(23);
    ingamemenuSelectWeapon(-1);
    EXPECT_EQ(inventoryList(0)->selectedId, 5);
    // Nothing selected on an empty list: the searches end and nothing is drawn or moved.
    inventoryOverlay()->open = 1;
    // This state is forced by hand, as the powers list does not open when empty. A scroll is under
    // way with no entry to land on, so a search that waited for a match would hang the test here.
    inventoryOverlay()->currentList = 1;
    inventoryOverlay()->targetList = -1;
    inventoryOverlay()->switching = 0;
    inventoryOverlay()->scrollDirection = 1;
    inventoryOverlay()->closeTimer = 1.5f;
    InventoryList* powers = inventoryList(1);
    powers->selectedIndex = -1;
    run(0.5f);
    EXPECT_EQ(powers->selectedIndex, -1);
}

}  // namespace
