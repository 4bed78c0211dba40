// The character records: the level array and its hooks, the type handlers, the active list
// services, and the inventory's two lists.
#include "model/obinstance_fixture.h"

#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/mem.h"
#include "core/time.h"
#include "game/game.h"
#include "props/prop.h"

#include <cfloat>
#include <vector>

namespace {

// Each test starts with a fresh record array for level 10 and one player. bind() then ties chosen
// records to new objects, so a test can reach a record by slot, by object or through the active
// list.
class ChrRecords : public ObInstanceFixture {
protected:
    void SetUp() override {
        ObInstanceFixture::SetUp();
        propRegistryClear();
        propReset();
        // The state, level and player count must be set before chrAllocRecords: state 0 gives no
        // array, and the menus level gives 4 records instead of 54.
        g_gameState = GAME_STATE_LOADING;
        g_gameSetupCurrent.level = 10;
        g_gameSetupCurrent.playerCount = 1;
        chrAllocRecords();
    }
    void TearDown() override {
        // The active list is emptied while the records it was built from still exist, since
        // chrLevelEnd then drops the array.
        chrActiveClear();
        chrLevelEnd();
        propRegistryClear();
        g_gameState = 0;
        camSetOverride(0);
        ObInstanceFixture::TearDown();
    }
    // A character object bound to record `slot`, live, on the active list.
    PropRecord* bind(i32 slot) {
        // The link runs both ways: obj leads from record to object, and ext leads back.
        // chrRecordOf also checks the type, so both type and ext must be set.
        PropRecord* p = propCreate(5, nullptr, nullptr, 0, 0);
        p->type = PROP_TYPE_CHR;
        ChrRecord* chr = &chrRecords()[slot];
        chr->obj = p;
        chr->slot = slot;
        // A nonzero behaviour keeps chrAnyAiOnPad from passing the record over as empty. The pad
        // of -1 matches none that the tests ask about until one sets curPad.
        chr->behaviour[0] = 1;
        chr->curPad = -1;
        p->ext = chr;
        aiActiveAdd(chr);
        return p;
    }
};

TEST_F(ChrRecords, ArrayLivesInLevelMemoryAndFollowsTheLevel) {
    ASSERT_NE(chrRecords(), nullptr);
    EXPECT_EQ(chrRecordCount(), 54);
    EXPECT_EQ(reinterpret_cast<uptr>(chrRecords()) % 16, 0u);
    // Slot 53 is the last of the 54, so finding it cleared shows that the reset reaches the end of
    // the array.
    chrRecords()[53].flags1 = 7;
    chrResetRecords();
    EXPECT_EQ(chrRecords()[53].flags1, 0u);

    g_gameSetupCurrent.level = LEVEL_MENUS;
    chrAllocRecords();
    EXPECT_EQ(chrRecordCount(), 4);

    // Game state word 0: no allocation at all.
    chrLevelEnd();
    g_gameState = 0;
    chrAllocRecords();
    EXPECT_EQ(chrRecords(), nullptr);
    EXPECT_EQ(chrRecordCount(), 0);

    // The level end keeps the array for a restart.
    g_gameState = GAME_STATE_LOADING;
    chrAllocRecords();
    g_gameRestart = 1;
    chrLevelEnd();
    EXPECT_NE(chrRecords(), nullptr);
    // While this flag is set chrLevelEnd keeps the array, so it must be back at 0 for the release
    // below and for later tests.
    g_gameRestart = 0;
    chrLevelEnd();
    EXPECT_EQ(chrRecords(), nullptr);
}

// While playing, the restart clears the records in place: the address stays and kind drops from 5
// to 0. In the front-end state the array moves, so pointers taken earlier must not be used after
// it.
TEST_F(ChrRecords, RestartReallocatesOnlyInStateOne) {
    ChrRecord* before = chrRecords();
    before[2].kind = 5;
    g_gameState = GAME_STATE_PLAYING;
    chrRestartAfter();
    EXPECT_EQ(chrRecords(), before);
    EXPECT_EQ(before[2].kind, 0u);
    g_gameState = GAME_STATE_FRONTEND;
    chrRestartAfter();
    EXPECT_NE(chrRecords(), before);
}

TEST_F(ChrRecords, ModuleRegistersTheThreeHandlers) {
    chrMake();
    // Going through every slot also catches a handler registered where none is wanted.
    for (u32 slot = 0; slot < PROP_TYPE_SLOTS; ++slot) {
        // The object core registers the model-matrix handler of the type itself.
        const bool want = slot == PROP_SLOT_EARLY_UPDATE || slot == PROP_SLOT_LATE_TICK ||
                          slot == PROP_SLOT_ANIM_ENDED || slot == PROP_SLOT_MATRIX;
        EXPECT_EQ(propHasHandler(PROP_TYPE_CHR, slot), want) << slot;
    }
}

TEST_F(ChrRecords, RecordsAreReachedThroughTheObject) {
    PropRecord* p = bind(3);
    EXPECT_EQ(chrRecordOf(p), &chrRecords()[3]);
    PropRecord other{};
    other.type = 1;
    // The ext pointer is a real record, so only the type can make the lookup return null.
    other.ext = &chrRecords()[3];
    EXPECT_EQ(chrRecordOf(&other), nullptr);  // not a character object
    EXPECT_EQ(chrRecordOf(nullptr), nullptr);
    chrInventoryReset(&chrRecords()[3].inventory);
    EXPECT_EQ(chrGetInventory(p), &chrRecords()[3].inventory);
}

// Active indices follow the order of adding, not the slot: slot 4 is bound second and gets index
// 1. Its object stands at x 3, z 4, so its distance is sqrt(9 + 16) = 5. An index past the end
// gives FLT_MAX.
TEST_F(ChrRecords, ActiveListServices) {
    PropRecord* a = bind(0);
    PropRecord* b = bind(4);
    a->position[0] = 0.0f;
    b->position[0] = 3.0f;
    b->position[2] = 4.0f;
    EXPECT_EQ(chrActiveIndexOfSlot(4), 1);
    EXPECT_EQ(chrActiveIndexOfSlot(5), -1);
    const f32 origin[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(chrDistanceToActive(origin, 1), 5.0f);
    EXPECT_EQ(chrDistanceToActive(origin, 2), FLT_MAX);
    EXPECT_EQ(chrActiveFirst(), a);
    EXPECT_EQ(chrActiveNext(a), b);
    EXPECT_EQ(chrActiveNext(b), nullptr);
    chrLevelEnd2();
    EXPECT_EQ(chrActiveFirst(), nullptr);
    EXPECT_EQ(chrActiveIndexOfSlot(0), -1);
}

// One reason to skip is tested at a time, each undone before the next, so the final 1 comes from
// the behaviour's second word alone.
TEST_F(ChrRecords, AnyAiOnPadSkipsPlayersDyingAndEmptyRecords) {
    bind(0)->type = PROP_TYPE_CHR;
    chrRecords()[0].curPad = 9;  // the player
    EXPECT_EQ(chrAnyAiOnPad(9), 0);
    bind(5);
    chrRecords()[5].curPad = 9;
    chrRecords()[5].moveMode = CHR_MOVE_DYING;
    EXPECT_EQ(chrAnyAiOnPad(9), 0);
    chrRecords()[5].moveMode = 0;
    chrRecords()[5].behaviour[0] = 0;
    chrRecords()[5].behaviour[1] = 0;
    EXPECT_EQ(chrAnyAiOnPad(9), 0);
    chrRecords()[5].behaviour[1] = 2;  // the high half counts too
    EXPECT_EQ(chrAnyAiOnPad(9), 1);
    EXPECT_EQ(chrAnyAiOnPad(8), 0);
    chrSetAiSide(&chrRecords()[5]);
    EXPECT_EQ(chrRecords()[5].side, 1u);
}

// Two ticks are 2/60, about 0.033 s. The first call leaves about 0.017; the second would go below
// zero and stops at exactly 0.
TEST_F(ChrRecords, LateTickCountsTheInventoryTimerDown) {
    PropRecord* p = bind(2);
    ChrInventory& inv = chrRecords()[2].inventory;
    chrInventoryReset(&inv);
    inv.timer = 0.05f;
    gameTicks = 2;
    chrLateTick(p, 0);
    EXPECT_NEAR(inv.timer, 0.05f - 2.0f / 60.0f, 1e-6f);
    chrLateTick(p, 0);
    EXPECT_EQ(inv.timer, 0.0f);
    gameTicks = 0;
}

// ---- Inventory -------------------------------------------------------------------------------

class ChrInventoryLists : public testing::Test {
protected:
    // Members, not locals: the lists hold 32-bit pointers, and the fixture lives on the heap.
    ChrInventory inv{};
    ChrInventory copy{};
    ChrRecord chr{};
    // One object more than the 20 entries, so that an add to a full inventory can be tried.
    PropRecord objects[21]{};
    void SetUp() override { chrInventoryReset(&inv); }
    // Walks next links until null, so the count also shows whether entries went back to the free
    // list.
    i32 freeLength() const {
        i32 n = 0;
        for (const ChrInventoryEntry* e = inv.freeHead; e; e = e->next) ++n;
        return n;
    }
    std::vector<const PropRecord*> used() {
        std::vector<const PropRecord*> out;
        chrInventoryIterBegin(&inv);
        while (ChrInventoryEntry* e = chrInventoryIterNext(&inv)) out.push_back(e->object);
        return out;
    }
};

TEST_F(ChrInventoryLists, ResetLinksAllEntriesInOrder) {
    EXPECT_EQ(inv.freeHead.get(), &inv.entries[0]);
    EXPECT_EQ(inv.entries[0].prev.get(), nullptr);
    EXPECT_EQ(inv.entries[19].next.get(), nullptr);
    EXPECT_EQ(inv.entries[7].next.get(), &inv.entries[8]);
    EXPECT_EQ(freeLength(), 20);
    EXPECT_EQ(inv.usedHead.get(), nullptr);
}

TEST_F(ChrInventoryLists, TwentyFirstAddFailsAndFreeingWhenFullGivesTheOnlyFreeEntry) {
    for (i32 i = 0; i < 20; ++i) ASSERT_NE(chrInventoryAddProp(&inv, &objects[i]), nullptr);
    EXPECT_EQ(chrInventoryAddProp(&inv, &objects[20]), nullptr);
    EXPECT_EQ(inv.count, 20);
    EXPECT_EQ(used().front(), &objects[19]);  // most recent first
    EXPECT_EQ(used().size(), 20u);

    // With all 20 entries in use, the freed one becomes the whole free list, and the next add has
    // to hand back that same entry.
    ChrInventoryEntry* mid = &inv.entries[10];
    chrInventoryFreeEntry(&inv, mid);
    EXPECT_EQ(inv.freeHead.get(), mid);
    EXPECT_EQ(freeLength(), 1);
    EXPECT_EQ(inv.count, 19);
    EXPECT_EQ(static_cast<ChrInventoryEntry*>(chrInventoryAddProp(&inv, &objects[20])), mid);
    EXPECT_EQ(freeLength(), 0);
}

TEST_F(ChrInventoryLists, FindRemoveAndClear) {
    auto* a = static_cast<ChrInventoryEntry*>(chrInventoryAddProp(&inv, &objects[0]));
    auto* b = static_cast<ChrInventoryEntry*>(chrInventoryAddProp(&inv, &objects[1]));
    // Both entries share kind 4, so find and remove must compare the id as well.
    a->kind = 4, a->id = 2;
    b->kind = 4, b->id = 3;
    EXPECT_EQ(chrInventoryFind(&inv, 4, 3), b);
    chrInventoryRemove(&inv, 9, 9);  // not held: nothing changes
    EXPECT_EQ(inv.count, 2);
    chrInventoryRemove(&inv, 4, 3);
    EXPECT_EQ(inv.count, 1);
    EXPECT_EQ(chrInventoryFind(&inv, 4, 3), nullptr);
    EXPECT_EQ(used(), std::vector<const PropRecord*>{&objects[0]});
    // Freeing an entry that is not held changes nothing.
    chrInventoryFreeEntry(&inv, b);
    EXPECT_EQ(inv.count, 1);
    EXPECT_EQ(freeLength(), 19);
    chrInventoryClear(&inv);
    EXPECT_EQ(inv.count, 0);
    EXPECT_EQ(freeLength(), 20);
}

TEST_F(ChrInventoryLists, RemovePropsKeepsEntriesWithoutAnObjectAndCopyKeepsOrder) {
    chrInventoryReset(&chr.inventory);
    chrInventoryAddProp(&chr.inventory, &objects[0]);
    chrInventoryAddProp(&chr.inventory, nullptr);
    chrInventoryAddProp(&chr.inventory, &objects[2]);

    chrInventoryReset(&copy);
    // The copy's list, read from its head, gives the objects in the order they were added, while
    // the iterator gives a directly filled inventory newest first.
    chrInventoryCopyProps(&chr.inventory, &copy);
    std::vector<const PropRecord*> order;
    for (const ChrInventoryEntry* e = copy.usedHead; e; e = e->next) order.push_back(e->object);
    EXPECT_EQ(order, (std::vector<const PropRecord*>{&objects[0], nullptr, &objects[2]}));

    // Only the entry added with a null object survives; the two that hold objects go.
    chrInventoryRemoveProps(&chr);
    EXPECT_EQ(chr.inventory.count, 1);
    EXPECT_EQ(chr.inventory.usedHead->object.get(), nullptr);
}

TEST(ChrGuns, OwnAndTake) {
    ChrRecord chr{};
    chr.gunOwned[5] = 1;
    chr.weapon = 5;
    EXPECT_EQ(chrOwnsGun(&chr, 5), 1u);
    EXPECT_EQ(chrOwnsGun(&chr, 23), 0u);
    // Taking the gun in hand clears both its owned mark and the current weapon.
    chrTakeGun(&chr, 5);
    EXPECT_EQ(chr.weapon, 0);
    EXPECT_EQ(chrOwnsGun(&chr, 5), 0u);
}

}  // namespace

namespace {

TEST_F(ChrRecords, MoveModeTable) {
    PropRecord* p = bind(1);
    u32& m = chrRecords()[1].moveMode;
    struct Case {
        // Mode 1 or 16 replaces the old bits in these rows. Mode 4 on 0x13 drops 1 and 16, keeps 2
        // and adds 4, giving 0x06. Mode 8 on 0x41 drops 64 and keeps 1, giving 0x09. Modes 0, 3
        // and 32 leave the value alone.
        u32 before, mode, after;
    } cases[] = {
        {0x16, 1, 0x01}, {0x00, 2, 0x02}, {0x13, 4, 0x06}, {0x41, 8, 0x09}, {0x05, 16, 0x10},
        {0x15, 3, 0x15}, {0x15, 0, 0x15}, {0x15, 32, 0x15},
        {0x4a | 0x10, 4, 0x4e},  // standing after backwards keeps 2, 8 and 64
    };
    for (const Case& c : cases) {
        m = c.before;
        chrSetMoveMode(p, c.mode);
        EXPECT_EQ(m, c.after) << c.before << " mode " << c.mode;
    }
}

TEST_F(ChrRecords, BehaviourChangeClearsTheWorkingFlags) {
    PropRecord* p = bind(1);
    ChrRecord& c = chrRecords()[1];
    auto change = [&](u32 oldLo) {
        // All bits are set before each call, so every zero afterwards is a bit that the call
        // cleared.
        c.flags1 = c.flags2 = c.flags3 = 0xffffffffu;
        chrClearBehaviourFlags(p, 0, 0, oldLo, 0);
    };
    change(0x80);  // away from bit 7
    EXPECT_EQ(c.flags1, ~(0x1101002u | 0x80u));
    EXPECT_EQ(c.flags2, 0x7ef6fcfeu);
    EXPECT_EQ(c.flags3, ~0x206u);
    // Unlike leaving 0x80, this keeps bit 7 of flags1 but also clears 0x400000 in flags2, which
    // turns 0x7ef6fcfe into 0x7eb6fcfe.
    change(0x100);  // any other change
    EXPECT_EQ(c.flags1, ~0x1101002u);
    EXPECT_EQ(c.flags2, 0x7ef6fcfeu & ~0x400000u);
}

}  // namespace
