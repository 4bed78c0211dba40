// The shared services of the AI core on a few pads: the character's event and its alert,
// routes on the rotating slot, doors met on the way, the search records of hiding places and
// the hiding watch, remark banks, move requests from here and the alarm zones a spawn joins.
#include "enemy/aitest.h"

#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aipopulation.h"
#include "enemy/aisense.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "player/player.h"
#include "player/playersense.h"
#include "props/door.h"

#include <cfloat>
#include <cstring>

namespace {

// Indices of the prop definitions these tests use. The door test fills in definition 30 before it
// creates a door from it, while the cupboard helper sets the type on the record itself.
constexpr i32 DEF_DOOR = 30;
constexpr i32 DEF_CUPBOARD = 31;

// Adds the level clock, events and player to the AI fixture, with builders for guards, search pads
// and a hiding player. The builders set by hand what the helpers read, such as the current pad, so
// a test can put a character in any state without running frames.
class AiHelpersTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        // The clock starts well above zero: a new search record carries tick -900, so at 1000 it
        // counts as 1900 ticks old and is offered straight away.
        gameLevelTicks = 1000;
        eventLevelReset();
        playerReset();
    }
    // The player lets go of its character and the watch stops first. The base tear-down comes
    // last, mirroring the set-up, so these resets still run on the base's state.
    void TearDown() override {
        if (PlayerRecord* p = playerGet(0)) p->chrProp = nullptr;
        aiWatchStop();
        eventReset();
        playerLevelEnd();
        gameLevelTicks = 0;
        AiTest::TearDown();
    }
    // A guard in the return behaviour at z 0. The pad is a pad number from 0, not a file id, and
    // it is not checked against x: some tests stand a guard at x 6 on pad 2.
    ChrRecord* guard(i32 slot, f32 x, i32 pad) {
        ChrRecord* c = spawn(slot, x, 0.0f, AIB_RETURN);
        c->curPad = pad;
        return c;
    }
    // Pads 1001..1004 as the fixture lays them, and second pads marking hiding places: two
    // in-prop pads by x 2 and x 10 and a floor pad, all owned by pad 1002.
    void loadSearchPads() {
        datakit::PadFileDesc f;
        for (int i = 0; i < 4; ++i) {
            datakit::PadDesc p;
            p.id = 1001 + i, p.x = 4.0f * static_cast<float>(i);
            p.flags = 1 | PAD_FLAG_INLIFT;
            f.main.push_back(p);
        }
        // The links name pads by file id and join them in a single chain, so a route from the
        // first pad to the last passes both middle ones.
        f.links = {{0, 1001, 1002}, {0, 1002, 1003}, {0, 1003, 1004}};
        const float xs[3] = {2.0f, 10.0f, 6.0f};
        const u32 flags[3] = {PAD_SEARCH_IN_PROP, PAD_SEARCH_IN_PROP, PAD_SEARCH_FLOOR};
        for (int i = 0; i < 3; ++i) {
            datakit::PadDesc p;
            // For a second pad the zone field holds the id of the main pad that owns it.
            p.id = 1 + i, p.zone = 1002, p.x = xs[i];
            p.flags = 1 | flags[i];
            f.second.push_back(p);
        }
        const std::vector<uint8_t> image = datakit::writePadFile(f);
        // A failed ASSERT returns from this helper alone. The calling test carries on, so look
        // here first when later expectations fail in a row.
        ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
        padBuildLevel();
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The cupboard
    // sits at z 0.5, a little off the line of the pads.
    PropRecord* cupboard(f32 x) {
        PropRecord* p = propAllocRecord(DEF_CUPBOARD, 0);
        EXPECT_NE(p, nullptr);
        p->type = PROP_TYPE_CUPBOARD;
        p->position[0] = x, p->position[1] = 0.0f, p->position[2] = 0.5f;
        return p;
    }
    // The player's character hiding by a cupboard at x 2.5 with its search record.
    AiSearchRecord* hideByCupboard() {
        // The order matters: pads and cupboard must exist before the records are counted, and the
        // count comes before the build. At x 2.5 the cupboard is about 0.7 from the in-prop pad at
        // x 2 but over 7 from the one at x 10, so a single row is filled and row 0 is the hiding
        // place.
        loadSearchPads();
        cupboard(2.5f);
        aiSearchRecordCount();
        aiSearchRecordBuild();
        PlayerRecord* p = playerGet(0);
        p->chrProp = chrSpawn(0, 0, 0, 2.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
        // This request keeps the player counted as hiding; the watch test clears it to 0 to end
        // the watch.
        p->actionRequest = 0x4;
        return aiSearchRecordAt(0);
    }
};

TEST_F(AiHelpersTest, TheLimitedEventKindsArePostedAtMostTwiceASecond) {
    ChrRecord* c = guard(1, 4.0f, 1);
    aiPostEvent(c->obj.get(), 0x10, aiEventRadius());
    const u32 first = aiEventHandle(c);
    EXPECT_EQ(eventGetKind(first), 0x10u);
    // Released so that the next lookup can find an event only if a new one was posted; a leftover
    // would hide a refused post.
    eventRelease(first);

    gameLevelTicks += 29;  // within half a second: nothing is posted
    aiPostEvent(c->obj.get(), 0x10, aiEventRadius());
    EXPECT_EQ(eventGetKind(aiEventHandle(c)), 0u);

    // 30 ticks since the first post, half a second at 60 ticks a second: the limit lets go at
    // exactly 30, after refusing at 29.
    gameLevelTicks += 1;
    aiPostEvent(c->obj.get(), 0x10, aiEventRadius());
    EXPECT_EQ(eventGetKind(aiEventHandle(c)), 0x10u);

    // Other kinds renew the event every time, carrying the move target's place.
    c->targetKind = 2;
    c->targetPad = 3;
    c->targetPos[0] = 12.0f, c->targetPos[1] = 0.5f, c->targetPos[2] = 1.0f;
    // Posted twice on the same tick to show that kind 2 is not held back by the half second that
    // limits kind 0x10.
    aiPostEvent(c->obj.get(), 0x2, aiEventRadius());
    aiPostEvent(c->obj.get(), 0x2, aiEventRadius());
    EXPECT_EQ(eventGetKind(aiEventHandle(c)), 0x2u);
    i32 pad = -1;
    Vector3 at{};
    eventGetTarget(aiEventHandle(c), &pad, &at);
    EXPECT_EQ(pad, 3);
    EXPECT_FLOAT_EQ(at.x, 12.0f);
}

// The radius the caller gives is the one the event is heard within: the alert ranges of the
// levels, a behaviour's own 10.0 and the standard radius.
TEST_F(AiHelpersTest, TheEventIsHeardWithinTheRadiusTheCallerGives) {
    const f32 radii[] = {15.0f, 20.0f, 25.0f, 10.0f, aiEventRadius()};
    for (f32 r : radii) {
        // An alert with mode 0 is kind 16, the limited 0x10, so the clock must move on 30 ticks or
        // the next round would post nothing.
        gameLevelTicks += 30;
        ChrRecord* c = guard(1, 4.0f, 1);
        aiPostAlertEvent(c->obj.get(), r, 0);
        const EventRecord* e = eventGet(aiEventHandle(c));
        ASSERT_NE(e, nullptr) << r;
        // The event keeps the square of the radius, so 15.0 is stored as 225.0.
        EXPECT_FLOAT_EQ(e->radiusSq, r * r) << "alert " << r;
        aiPostEvent(c->obj.get(), 0x2, r);
        e = eventGet(aiEventHandle(c));
        ASSERT_NE(e, nullptr) << r;
        EXPECT_FLOAT_EQ(e->radiusSq, r * r) << "kind 2 " << r;
        // Events go before their source is removed, and the slot is then free for the next round's
        // guard.
        eventReleaseAllFrom(c->obj.get());
        chrRemove(c->obj.get());
    }
}

TEST_F(AiHelpersTest, TheAlertEventSaysWhetherTheCharacterFights) {
    struct Case {
        u32 kindBits;
        u32 mode;
        u32 expected;
    };
    // The kind bits can overrule the mode: mode 1 alone gives 0x800000, but with kind bit 0x2 it
    // falls back to 16, the plain alert.
    const Case cases[] = {
        {0x0, 0x0, 16},             // no mode bits: the plain alert
        {0x0, 0x1, 0x800000},       // a fighter's alert
        {0x2, 0x1, 16},             // a body that does not fight
        {0x40000000, 0x8, 16},
    };
    for (const Case& k : cases) {
        gameLevelTicks += 30;  // clear of the last alert
        ChrRecord* c = guard(1, 4.0f, 1);
        c->kind = k.kindBits;
        aiPostAlertEvent(c->obj.get(), 15.0f, k.mode);
        EXPECT_EQ(eventGetKind(aiEventHandle(c)), k.expected) << "kind " << k.kindBits << " mode " << k.mode;
        eventReleaseAllFrom(c->obj.get());
        chrRemove(c->obj.get());
    }
    // A friendly target that is not followed: nothing is posted.
    ChrRecord* a = guard(1, 4.0f, 1);
    ChrRecord* b = guard(2, 8.0f, 2);
    a->target = b->obj.get();
    // Past the half-second limit, so the silence below comes from the friendly target and not from
    // the clock.
    gameLevelTicks += 30;
    aiPostAlertEvent(a->obj.get(), 15.0f, 1);
    // The mask has every kind bit set, so an event of any kind from this guard would be found.
    EXPECT_EQ(eventFindBySource(a->obj.get(), 0xffffffffu), EVENT_NONE);
}

TEST_F(AiHelpersTest, TheMoveTargetPlaceAndItsClearing) {
    ChrRecord* c = guard(1, 4.0f, 1);
    f32 at[3];
    // With no target remembered the answer is the character's own place.
    aiGetMoveTargetPos(c->obj.get(), at);
    EXPECT_FLOAT_EQ(at[0], c->obj->position[0]);
    c->targetKind = 2;
    c->targetPad = 2;
    c->targetPos[0] = 8.0f, c->targetPos[1] = 0.0f, c->targetPos[2] = 0.0f;
    aiGetMoveTargetPos(c->obj.get(), at);
    EXPECT_FLOAT_EQ(at[0], 8.0f);
    EXPECT_FLOAT_EQ(at[1], chrBodyRow(c->body)->height);  // raised to the body's height
    // A non-zero time, so that the clearing below is seen to reset it along with the kind.
    c->targetTime = 77;
    aiClearMoveTarget(c->obj.get());
    EXPECT_EQ(c->targetKind, 0);
    EXPECT_EQ(c->targetTime, 0);
    // The block is left uninitialised on purpose of the check: time 0, pad -2 and the given kind
    // must all be written by the call.
    AiMoveTarget t;
    aiMoveTargetInit(&t, c->obj.get(), 3);
    EXPECT_EQ(t.time, 0);
    EXPECT_EQ(t.pad, -2);
    EXPECT_EQ(t.kind, 3);
}

TEST_F(AiHelpersTest, ARouteIsPlannedOnlyOnTheCharactersTurn) {
    ChrRecord* c = guard(1, 0.0f, 0);
    // Differs from both the current pad 0 and the requested pad 3, so a refused request can be
    // told from one that was carried out.
    c->destPad = 1;
    // The rotating slot names the character whose turn it is to plan. Any other slot makes the
    // request answer 0 and leave the destination alone.
    aiSetRotatingSlot(c->slot + 1);
    EXPECT_EQ(aiRouteToPad(c->obj.get(), 3), 0);
    EXPECT_EQ(c->destPad, 1);  // nothing changed
    aiSetRotatingSlot(c->slot);
    EXPECT_EQ(aiRouteToPad(c->obj.get(), 3), 1);
    EXPECT_EQ(c->destPad, 3);
    EXPECT_EQ(aiRouteToPad(c->obj.get(), -1), 1);
    EXPECT_EQ(c->destPad, c->curPad);  // -1: its own pad
}

TEST_F(AiHelpersTest, ALockedDoorIsRefusedAndBlocksTheRouteLink) {
    // The door pool must be there before a door is created, and the definition needs its type and
    // model, since the door is made from it.
    doorMake();
    doorPoolAlloc();
    PropDef* d = propGetDef(DEF_DOOR);
    d->type = PROP_TYPE_DOOR_OBJECT;
    d->model = makeModel(2);
    d->model->scale = 1.0f;
    struct Kind {
        u32 kind;
    };
    for (const Kind k : {Kind{8}, Kind{DOOR_KIND_HELD}}) {
        // The row is raw 32-bit words holding integers and floats side by side. Floats are copied
        // in bit by bit, because assigning one would convert its value: 1.0 would become the
        // integer 1.
        u32 row[31] = {};
        row[3] = k.kind;
        row[5] = static_cast<u32>(-5);
        const f32 one = 1.0f, speed = 0.05f, none = -1.0f;
        std::memcpy(&row[6], &one, 4);
        row[7] = static_cast<u32>(-1);
        std::memcpy(&row[10], &speed, 4);
        std::memcpy(&row[25], &none, 4);
        std::memcpy(&row[26], &none, 4);
        row[8] = DOOR_LOCKED;
        const DoorCreateArg arg = {row, 0};
        const f32 at[3] = {2.0f, 0.0f, 0.0f}, rot[3] = {0, 0, 0};
        PropRecord* door = propCreateOfType(PROP_TYPE_DOOR_OBJECT, DEF_DOOR, at, rot, &arg, 0, 0);
        ASSERT_NE(door, nullptr);
        DoorRecord* rec = doorOf(door);
        ASSERT_NE(rec, nullptr);
        // This lookup takes the file ids 1001 and 1002, while padFindLink below takes the pad
        // numbers 0 and 1 of the same two pads.
        rec->link = padFindLinkIndex(1001, 1002);
        rec->autoRange = 3.0f;
        ASSERT_GE(rec->link, 0);

        ChrRecord* c = guard(1, 0.0f, 0);
        // Headings run from +z towards +x, so 90 degrees looks along the chain of pads at the door
        // at x 2.
        c->obj->yaw = 90.0f;  // facing +x, the door ahead
        c->nextPad = 1;
        const u64 before = curWord(c);
        // The answer 2 is the refusal of a locked door. The guard's behaviour word must be the
        // same afterwards: no opening has begun.
        EXPECT_EQ(aiDoorOpenStart(c->obj.get(), door), 2) << "kind " << k.kind;
        EXPECT_EQ(curWord(c), before);
        // The route check still reports the door, and leaves the link from pad 0 to pad 1 blocked
        // with the door's handle noted in the guard's first link slot.
        EXPECT_EQ(aiDoorOnRoute(c->obj.get(), 1), door);
        EXPECT_EQ(padFindLink(0, 1), nullptr) << "the link stays blocked";
        EXPECT_EQ(c->linkHandles[0], door->handle);
        // The link is opened again by hand, so the second door kind does not start with it already
        // blocked by the first.
        padLinkEnable(rec->link);
        chrRemove(c->obj.get());
        propFree(door);
    }
}

TEST_F(AiHelpersTest, SearchRecordsRestForFifteenSecondsUnlessThePlayerHidesThere) {
    loadSearchPads();
    PropRecord* near = cupboard(2.5f);
    cupboard(30.0f);  // beyond 5.0 of the second in-prop pad: no row
    aiSearchRecordCount();
    aiSearchRecordBuild();
    ASSERT_EQ(aiSearchRecordFilled(), 1);  // the floor pad only reserves
    AiSearchRecord* r = aiSearchRecordAt(0);
    EXPECT_EQ(r->prop.get(), near);
    EXPECT_EQ(r->searchTick, -900);

    AiSearchRecord* found[10];
    EXPECT_EQ(aiSearchRecordFind(r->pad, found, 10, nullptr), 1);
    // Marking stamps the record with the current tick, 1000, and starts its rest of 900 ticks,
    // fifteen seconds.
    aiSearchRecordMark(r);
    gameLevelTicks += 600;  // searched ten seconds ago
    EXPECT_EQ(aiSearchRecordFind(r->pad, found, 10, nullptr), 0);
    // Naming the prop the player hides in lifts the rest for that prop's record, so a fresh search
    // can still lead there.
    EXPECT_EQ(aiSearchRecordFind(r->pad, found, 10, near), 1);  // the hiding place is offered
    gameLevelTicks += 300;  // 900 ticks: still within the window
    EXPECT_EQ(aiSearchRecordFind(r->pad, found, 10, nullptr), 0);
    // 901 ticks since the mark: the rest ends when more than 900 have passed, not at 900 itself.
    gameLevelTicks += 1;
    EXPECT_EQ(aiSearchRecordFind(r->pad, found, 10, nullptr), 1);
    EXPECT_EQ(aiSearchRecordPick(r->pad), r);
    EXPECT_EQ(aiSearchRecordByObject(near), r);
    // A taken record is no longer found by its object, even though its rest is over.
    r->taken = 1;
    EXPECT_EQ(aiSearchRecordByObject(near), nullptr);
}

TEST_F(AiHelpersTest, TheHidingWatchChoosesTheNearestLiveSearcherAndLetsItGo) {
    AiSearchRecord* r = hideByCupboard();
    ASSERT_NE(r, nullptr);
    PlayerRecord* p = playerGet(0);

    // The player is at x 2, so the distances are 10, 1 and 4. The guard to be removed is the
    // closest: if its stale handle were still considered, it would win over the one at 4.
    ChrRecord* far = guard(1, 12.0f, 3);
    ChrRecord* gone = guard(2, 3.0f, 1);
    ChrRecord* near = guard(3, 6.0f, 2);
    aiWatchStart(r, p);
    // The watch states seen here: 0 is no watch, 1 collects offers, 2 has a chosen searcher.
    EXPECT_EQ(aiWatchState(), 1);
    aiWatchOffer(far->obj->handle);
    aiWatchOffer(gone->obj->handle);
    aiWatchOffer(near->obj->handle);
    chrRemove(gone->obj.get());  // its handle goes stale before the choice
    aiWatchUpdate();
    EXPECT_EQ(aiWatchState(), 2);
    EXPECT_EQ(aiWatchSearcher(), near->obj->handle);
    // The choice only sets the pending behaviour. It must be applied before the searcher is really
    // searching, or the departure below would not be one.
    EXPECT_EQ(pendWord(near), aiBit(AIB_SEARCH_HIDING));
    aiApplyPendingBehaviour(near->obj.get());

    // The searcher leaves the search before ten seconds: back to collecting.
    aiSetBehaviourBit(near, AIB_RETURN);
    aiApplyPendingBehaviour(near->obj.get());
    aiWatchUpdate();
    EXPECT_EQ(aiWatchState(), 1);

    // The player leaving the hiding place ends the watch.
    p->actionRequest = 0;
    aiWatchUpdate();
    EXPECT_EQ(aiWatchState(), 0);
}

// A guard chasing the hiding player offers itself to the watch only while the player is
// hunted and hidden; once chosen, its offer sends it to search the hiding place.
TEST_F(AiHelpersTest, AChaserOffersItselfToTheWatchAndTheChosenOneSearches) {
    AiSearchRecord* r = hideByCupboard();
    ASSERT_NE(r, nullptr);
    PlayerRecord* p = playerGet(0);
    PropRecord* hider = p->chrProp.get();
    PlayerSenseWords* w = playerSenseWords(p);
    ASSERT_NE(w, nullptr);
    ChrRecord* g = guard(1, 6.0f, 2);
    g->target = hider;
    // 0x4 is hiding and 0x2 is hunted; an offer needs both bits.
    w->state = 0x6;  // hunted, hiding
    EXPECT_EQ(aiWatchOffer(g->obj.get()), 0) << "no watch yet";
    aiWatchStart(r, p);
    w->state = 0x4;  // hiding but not hunted: no offer
    EXPECT_EQ(aiWatchOffer(g->obj.get()), 0);
    aiWatchUpdate();
    EXPECT_EQ(aiWatchState(), 1) << "nobody offered";
    w->state = 0x6;
    // An offer answers 0 even when it is taken in. That it was collected shows only in the next
    // update, which chooses this guard.
    EXPECT_EQ(aiWatchOffer(g->obj.get()), 0) << "collected";
    aiWatchUpdate();
    ASSERT_EQ(aiWatchState(), 2);
    EXPECT_EQ(aiWatchSearcher(), g->obj->handle);
    // Overwrites the search behaviour that the choice left pending, so the one found below can
    // only come from the offer itself, which now answers 1.
    aiSetBehaviourBit(g, AIB_RETURN);
    EXPECT_EQ(aiWatchOffer(g->obj.get()), 1);
    EXPECT_EQ(pendWord(g), aiBit(AIB_SEARCH_HIDING)) << "sent to search";
    w->state = 0;
}

TEST_F(AiHelpersTest, AnEmptyRemarkBankSaysNothing) {
    // With a count of 0 the null list must not be read.
    SpeechBank empty{nullptr, 0, -1};
    EXPECT_EQ(speechBankPick(&empty), AI_SPEECH_NONE);
    static const i32 ids[2] = {501, 502};
    SpeechBank two{ids, 2, -1};
    // Either remark may come up, so the test accepts both.
    const i32 a = speechBankPick(&two);
    EXPECT_TRUE(a == 501 || a == 502);
    static const u32 list[3] = {4, 9, 16};
    const AiIdList l{list, 3};
    EXPECT_EQ(aiIdListContains(&l, 9), 1);
    EXPECT_EQ(aiIdListContains(&l, 5), 0);
}

TEST_F(AiHelpersTest, AMoveRequestFromHereIsDoneAtOnce) {
    ChrRecord* c = guard(1, 4.0f, 1);
    AiMoveRequest block;
    // Filled with a pattern rather than zeros, so a field the request fails to set does not pass
    // by luck.
    std::memset(&block, 0x55, sizeof block);
    EXPECT_EQ(aiMoveRequestHere(c->obj.get(), AI_MOVE_KEEP_BAND, 2, &block, 1.5f, 0x10), &block);
    EXPECT_EQ(block.kind, AI_MOVE_KEEP_BAND);
    EXPECT_EQ(block.step, AI_MOVE_STEP_DONE);
    // Pad and point come from the character's own pad and place, and the step is already done:
    // there is nowhere to walk.
    EXPECT_EQ(block.pad, 1);
    EXPECT_FLOAT_EQ(block.point[0], 4.0f);
    EXPECT_FLOAT_EQ(block.facing, -1.0f);
    EXPECT_FLOAT_EQ(block.best[0], 4.0f);
    EXPECT_EQ(block.asked[1], FLT_MAX);
    aiMoveRequestSetSpeed(c->obj.get(), &block, 3.0f);
    EXPECT_FLOAT_EQ(block.speed, 3.0f);
    // A tick that differs from the fixture's 1000, so the band's stamp can be seen to come from
    // the restart. The restart also takes the block from done back to step 1.
    gameLevelTicks = 1234;
    aiMoveRequestRestartBand(c->obj.get(), &block);
    EXPECT_EQ(block.step, 1u);
    EXPECT_EQ(aiBandOf(c)->tick, 1234);
    EXPECT_EQ(aiBandOf(c)->mode, 1);
}

TEST_F(AiHelpersTest, TheSenseWithThePlayerTakesThePlayerAndASwitchThatIsNotThereChangesNothing) {
    PropRecord* me = chrSpawn(0, 0, 0, 12.0f, 0.0f, 0.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(me, nullptr);
    // Slot 0 alone is not relied on: the player record is pointed at this character, which is how
    // it is known as the player's.
    playerGet(0)->chrProp = me;
    ChrRecord* a = guard(1, 0.0f, 0);
    ChrRecord* b = guard(2, 4.0f, 1);
    a->target = b->obj.get();
    aiSenseWithPlayerTarget(a->obj.get());
    EXPECT_EQ(a->target.get(), me) << "a character target that is no player gives way to the player";
    b->target = me;
    aiSenseWithPlayerTarget(b->obj.get());
    EXPECT_EQ(b->target.get(), me);

    const u64 before = curWord(a);
    // No switch has id 77. The answer is 0, and neither the current nor the pending behaviour
    // moves, nor is a switch prop remembered.
    EXPECT_EQ(aiUseSwitchById(a->obj.get(), 77, -1), 0);
    EXPECT_EQ(curWord(a), before);
    EXPECT_EQ(pendWord(a), before);
    EXPECT_EQ(a->switchProp.get(), nullptr);
    EXPECT_EQ(aiIsOnLadder(a->obj.get()), 0);
    playerGet(0)->chrProp = nullptr;
}

TEST_F(AiHelpersTest, ASpawnJoinsTheAlarmZonesOfItsGroupAndLeavesThem) {
    // Group 0 holds zone 0 and the groups 1 and 2; groups 1 and 2 are alarm areas.
    static PadGroup groups[3];
    std::memset(groups, 0, sizeof groups);
    groups[0].entryCount = 3;
    // A negative entry names another group as -(index + 1): -2 is group 1 and -3 is group 2.
    groups[0].entries[0] = 0, groups[0].entries[1] = -2, groups[0].entries[2] = -3;
    groups[1].flags = 0x100, groups[1].entryCount = 1, groups[1].entries[0] = 0;
    groups[2].flags = 0x100, groups[2].entryCount = 1, groups[2].entries[0] = 1;
    padGroupsSet(groups, 3);
    // Run after the groups are set, as the alarm zones come from those flagged 0x100. Group 0
    // lacks the flag, hence two zones and not three.
    alarmLevelInit();
    ASSERT_EQ(alarmGetZoneCount(), 2);
    static ChrSpawnDef def;
    def = ChrSpawnDef{};
    // Word 37 is the character's group. Words 33 and 34 are its sense parameters, where a negative
    // value means the body's own.
    def.w[37] = 0;
    const f32 none = -1.0f;
    std::memcpy(&def.w[33], &none, 4);
    std::memcpy(&def.w[34], &none, 4);
    ChrRecord* c = guard(5, 4.0f, 1);
    c->def = &def;
    aiPostSpawnSetup(c->obj.get());
    // Members are kept as bits by character slot, so slot 5 shows as 32 in word 0. Both zones have
    // it because group 0 contains both groups.
    for (i32 z = 0; z < 2; ++z) EXPECT_EQ(alarmGetZone(z)->members[0], 1u << 5) << "zone " << z;
    EXPECT_FLOAT_EQ(c->senseParamA, chrTuningRow(c->body)->senseParamA);  // negative: the body's
    EXPECT_FLOAT_EQ(c->senseParamB, chrTuningRow(c->body)->senseParamB);
    aiLeaveCleanup(c->obj.get());
    for (i32 z = 0; z < 2; ++z) EXPECT_EQ(alarmGetZone(z)->members[0], 0u) << "zone " << z;
    // Takes the table away again so that later tests do not see these groups.
    padGroupsSet(nullptr, 0);
}

}  // namespace

namespace {

// Pads 0..3 in zones 0..3: the definition's group 0 holds zones 0 and 1, group 1 zone 2,
// and the closed group 2 zone 3. The guard stands on pad 0 and walks towards pad 1.
TEST_F(AiHelpersTest, TheSearchAreaIsTheDefinitionsGroupAndAClosedGroupIsClosedToSearches) {
    datakit::PadFileDesc f;
    for (int i = 0; i < 4; ++i) {
        datakit::PadDesc p;
        p.id = 1001 + i, p.x = 4.0f * static_cast<float>(i), p.zone = i;
        p.flags = 1 | PAD_FLAG_INLIFT;
        f.main.push_back(p);
    }
    f.links = {{0, 1001, 1002}, {0, 1002, 1003}, {0, 1003, 1004}};
    const std::vector<uint8_t> image = datakit::writePadFile(f);
    ASSERT_EQ(padLoadImage(image.data(), static_cast<i32>(image.size()), 10), 1);
    padBuildLevel();
    static PadGroup groups[3];
    std::memset(groups, 0, sizeof groups);
    groups[0].entryCount = 2, groups[0].entries[0] = 0, groups[0].entries[1] = 1;
    groups[1].entryCount = 1, groups[1].entries[0] = 2;
    groups[2].flags = PAD_GROUP_DISABLED, groups[2].entryCount = 1, groups[2].entries[0] = 3;
    padGroupsSet(groups, 3);
    ASSERT_EQ(padGetZone(padGetByNumber(3)), 3);
    static ChrSpawnDef def;
    struct Case {
        const char* what;
        bool withDef;
        // The area goes into definition word 37. Of the answers, 0 is inside the area, 1 is
        // outside it and 2 is in a closed group.
        i32 area, nextPad;
        i32 answers[4];  // pads 0..3
    };
    // Pad 3 shows the order of the rules. It is in closed zone 3, so it answers 2 even without a
    // definition. When the guard's next pad is 3 the closure no longer counts, but zone 3 is still
    // not in group 0, so the answer drops to 1.
    const Case cases[] = {
        {"the definition's area", true, 0, 1, {0, 0, 1, 2}},
        {"no definition: only the closed zone", false, 0, 1, {0, 0, 0, 2}},
        {"walking into the closed group", true, 0, 3, {0, 0, 1, 1}},
        {"no area named: everywhere", true, -1, 1, {0, 0, 0, 2}},
    };
    ChrRecord* c = guard(5, 0.0f, 0);
    PropRecord* o = c->obj.get();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        def = ChrSpawnDef{};
        // An area of -1 is stored as an unsigned word with all bits set and reads back as -1, no
        // area.
        def.w[37] = static_cast<u32>(k.area);
        c->def = k.withDef ? &def : nullptr;
        c->nextPad = k.nextPad;
        for (i32 pad = 0; pad < 4; ++pad) {
            EXPECT_EQ(aiPadOutsideSearchArea(o, pad), k.answers[pad]) << "pad " << pad;
            // The yes-or-no form is 1 for answer 0 alone; outside and closed both give 0.
            EXPECT_EQ(aiPadInSearchArea(o, pad), k.answers[pad] == 0 ? 1 : 0) << "pad " << pad;
        }
    }
    EXPECT_EQ(aiPadOutsideSearchArea(o, 77), 0) << "no such pad";
    // The target's pad counts only while a target is remembered.
    def = ChrSpawnDef{};
    c->def = &def;
    c->nextPad = 1;
    // Pad 2 lies outside group 0, yet the answer is 1 while no target is remembered. With kind 1
    // the same pad gives 0, and pad 1, in zone 1 of the group, gives 1.
    c->targetKind = 0, c->targetPad = 2;
    EXPECT_EQ(aiTargetPadInSearchArea(o), 1);
    c->targetKind = 1;
    EXPECT_EQ(aiTargetPadInSearchArea(o), 0);
    c->targetPad = 1;
    EXPECT_EQ(aiTargetPadInSearchArea(o), 1);
    padGroupsSet(nullptr, 0);
}

}  // namespace
