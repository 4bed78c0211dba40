// Attitude and provocation, the pair table and its refresh, perception with its cones, ranges
// and noticing delay, the pair helpers, the line of fire, the cone tests, the fire settings, the
// target memory, notices, attack reports and the state services for level code.
#include "enemy/aitest.h"

#include "character/damage.h"
#include "enemy/aihitside.h"
#include "enemy/aiint.h"
#include "enemy/aisense.h"
#include "enemy/chrscriptreact.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "enemy/spawngen.h"
#include "game/save.h"
#include "player/player.h"
#include "player/playersense.h"

#include <cfloat>
#include <cmath>

namespace {

// One definition is shared by every character made with guard(), so writing to it in a test
// changes all of them at once. SetUp rebuilds it for each test. A test that needs a definition
// differing for some characters must give them another static object, as the removal group test
// does.
ChrSpawnDef s_def;  // records point below 4 GiB: a static definition

// Stage for the sense tests: the player's character goes in slot 0 and the watchers in slots from
// 1 up. Pair results are mostly written by hand with aiPairSetVisibility, so a test can separate
// what a watcher knows about a line of sight from where the characters stand.
class AiSenseTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        sineTableInit();  // the view cone of an undrawn character turns by the table
        playerReset();
        playerSenseWordsClear();
        g_aiGameOptions = 0;
        // The tick must not be 0: a pair record keeps the direction of its last test in the sign
        // of the tick, and the refresh test reads a tick of 0 as a pair that was not tested.
        gameLevelTicks = 1000;
        g_skillTuning.factor[39] = 1.0f;
        g_skillTuning.factor[2] = g_skillTuning.factor[3] = 1.0f;
        s_def = ChrSpawnDef{};
        // A provoker starts from a tolerance of 100, so a step of 40 leaves 60, then 20, then
        // nothing. The tests below rely on these numbers.
        s_def.w[35] = 40;  // provocation steps: kind 1
        s_def.w[36] = 0;   // kind 0: nothing
    }
    void TearDown() override {
        // The player's link to its character is cut before the level end and the base class's
        // clean-up, so the player record does not carry a character from this test into them.
        if (PlayerRecord* p = playerGet(0)) p->chrProp = nullptr;
        playerLevelEnd();
        g_aiGameOptions = 0;
        gameLevelTicks = 0;
        AiTest::TearDown();
    }
    // The primary player's character in slot 0.
    ChrRecord* player(f32 x, f32 z) {
        // Links run both ways: the player record names the object and the object names its owner.
        // The character is also put on the active list by hand. The result is null when the spawn
        // fails, and then nothing has been linked.
        PropRecord* po = chrSpawn(0, 0, 0, x, 0.0f, z, 0.0f, -1, 1, 0, 0);
        if (!po) return nullptr;
        playerGet(0)->chrProp = po;
        po->ownerPlayer = playerGet(0);
        aiActiveAdd(chrRecordOf(po));
        return chrRecordOf(po);
    }
    // A watcher facing +z that sees 10 ahead within 60 degrees.
    ChrRecord* guard(i32 slot, f32 x, f32 z) {
        ChrRecord* c = spawn(slot, x, z, AIB_RETURN);
        c->obj->yaw = 0.0f;
        c->senseRange = 10.0f;
        // The limit is a cosine measured from the facing direction, so 0.5 means 60 degrees to
        // either side. A point at (5, 1) has a cosine of 1 / 5.1 = 0.196, about 79 degrees, and
        // lies outside.
        c->viewCos = 0.5f;
        c->def = &s_def;
        return c;
    }
    // Moves a character on the ground plane and leaves its height alone. The pair table is not
    // told, so a recorded line of sight survives the move until a test writes a new one.
    static void place(ChrRecord* c, f32 x, f32 z) {
        c->obj->position[0] = x;
        c->obj->position[2] = z;
    }
};

// ---- Attitude and provocation -------------------------------------------------------------------

TEST_F(AiSenseTest, ProvocationsRunOutAtTheStepAndMakeTheProvokerAnEnemy) {
    ChrRecord* pc = player(0.0f, 5.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* other = guard(2, 3.0f, 0.0f);
    EXPECT_EQ(chrGetAttitude(g, pc->obj.get()), 2) << "hostile to the player by default";
    EXPECT_EQ(chrGetAttitude(g, other->obj.get()), 0);
    const u32 h = other->obj->handle;
    struct Step { i32 tolerance; i32 messages; i32 attitude; };
    // Each kind 1 provocation takes 40: 100 to 60, 60 to 20, and 20 to 0 because the result is
    // held at 0 rather than -20. The third step flips the attitude to 2 and sends the message; the
    // fourth finds 0 already and sends nothing more.
    const Step steps[] = {{60, 0, 0}, {20, 0, 0}, {0, 1, 2}, {0, 1, 2}};
    for (const Step& s : steps) {
        chrProvoke(g, h, 1, 0);
        EXPECT_EQ(g->provokers[0].handle, h);
        EXPECT_EQ(g->provokers[0].tolerance, s.tolerance);
        EXPECT_EQ(countHeard(AIMSG_PROVOKED), s.messages) << "message 2016 once, when it runs out";
        EXPECT_EQ(chrGetAttitude(g, other->obj.get()), s.attitude);
    }
    // Kind 0 has no step here: nothing happens; flags 2 makes an enemy at once.
    ChrRecord* third = guard(3, 6.0f, 0.0f);
    // With a step of 0 no slot is taken: the second slot's handle stays 0, which marks it as free.
    // The same kind with the at-once flag then claims that slot with a tolerance of 0, so the flag
    // does not depend on the step.
    chrProvoke(g, third->obj->handle, 0, 0);
    EXPECT_EQ(g->provokers[1].handle, 0u);
    chrProvoke(g, third->obj->handle, 0, AI_PROVOKE_AT_ONCE);
    EXPECT_EQ(g->provokers[1].tolerance, 0);
    EXPECT_EQ(chrIsProvokedBy(g, third->obj.get()), 1);
    // A dying character is no enemy; forgotten provokers neither.
    third->moveMode |= CHR_MOVE_DYING;
    // The provocation itself is still recorded, as the check before the dying bit was set showed.
    // Dying overrides it when the attitude is asked.
    EXPECT_EQ(chrGetAttitude(g, third->obj.get()), 0);
    chrForgetProvokers(g);
    EXPECT_EQ(chrGetAttitude(g, other->obj.get()), 0);
}

// With all four slots in use a fifth provoker replaces one of them. It must start from 100 again:
// 100 - 40 = 60. Had it inherited the 60 left in the replaced slot, it would stand at 20.
TEST_F(AiSenseTest, AFifthProvokerTakesOneOfTheFourSlotsAtFullTolerance) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* p[5];
    for (i32 i = 0; i < 5; ++i) p[i] = guard(2 + i, 2.0f * static_cast<f32>(i), 4.0f);
    for (i32 i = 0; i < 4; ++i) chrProvoke(g, p[i]->obj->handle, 1, 0);
    chrProvoke(g, p[4]->obj->handle, 1, 0);
    i32 found = 0;
    // Which slot gives way is left open, so the whole table is searched. Counting the matches also
    // catches a newcomer entered twice.
    for (const auto& s : g->provokers) {
        if (s.handle == p[4]->obj->handle) {
            ++found;
            EXPECT_EQ(s.tolerance, 60);
        }
    }
    EXPECT_EQ(found, 1);
}

// ---- The pair table -----------------------------------------------------------------------------

TEST_F(AiSenseTest, PairsAreUnorderedAndSlotsOutsideTheTableHaveNoRecord) {
    EXPECT_EQ(aiPairRecord(3, 7), aiPairRecord(7, 3));
    // The distance of 24 fits a triangular table indexed by hi * (hi - 1) / 2 + lo: slots 3 and 7
    // give 21 + 3 = 24, and slots 0 and 1 give 0. Changing the layout changes this number.
    EXPECT_EQ(aiPairRecord(3, 7) - aiPairRecord(0, 1), 24);
    EXPECT_EQ(aiPairRecord(4, 4), nullptr) << "a slot with itself";
    EXPECT_EQ(aiPairRecord(-1, 4), nullptr);
    EXPECT_EQ(aiPairRecord(2, 54), nullptr);
    // A slot paired with itself has no record, yet its visibility reads as full, so the missing
    // record is not taken for a blocked line here.
    EXPECT_FLOAT_EQ(aiPairVisibility(4, 4), 1.0f);
    // Outside story games the table covers the players and one more slot only.
    g_gameSetupCurrent.gameMode = 1;
    EXPECT_EQ(aiPairRecord(1, 5), nullptr);
    aiPairClearSlot(5);       // the set-up of a bot slot writes nothing
    // Writing to a pair without a record must be harmless, and asking about it afterwards must
    // answer that nothing is seen, not the clear result just passed in.
    aiPairSetVisibility(5, 1, 1, AI_PAIR_CLEAR);
    EXPECT_EQ(aiPairCanSee(5, 1), 0u);
    // The mode is a global that this class's own SetUp and TearDown do not touch, so the test puts
    // it back itself.
    g_gameSetupCurrent.gameMode = 2;
}

TEST_F(AiSenseTest, RecordingAResultKeepsItsDirectionTickAndChange) {
    ChrRecord* pc = player(0.0f, 5.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    // For slots 0 and 1, sight[0] holds the result from the lower slot to the higher and sight[1]
    // the one from the higher to the lower. A clear result fills both, while a partial one fills
    // its own direction and zeroes the other.
    AiPairRecord* r = aiPairRecord(0, 1);
    // Clear from the player: both ways clear, the guard is marked as seen by a player.
    aiPairSetVisibility(0, 1, 1, AI_PAIR_CLEAR);
    EXPECT_EQ(r->sight[0], AI_PAIR_CLEAR);
    EXPECT_EQ(r->sight[1], AI_PAIR_CLEAR);
    EXPECT_TRUE(g->flags1 & AI_SEEN_BY_PLAYER);
    EXPECT_EQ(r->testTick, -1000) << "lo to hi: negated";
    EXPECT_EQ(r->changeTick, 1000);
    // A partial result after clear: into its direction, the other one zeroed.
    gameLevelTicks = 1010;
    // Tested from slot 1 to slot 0, so the tick is stored positive. Dropping from clear to partial
    // counts as a change, hence the new change tick.
    aiPairSetVisibility(1, 0, 1, 0x4000);
    EXPECT_EQ(r->sight[1], 0x4000);
    EXPECT_EQ(r->sight[0], 0);
    EXPECT_EQ(r->testTick, 1010);
    EXPECT_EQ(r->changeTick, 1010);
    // 0x4000 is 16384, half of a full scale of about 32768. Half visibility is still not enough
    // for aiPairCanSee, which answers 0 below.
    EXPECT_NEAR(aiPairVisibility(1, 0), 0.5f, 1e-4f);
    EXPECT_EQ(aiPairCanSee(1, 0), 0u);
    (void)pc;
}

TEST_F(AiSenseTest, AFreshPairIsTestedFromItsSecondSlotThenAlternates) {
    player(0.0f, 5.0f);
    guard(1, 0.0f, 0.0f);
    AiPairRecord* r = aiPairRecord(0, 1);
    // The level tick stays at 1000 for both calls, so the sign is the only part of the stored tick
    // that can tell the two apart. The first call stores it negative, and the second reads that
    // and goes the other way.
    aiPairTest(1, 0);
    EXPECT_LT(r->testTick, 0) << "from slot 0 towards slot 1: lo to hi, negated";
    aiPairTest(1, 0);
    EXPECT_GT(r->testTick, 0) << "then the other way";
    EXPECT_EQ(r->sight[0], AI_PAIR_CLEAR) << "nothing between them";
}

TEST_F(AiSenseTest, TheRefreshTestsTheLeastRecentRelevantPairOnly) {
    player(0.0f, 5.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* friendly = guard(2, 4.0f, 0.0f);
    // Taking the ray count also empties it. Done once before the loop, it makes each later reading
    // the count of a single frame.
    aiPairRaysTake();
    // Slot 1 (guard): the pair with the player is relevant (hostile), the one with slot 2 not.
    for (i32 f = 0; f < 4; ++f) {
        gameLevelTicks += 1;
        aiPairRefresh();
        EXPECT_LE(aiPairRaysTake(), 1) << "at most one ray a frame";
    }
    EXPECT_NE(aiPairRecord(0, 1)->testTick, 0);
    EXPECT_EQ(aiPairRecord(1, 2)->testTick, 0) << "no quarrel: never tested";
    // Without hostile relationships no ray is cast at all.
    playerGet(0)->chrProp = nullptr;
    chrRecords()[0].obj = nullptr;
    for (i32 f = 0; f < 4; ++f) {
        aiPairRefresh();
        EXPECT_EQ(aiPairRaysTake(), 0);
    }
    (void)g;
    (void)friendly;
}

// ---- Perception ---------------------------------------------------------------------------------

TEST_F(AiSenseTest, SenseAnswersByConeRangeAndKnowledge) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* t = guard(2, 0.0f, 5.0f);
    const u32 coneRange = AI_SENSE_CONE | AI_SENSE_RANGE;
    const u32 wide = coneRange | AI_SENSE_ALLOW_SIDE | AI_SENSE_ALLOW_REAR;
    // Known: the pair's line is clear. New: the line is blocked, but the pair threshold of 0
    // lets the cached visibility carry the test on.
    struct Case {
        const char* what;
        f32 x, z;
        bool known, current;
        u32 options;
        i32 answer;
    };
    // The watcher stands at the origin with a range of 10 and a 60 degree cone. Distances 12 and
    // 15 are out of range, and (5, 1) is about 79 degrees off, outside the main cone but inside
    // the rear one. A target at (0, -3) is out of every cone, and at (0, -1) it is answered solely
    // through the close option.
    const Case cases[] = {
        {"known, ahead", 0, 5, true, false, coneRange, AI_SENSE_KNOWN},
        {"current target, ahead", 0, 5, true, true, coneRange, AI_SENSE_KNOWN},
        {"new, ahead", 0, 5, false, false, coneRange, AI_SENSE_NEW},
        {"new, outside the cone", 5, 1, false, false, wide, 0},
        {"new, too far", 0, 12, false, false, coneRange, 0},
        {"new, too far, no range test", 0, 12, false, false, AI_SENSE_CONE, AI_SENSE_NEW},
        {"known, too far: side range", 0, 15, true, false, coneRange | AI_SENSE_ALLOW_SIDE, AI_SENSE_SIDE},
        {"known, too far, no side", 0, 15, true, false, coneRange, 0},
        {"known, wide: rear cone", 5, 1, true, false, coneRange | AI_SENSE_ALLOW_REAR, AI_SENSE_REAR},
        {"known, behind", 0, -3, true, false, wide, 0},
        {"behind, close", 0, -1, true, false, coneRange | AI_SENSE_ALLOW_CLOSE, AI_SENSE_CLOSE},
        {"behind, close not allowed", 0, -1, true, false, coneRange, 0},
    };
    for (const Case& c : cases) {
        place(t, c.x, c.z);
        // Both directions are rewritten for each case, since a clear result left from the previous
        // case would make a new target count as known. The current target is set anew for the same
        // reason.
        aiPairSetVisibility(1, 2, 1, c.known ? AI_PAIR_CLEAR : 0);
        aiPairSetVisibility(2, 1, 1, c.known ? AI_PAIR_CLEAR : 0);
        g->target = c.current ? t->obj.get() : nullptr;
        AiSenseParams p;
        // The parameters are filled from the options first and the threshold is overridden
        // afterwards; the other order would lose the override. A blocked line has visibility 0,
        // which meets a threshold of 0 but not one of 1.
        aiSenseParams(g->obj.get(), t->obj.get(), c.options, &p);
        p.pairThreshold = c.known ? 1.0f : 0.0f;
        EXPECT_EQ(aiSenseTarget(g->obj.get(), t->obj.get(), c.options, &p), c.answer) << c.what;
    }
    // Unlimited range: only the cone decides.
    aiPairSetVisibility(1, 2, 1, 0);
    aiPairSetVisibility(2, 1, 1, 0);
    AiSenseParams p;
    aiSenseParams(g->obj.get(), t->obj.get(), 0, &p);
    // The range option is still passed, so the limit itself has to be lifted: a target 500 ahead
    // is then perceived although the watcher's own range is 10.
    p.mainRange = FLT_MAX;
    p.pairThreshold = 0.0f;
    place(t, 0, 500);
    g->target = nullptr;
    EXPECT_EQ(aiSenseTarget(g->obj.get(), t->obj.get(), coneRange, &p), AI_SENSE_NEW);
    // A blocked line without the cached path: not perceived at all.
    place(t, 0, 5);
    g->target = nullptr;
    // The same place ahead was answered as new with the threshold at 0. With null parameters the
    // default threshold applies, and the blocked line ends the test.
    EXPECT_EQ(aiSenseTarget(g->obj.get(), t->obj.get(), coneRange, nullptr), 0);
}

TEST_F(AiSenseTest, AHiddenPlayerIsNeverPerceivedAndASeenOneIsSpotted) {
    ChrRecord* pc = player(0.0f, 4.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    aiPairSetVisibility(0, 1, 1, AI_PAIR_CLEAR);
    g->target = pc->obj.get();
    const u32 o = AI_SENSE_CONE | AI_SENSE_RANGE | AI_SENSE_ALLOW_CLOSE;
    // The hidden state has to win over the cone, over the clear line and over the close option
    // tried next at 0.5. It must also leave no side effect, so the spotted flag is checked as
    // well.
    playerSenseWords(playerGet(0))->state = PLAYER_SENSE_HIDDEN;
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o, nullptr), 0);
    place(pc, 0.0f, 0.5f);
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o, nullptr), 0) << "not even close by";
    EXPECT_FALSE(playerGet(0)->flags2 & PLAYER_FLAG2_SPOTTED);
    playerSenseWords(playerGet(0))->state = 0;
    // The call without spotting comes before the one with it, because nothing here clears the
    // spotted flag again. In the other order the check that it stays unset would fail.
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o | AI_SENSE_NO_SPOTTING, nullptr), AI_SENSE_KNOWN);
    EXPECT_FALSE(playerGet(0)->flags2 & PLAYER_FLAG2_SPOTTED);
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o, nullptr), AI_SENSE_KNOWN);
    EXPECT_TRUE(playerGet(0)->flags2 & PLAYER_FLAG2_SPOTTED);
    EXPECT_TRUE(g->flags3 & 0x20000000u);
    // A crouching player is seen at 0.65 of the range.
    place(pc, 0.0f, 7.0f);
    playerGet(0)->flags |= PLAYER_FLAG_CROUCH;
    // With the posture option a crouching player is seen up to 0.65 * 10 = 6.5, so at 7 it is
    // missed. Without the option the full 10 applies and the same crouching player is perceived.
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o | AI_SENSE_POSTURE, nullptr), 0);
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), o, nullptr), AI_SENSE_KNOWN);
    playerGet(0)->flags &= ~PLAYER_FLAG_CROUCH;
}

TEST_F(AiSenseTest, TheNoticingDelayGrowsWithTheDistanceAndIsLongerOutOfTheMainCone) {
    ChrRecord* pc = player(0.0f, 0.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    aiPairSetVisibility(0, 1, 1, AI_PAIR_CLEAR);
    g->target = pc->obj.get();
    const f32 at = 9.99f;  // at the view range
    // The delay in seconds at the edge of the range: 9.99 * 9.99 / 10 = 9.98, times 0.4 is 3.99,
    // plus 0.2 gives 4.19. That is about 252 ticks in the main cone, and 2.5 times as long, about
    // 629 ticks, in the rear cone. A distance of 9.99 keeps the target just inside the range of
    // 10.
    const f32 threshold = at * at / g->senseRange * 0.4f + 0.2f;
    struct Case { const char* what; f32 x, z; u32 options; i32 answer; f32 factor; };
    const u32 o = AI_SENSE_CONE | AI_SENSE_RANGE;
    // The second place is turned by 70 degrees (sine 0.9397, cosine 0.342) at the same distance.
    // The cosine is below the limit of 0.5, so the main cone misses it and just the cone factor
    // differs between the cases.
    const Case cases[] = {
        {"main cone", 0.0f, at, o, AI_SENSE_KNOWN, 1.0f},
        {"rear cone, 70 degrees off", at * 0.9397f, at * 0.342f, o | AI_SENSE_ALLOW_REAR, AI_SENSE_REAR, 2.5f},
    };
    for (const Case& c : cases) {
        place(pc, c.x, c.z);
        *aiAwareness(g) = 0.0f;
        i32 ticks = 0, answer = 0;
        // Each call counts as one tick of awareness. The limit of 2000 ends the loop if the target
        // is never noticed; the longest expected wait is about 629.
        while (answer == 0 && ticks < 2000) {
            answer = aiSenseWithDelay(g->obj.get(), c.options);
            ++ticks;
        }
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_NEAR(static_cast<f32>(ticks) / 60.0f, threshold * c.factor, 0.05f) << c.what;
    }
    // Out of sight the awareness falls by a twelfth a second.
    *aiAwareness(g) = 1.0f;
    place(pc, 0.0f, -5.0f);
    EXPECT_EQ(aiSenseWithDelay(g->obj.get(), o), 0);
    // One call is one tick of a sixtieth of a second, so a twelfth a second comes to 1 / (12 * 60)
    // = 1 / 720.
    EXPECT_NEAR(*aiAwareness(g), 1.0f - 1.0f / 720.0f, 1e-6f);
}

TEST_F(AiSenseTest, TheLightOnATargetScalesTheRange) {
    struct Case { f32 ambient, dynamic, factor; };
    // The factor has a floor of 0.01, so darkness shrinks the range without making it zero, and a
    // ceiling of 1 even when both lights are full. An ambient light of 0.05 still sits on the
    // floor, 0.2 gives half and 0.3 the whole range.
    const Case cases[] = {{0.0f, 0.0f, 0.01f}, {0.05f, 0.0f, 0.01f}, {0.0f, 0.2f, 0.5f}, {0.3f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(aiLightVisibility(c.ambient, c.dynamic), c.factor, 1e-5f) << c.ambient;
    g_gameSetupCurrent.level = 70;  // the dynamic light counts twice there
    // 0.1 counted twice is 0.2, which gives the same half range as the 0.2 case above.
    EXPECT_NEAR(aiLightVisibility(0.0f, 0.1f), 0.5f, 1e-5f);
    g_gameSetupCurrent.level = 10;
    // No light in reach of the point: black.
    const Vector3 p = {0.0f, 1.0f, 0.0f};
    // Filled with 9 beforehand so that the function must write the black itself; an untouched
    // array would sum to 27.
    f32 rgb[3] = {9, 9, 9};
    aiLightLevelAt(&p, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
}

// ---- Pair helpers and target choice -------------------------------------------------------------

TEST_F(AiSenseTest, TheBlindOptionHidesEveryoneAndTheChooserPrefersTheHostile) {
    ChrRecord* pc = player(0.0f, 8.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    guard(2, 0.0f, 1.0f);  // nearer, but no enemy
    aiPairSetVisibility(0, 1, 1, AI_PAIR_CLEAR);
    // The guard in slot 2 is at distance 1 and the player at 8, so distance alone would choose
    // wrongly: hostility has to come first.
    EXPECT_EQ(aiChooseStoryTarget(g->obj.get(), nullptr, 0), pc->obj.get());
    g->target = pc->obj.get();
    EXPECT_EQ(aiCanSeeTarget(g, 0), 1);
    EXPECT_EQ(aiPairLineClear(g, pc), 1);
    g_aiGameOptions = AI_OPTION_BLIND;
    EXPECT_EQ(aiCanSeeTarget(g, 0), 0);
    // The pair's record still says clear at this point. The option has to be asked before the
    // record, otherwise the old result would let the guard see.
    EXPECT_EQ(aiPairLineClear(g, pc), 0);
    EXPECT_EQ(aiSenseTarget(g->obj.get(), pc->obj.get(), AI_SENSE_CONE | AI_SENSE_RANGE, nullptr), 0);
    EXPECT_EQ(aiCanSeeTarget(pc, 0), 0) << "players never answer";
}

// None of these guards was provoked, so they are neutral to each other. Despite the name, the
// answer here rests on a clear pair result, its age and the distance, not on the attitude.
TEST_F(AiSenseTest, TheNearestEnemySeenIsAFreshClearPair) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* a = guard(2, 0.0f, 6.0f);
    ChrRecord* b = guard(3, 0.0f, 3.0f);
    aiPairSetVisibility(2, 1, 1, AI_PAIR_CLEAR);
    aiPairSetVisibility(3, 1, 1, AI_PAIR_CLEAR);
    EXPECT_EQ(aiGetNearestEnemySeen(g->obj.get()), b->obj.get());
    // Both results become 61 ticks old, just over a second, and the next line renews the one for
    // slot 2. The character at distance 6 then wins over the one at 3, whose result is too old to
    // count.
    gameLevelTicks += 61;
    aiPairSetVisibility(2, 1, 1, AI_PAIR_CLEAR);
    EXPECT_EQ(aiGetNearestEnemySeen(g->obj.get()), a->obj.get()) << "the other pair is stale";
}

// ---- Line of fire, allies ---------------------------------------------------------------------------

TEST_F(AiSenseTest, OnlyAFriendInTheLineBlocksTheShot) {
    ChrRecord* pc = player(0.0f, 10.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* f = guard(2, 0.0f, 5.0f);
    g->target = pc->obj.get();
    f->obj->flags |= 0x20;
    struct Case { const char* what; f32 x, y, z; i32 clear; };
    // The shot runs from z = 0 to the target at z = 10. A friend blocks when it stands between the
    // two and close to the line: 0.1 aside or 0.2 below still blocks, while 4 aside or 2 below
    // does not. At z = -3 or z = 12 it is outside the stretch that matters.
    const Case cases[] = {
        {"friend in the line", 0.1f, 0.0f, 5.0f, 0},
        {"friend behind the shooter", 0.0f, 0.0f, -3.0f, 1},
        {"friend beside the line", 4.0f, 0.0f, 5.0f, 1},
        {"friend beyond the target", 0.0f, 0.0f, 12.0f, 1},
        {"friend a little below the line", 0.0f, -0.2f, 5.0f, 0},
        {"friend well below the line", 0.0f, -2.0f, 5.0f, 1},
    };
    for (const Case& c : cases) {
        f->obj->position[0] = c.x, f->obj->position[1] = c.y, f->obj->position[2] = c.z;
        EXPECT_EQ(aiLineOfFireClear(g->obj.get()), c.clear) << c.what;
    }
    // Raise the target: a friend above it is skipped, one below it on the line is not.
    pc->obj->position[1] = 2.0f;
    // The line now climbs from height 0 to 2, so halfway, at z = 5, it is at 1. A friend at 2.5 is
    // above the target and is passed over; one at 1.0 lies exactly on the line and blocks.
    f->obj->position[0] = 0.0f, f->obj->position[1] = 2.5f, f->obj->position[2] = 5.0f;
    EXPECT_EQ(aiLineOfFireClear(g->obj.get()), 1) << "the shooter below the target, the friend above it";
    f->obj->position[1] = 1.0f;
    EXPECT_EQ(aiLineOfFireClear(g->obj.get()), 0) << "both below the target, the friend on the line";
    pc->obj->position[1] = 0.0f;
    // An enemy in the line does not block.
    f->obj->position[1] = 0.0f;
    // The friend is back on the spot that blocked in the first case, so the changed attitude alone
    // turns the answer.
    chrProvoke(g, f->obj->handle, 0, AI_PROVOKE_AT_ONCE);
    EXPECT_EQ(aiLineOfFireClear(g->obj.get()), 1);
}

TEST_F(AiSenseTest, APlayerNearTheTargetBlocksAndIsReported) {
    player(0.5f, 9.5f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* t = guard(2, 0.0f, 10.0f);
    g->target = t->obj.get();
    chrRecords()[0].obj->flags |= 0x20;
    // The player is no enemy of the guard here: it stands by the target.
    playerGet(0)->chrProp = nullptr;
    // The player stands 0.5 aside and 0.5 short of the target, about 0.71 away from it. The shot
    // is refused, and the guard is also told by a message so that its handlers can react.
    EXPECT_EQ(aiLineOfFireClear(g->obj.get()), 0);
    EXPECT_EQ(countHeard(AIMSG_LINE_BLOCKED), 1);
}

TEST_F(AiSenseTest, AlliesShareTheTargetAndGiveCourage) {
    ChrRecord* pc = player(0.0f, 20.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* a = guard(2, 30.0f, 0.0f);
    g->target = pc->obj.get();
    // Courage is compared with senseParamB, 0.5 here, and each ally adds senseParamA, 0.2. Alone
    // the guard has 0.4 and is afraid; one ally raises it to 0.6.
    g->senseParamA = 0.2f, g->senseParamB = 0.5f;
    EXPECT_EQ(aiCountAllies(g->obj.get()), 0);
    EXPECT_EQ(aiIsAfraid(g->obj.get()), 1) << "0.4 alone";
    // Sharing the target is not enough at a distance of 30; moved to 3, the same character counts
    // as an ally.
    a->target = pc->obj.get();
    EXPECT_EQ(aiCountAllies(g->obj.get()), 0) << "far away and not fighting";
    place(a, 3.0f, 0.0f);
    EXPECT_EQ(aiCountAllies(g->obj.get()), 1);
    EXPECT_EQ(aiIsAfraid(g->obj.get()), 0) << "0.6 with one ally";
    g->def = nullptr;
    EXPECT_EQ(aiIsAfraid(g->obj.get()), 1) << "no definition";
}

TEST_F(AiSenseTest, ATargetChangeIsToldOnceAndForgetsTheSighting) {
    ChrRecord* pc = player(0.0f, 5.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    *aiAwareness(g) = 2.0f;
    *aiTargetSeenTick(g) = 900;
    g->target = pc->obj.get();
    // The first call reports the change and the second finds nothing new, so one message is heard.
    // Awareness returns to 0 because it was gathered on the old target, and the noticing delay has
    // to start afresh for the new one.
    aiCheckTargetChange(g->obj.get());
    aiCheckTargetChange(g->obj.get());
    EXPECT_EQ(countHeard(AIMSG_TARGET_CHANGED), 1);
    EXPECT_EQ(*aiTargetSeenTick(g), -1000);
    EXPECT_EQ(*aiAwareness(g), 0.0f);
}

// ---- Cones ----------------------------------------------------------------------------------------

TEST_F(AiSenseTest, ConesAndHitSides) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    PropRecord* o = g->obj.get();
    const Vector3 diag = {1.0f, 0.0f, 1.0f}, back = {-1.0f, 0.0f, -1.0f}, side = {1.0f, 0.0f, 0.0f};
    // The answers are 1 for front, 2 for back and 3 for the side. At exactly 45 degrees front and
    // side meet, and the front wins.
    EXPECT_EQ(chrGetHitSide(o, &diag), 1) << "45 degrees counts as front";
    EXPECT_EQ(chrGetHitSide(o, &back), 2);
    EXPECT_EQ(chrGetHitSide(o, &side), 3);
    // High above, a little ahead: seen from the eye, not from the point's height.
    const Vector3 above = {0.0f, 30.0f, 5.0f}, low = {0.0f, -3.0f, 5.0f};
    // Height counts in the cone: 30 up and 5 ahead gives a cosine of about 0.16, well under 0.5.
    // The low point, 3 down and 5 ahead, gives 5 / 5.83 = 0.86 and is inside.
    EXPECT_EQ(aiPointInViewCone(o, &above, 0.5f), 0);
    EXPECT_EQ(aiPointInViewCone(o, &low, 0.5f), 1) << "from the feet";
    const Vector3 ahead = {0.0f, 1.0f, 5.0f}, behind = {0.0f, 1.0f, -5.0f}, wide = {5.0f, 1.0f, 1.0f};
    EXPECT_EQ(aiPointInViewCone(o, &ahead, 0.5f), 1);
    EXPECT_EQ(aiPointInViewCone(o, &behind, 0.5f), 0);
    EXPECT_EQ(aiPointInViewCone(o, &wide, 0.5f), 0);
    // The tiny z leaves a cosine of about 0.00002, barely on the front side, which is enough for a
    // limit of 0.
    const Vector3 nearSide = {5.0f, 0.0f, 0.0001f};
    EXPECT_EQ(aiPointInFacingCone(o, &nearSide, 0.0f), 1) << "limit 0: the whole front half";
    EXPECT_EQ(aiPointInFacingCone(o, &behind, 0.0f), 0);
    // The name is looked up without the high bit 0x10000, so 2 is what counts. A state that has no
    // name gets the fallback text rather than a null pointer.
    EXPECT_STREQ(aiAimStateName(2 | 0x10000), "pointing");
    EXPECT_STREQ(aiAimStateName(3), "eh?");
}

// ---- Fire settings, flags, tuning ---------------------------------------------------------------------

TEST_F(AiSenseTest, BurstAndFireModeRequestsTakeTheirPrecedence) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    PropRecord* o = g->obj.get();
    g->fire = ChrFireOverrides{};
    struct Skill { f32 factor; f32 value; };
    // With no request set the burst is a single shot with a value of 5 scaled by the skill factor:
    // 5 * 0.25 = 1.25.
    for (const Skill& s : {Skill{1.0f, 5.0f}, Skill{0.25f, 1.25f}}) {
        g_skillTuning.factor[29] = s.factor;
        u16 n = 0;
        f32 v = 0.0f;
        aiGetBurst(o, &n, &v);
        EXPECT_EQ(n, 1);
        EXPECT_FLOAT_EQ(v, s.value);
    }
    aiSetBurstA(o, 3, 2.0f);
    u16 n = 0;
    f32 v = 0.0f;
    aiGetBurst(o, &n, &v);
    EXPECT_EQ(n, 3);
    // Request A is still set with 3 shots, so reading 7 shows that B is asked first and does not
    // need A to be cleared.
    aiSetBurstB(o, 7, 4.0f);
    aiGetBurst(o, &n, &v);
    EXPECT_EQ(n, 7) << "B before A";
    EXPECT_FLOAT_EQ(v, 4.0f);
    struct Mode { u8 a, b, mode; };
    // Each row is mode A, mode B and the result. With neither set the mode is 1. B normally
    // overrides A, as in 2 against 5, but the values 0x8 and 0x10 in A hold against B.
    const Mode modes[] = {{0, 0, 1}, {2, 0, 2}, {2, 5, 5}, {0x8, 5, 0x8}, {0x10, 5, 0x10}, {0, 5, 5}};
    for (const Mode& m : modes) {
        g->fire.pose[0] = m.a, g->fire.pose[1] = m.b;
        u8 mode = 0;
        u32 v1 = 0, v2 = 0;
        aiGetFireMode(o, &mode, &v1, &v2);
        EXPECT_EQ(mode, m.mode) << int(m.a) << "/" << int(m.b);
    }
}

TEST_F(AiSenseTest, FlagSetsBlockChanceAndTuningRows) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    chrSetFlags(g, 0, 0x6);
    EXPECT_TRUE(g->flags1 & 0x6) << "set 0 is the first word, as set 1";
    EXPECT_EQ(chrTestFlags(g, 1, 0x6), 1);
    // chrTestFlags wants every asked bit: 0x6 is set, so 0x7 fails for its lowest bit.
    // chrTestAnyFlags returns the common bits instead, 0x6 & 0x3 = 0x2.
    EXPECT_EQ(chrTestFlags(g, 1, 0x7), 0);
    EXPECT_EQ(chrTestAnyFlags(g, 1, 0x3), 0x2u);
    chrClearFlags(g, 1, 0x2);
    EXPECT_EQ(chrFlagWord(g, 4), nullptr);
    EXPECT_EQ(chrFlagWord(nullptr, 1), nullptr);
    chrSetFlags(g, 4, 0x1);  // no such set: nothing
    g_skillTuning.factor[14] = 0.0f;
    EXPECT_EQ(chrBlockChance(g->obj.get()), 100) << "a factor of 0 would divide by nothing";
    g_skillTuning.factor[14] = 1.4f;
    const i32 cls = chrBodyGetBlockClass(g->body);
    const f32 base = cls == 0 ? 80.0f : cls == 2 ? 20.0f : 40.0f;
    // The chance is divided by the skill factor and rounded to the nearest whole number by adding
    // 0.5 before the cut. With 1.4, a base of 80 gives 57, 40 gives 29 and 20 gives 14.
    EXPECT_EQ(chrBlockChance(g->obj.get()), static_cast<i32>(base / 1.4f + 0.5f));
    EXPECT_EQ(aiTuningRow(5), aiTuningRow(0)) << "outside the table: row 0";
    EXPECT_EQ(aiTuningRow(-1), aiTuningRow(0));
    EXPECT_NE(aiTuningRow(3), aiTuningRow(0));
}

}  // namespace

// ---- Target memory, notices and attack reports ------------------------------------------------------
namespace {

// Takes the same stage and helpers under its own suite name; a change to the SetUp above therefore
// reaches these tests too.
class AiStateTest : public AiSenseTest {};

TEST_F(AiStateTest, TheTargetMemoryRemembersASeenTargetAndWhatThePlayerLetsItRecall) {
    ChrRecord* pc = player(4.0f, 0.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), AI_SENSE_KNOWN), 0) << "no target";
    g->target = pc->obj.get();
    pc->curPad = 1;
    PlayerSenseWords* w = playerSenseWords(playerGet(0));
    ASSERT_NE(w, nullptr);
    // Seen: the target's pad and place; a seen-marked player is told it is hunted.
    struct Case { u32 state; u32 after; };
    // Bit 0x1 is what the sighting consumes: 0x1 becomes 0x2, and 0x9 becomes 14, keeping 0x8 and
    // gaining 0x4 and 0x2. A state of 0x4 lacks the bit and stays as it is.
    for (const Case& k : {Case{0x1, 2}, Case{0x9, 14}, Case{0x4, 0x4}}) {
        w->state = k.state;
        g->targetKind = 0;
        g->targetPad = -1;
        EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), AI_SENSE_KNOWN), 1);
        EXPECT_EQ(g->targetKind, 1);
        EXPECT_EQ(g->targetPad, 1);
        EXPECT_EQ(w->state, k.after) << k.state;
    }
    // Unseen: a target kind of 1 is kept as it is; kind 0 falls back to the own place unless
    // the target is pursued and conspicuous.
    w->state = 0;
    g->targetKind = 1;
    EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), 0), 0);
    g->targetKind = 0;
    // The guard's own pad is 0 and the target's is 1, so the remembered pad tells which of the two
    // places was stored.
    g->curPad = 0;
    EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), 0), 0) << "not pursued, the alarm recalls nothing";
    g->flags3 |= 0x20;  // never gives up
    EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), 0), 1);
    EXPECT_EQ(g->targetPad, 1) << "a conspicuous target is remembered where it is";
    w->state = PLAYER_SENSE_HIDDEN;
    // The kind goes back to 0 because a kind of 1 is left alone when the target is unseen, as
    // shown above, and the call would then store no new place.
    g->targetKind = 0;
    EXPECT_EQ(aiUpdateTargetMemory(g->obj.get(), 0), 1);
    EXPECT_EQ(g->targetPad, 0) << "a hidden one leaves the guard its own place";
}

TEST_F(AiStateTest, ANoticedCharacterProvokesUnlessTheNoticeIsRefused) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* other = guard(2, 3.0f, 0.0f);
    // The other is hostile to the guard: kind 1, 40 off the tolerance.
    chrProvoke(other, g->obj->handle, 0, AI_PROVOKE_AT_ONCE);
    // The handler's answer of -1 refuses the notice. The count of 2 messages further down includes
    // this refused one: the character is asked first and provoked afterwards.
    answers() = {{AIMSG_OBJECT_NOTICED, -1}};
    aiNoticeObject(g->obj.get(), other->obj.get());
    EXPECT_EQ(g->provokers[0].handle, 0u) << "refused";
    answers().clear();
    aiNoticeObject(g->obj.get(), other->obj.get());
    EXPECT_EQ(countHeard(AIMSG_OBJECT_NOTICED), 2);
    EXPECT_EQ(g->provokers[0].handle, other->obj->handle);
    EXPECT_EQ(g->provokers[0].tolerance, 60);
    // A player's character, hostile by definition, provokes nothing more.
    ChrRecord* pc = player(0.0f, 5.0f);
    aiNoticeObject(g->obj.get(), pc->obj.get());
    // The player is already hostile to the guard, so a provocation would add nothing and no second
    // slot is taken.
    EXPECT_EQ(g->provokers[1].handle, 0u);
}

TEST_F(AiStateTest, APlayersAttackOnANeutralCharacterPostsTwoEvents) {
    // A player's character that the victim's definition does not count hostile.
    PropRecord* cause = chrSpawn(0, 0, 0, 6.0f, 0.0f, 2.0f, 0.0f, -1, 1, 0, 0);
    ASSERT_NE(cause, nullptr);
    chrRecordOf(cause)->curPad = 1;
    ChrRecord* victim = guard(1, 0.0f, 0.0f);
    eventReset();
    DamageRecord d{};
    d.victim = victim->obj;
    d.source = cause;
    aiReportAttackByPlayer(&d);
    EXPECT_EQ(eventFindBySource(victim->obj.get(), 0x10000000), EVENT_NONE) << "the player is not attacking";
    playerGet(0)->flags2 |= PLAYER_FLAG2_POSSESSED;
    aiReportAttackByPlayer(&d);
    const u32 atVictim = eventFindBySource(victim->obj.get(), 0x10000000);
    ASSERT_NE(atVictim, EVENT_NONE);
    EXPECT_NE(eventFindBySource(cause, 0x10000000), EVENT_NONE);
    const EventRecord* e = eventGet(atVictim);
    // The event keeps the victim as its source but carries the attacker's pad and place: x is 6,
    // where the victim stands at 0. The squared radius of 100 is a reach of 10.
    EXPECT_EQ(e->pad, 1) << "moved to the attacker";
    EXPECT_FLOAT_EQ(e->point.x, 6.0f);
    EXPECT_FLOAT_EQ(e->radiusSq, 100.0f);
    playerGet(0)->flags2 &= ~PLAYER_FLAG2_POSSESSED;
}

// ---- State tests, searches and level services -------------------------------------------------------

TEST_F(AiStateTest, KnockOutAndReelingAreReadFromTheWholeWordAndTheStep) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    struct Case { i32 behaviour; u32 step; i32 out, down; };
    // Knocked out holds for steps 1 and 2. Step 7 of the same behaviour is down without being out,
    // and step 4 is neither. Reeling counts as down at step 2 but is not a knock-out.
    const Case cases[] = {{AIB_KNOCKED_OUT, 1, 1, 1}, {AIB_KNOCKED_OUT, 2, 1, 1}, {AIB_KNOCKED_OUT, 4, 0, 0},
                          {AIB_KNOCKED_OUT, 7, 0, 1}, {AIB_REELING, 2, 0, 1},     {AIB_REELING, 4, 0, 0},
                          {AIB_RETURN, 2, 0, 0}};
    for (const Case& k : cases) {
        const AiBehaviourMask m = aiMask(k.behaviour);
        // The behaviour is one bit spread over two words. Both are written each time, or the bit
        // of the previous case could remain in the other word.
        g->behaviour[0] = m.lo, g->behaviour[1] = m.hi;
        g->step = k.step;
        EXPECT_EQ(aiIsKnockedOut(g->obj.get()), k.out) << k.behaviour << " " << k.step;
        EXPECT_EQ(aiIsReelingOrDown(g->obj.get()), k.down) << k.behaviour << " " << k.step;
    }
    g->behaviour[0] |= 1;  // two bits: exactly neither
    g->step = 1;
    EXPECT_EQ(aiIsReelingOrDown(g->obj.get()), 0);
}

TEST_F(AiStateTest, RemovalGroupsCountTheLivingMembersOfTheirDefinitionByte) {
    static ChrSpawnDef groupDef;
    groupDef = s_def;
    // The group number is byte 32 of the definition, which lies inside word 8, so it is written
    // through a byte pointer. The third guard keeps the shared definition with 0 there and stays
    // out of the group.
    reinterpret_cast<u8*>(groupDef.w)[32] = 7;
    ChrRecord* a = guard(1, 0.0f, 0.0f);
    ChrRecord* b = guard(2, 2.0f, 0.0f);
    guard(3, 4.0f, 0.0f);
    a->def = b->def = &groupDef;
    EXPECT_EQ(aiCountRemovalGroup(7), 2);
    EXPECT_EQ(aiFindRemovalGroupMember(7), a->obj.get());
    a->moveMode |= CHR_MOVE_DYING;
    EXPECT_EQ(aiCountRemovalGroup(7), 1);
    EXPECT_EQ(aiFindRemovalGroupMember(7), b->obj.get());
    // A member with both behaviour words empty is passed over in the search even though it is not
    // dying.
    b->behaviour[0] = b->behaviour[1] = 0;
    EXPECT_EQ(aiFindRemovalGroupMember(7), nullptr);
    aiSetPatrol(chrRecords()[3].obj.get(), 4);
    EXPECT_EQ(aiFindPatrolWalker(4), chrRecords()[3].obj.get());
    EXPECT_EQ(aiFindPatrolWalker(5), nullptr);
}

TEST_F(AiStateTest, AMarkedCharacterIsRetiredOnlyAfterFiveSecondsOutOfView) {
    player(200.0f, 200.0f);  // far off: the population cap's box keeps nobody
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    PropRecord* o = g->obj.get();
    g->flags2 |= 0x20000;
    const AiBehaviourMask post = aiMask(AIB_GUARD_POST);
    g->behaviour[0] = g->pendingBehaviour[0] = post.lo;
    // A frame of 60 ticks is one second, so five calls add up to exactly 5.0 seconds. The limit
    // must be exceeded, not just reached, and the character stays.
    setTicks(60);
    for (i32 s = 0; s < 5; ++s) aiRetireUnseen();
    EXPECT_EQ(g->obj.get(), o) << "exactly five seconds";
    o->prevViewMask |= 1;  // drawn again: the count starts over
    aiRetireUnseen();
    o->prevViewMask &= ~PROP_VIEW_BITS;
    for (i32 s = 0; s < 5; ++s) aiRetireUnseen();
    EXPECT_EQ(g->obj.get(), o);
    EXPECT_FLOAT_EQ(aiUnseenSeconds(g), 5.0f);
    // A frame of one tick is enough to pass the limit from 5.0 seconds. The kept behaviour is
    // tried first, because the next call with the guard post removes the character for good.
    setTicks(1);
    g->behaviour[0] = aiMask(AIB_RETURN).lo;  // a behaviour the population cap keeps
    aiRetireUnseen();
    EXPECT_EQ(g->obj.get(), o);
    g->behaviour[0] = post.lo;
    aiRetireUnseen();
    EXPECT_EQ(chrRecords()[1].obj.get(), nullptr) << "removed past five seconds";
}

// Alarm spawns are the characters of the alarm-area activation tests, or of an alarm wave
// when their definition names no test.
TEST_F(AiStateTest, AlarmSpawnsComeFromTheAlarmTestsOrAnAlarmWave) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    static ChrSpawnDef def;
    struct Case { u32 test, waveKind; i32 spawn; };
    // Tests 12 to 15 are the alarm ones; both ends are tried, as are the neighbours 11 and 16. The
    // wave kind matters just when there is no test: 11 with kind 1 is refused, while 0 with kind 1
    // is accepted.
    const Case cases[] = {{12, 0, 1}, {15, 2, 1}, {11, 1, 0}, {16, 0, 0}, {0, 1, 1}, {0, 2, 0}};
    for (const Case& k : cases) {
        def = ChrSpawnDef{};
        // The loaded definition holds the test's function where the level data named its index.
        def.w[ALARM_SPAWN_TEST_WORD] =
            k.test ? static_cast<u32>(reinterpret_cast<uptr>(spawnActivationTest(static_cast<i32>(k.test)))) : 0;
        def.w[ALARM_SPAWN_WAVE_KIND_WORD] = k.waveKind;
        g->def = &def;
        EXPECT_EQ(alarmIsAlarmSpawn(g), k.spawn) << k.test << " " << k.waveKind;
    }
    g->def = nullptr;
    EXPECT_EQ(alarmIsAlarmSpawn(g), 0);
    EXPECT_EQ(alarmIsRaisedFor(g->obj.get()), 0) << "no zone";
}

TEST_F(AiStateTest, GivingUpWaitsForTheAlarmTheFlagsAndARecentSighting) {
    ChrRecord* pc = player(0.0f, 5.0f);
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    PlayerSenseWords* w = playerSenseWords(playerGet(0));
    gameLevelTicks = 2000;
    // The limit lies between the two times tried: 9 * 60 = 540 ticks ago is too recent, 11 * 60 =
    // 660 ticks ago is not.
    w->seenTick = 2000 - 9 * 60;
    EXPECT_EQ(aiMayGiveUp(g->obj.get(), 0), 0) << "seen 9 s ago by a hostile";
    w->seenTick = 2000 - 11 * 60;
    EXPECT_EQ(aiMayGiveUp(g->obj.get(), 0), 1);
    // Each of the four low flags holds the guard back on its own; 0x10 is outside that group and
    // changes nothing.
    for (u8 f : {1, 2, 4, 8}) EXPECT_EQ(aiMayGiveUp(g->obj.get(), f), 0) << static_cast<i32>(f);
    EXPECT_EQ(aiMayGiveUp(g->obj.get(), 0x10), 1);
    w->state = 0x2;
    EXPECT_EQ(aiMayGiveUp(g->obj.get(), 0), 0) << "the player is hunted";
    playerGet(0)->chrProp = nullptr;  // no primary character: no attitude to ask
    EXPECT_EQ(aiMayGiveUp(g->obj.get(), 0), 1);
    (void)pc;
}

TEST_F(AiStateTest, CiviliansShareOneScaredRemarkEveryFiveToFifteenSeconds) {
    ChrRecord* a = guard(1, 0.0f, 0.0f);
    ChrRecord* b = guard(2, 2.0f, 0.0f);
    a->kind = b->kind = 0x2;  // civilians
    // The remark's tick is shared by all civilians, so it is reset here to keep a time left by
    // earlier code from silencing the first remark.
    aiStateReset();
    gameLevelTicks = 1000;
    aiScareRemark(a->obj.get());
    const i32 gap = aiScareRemarkTick() - 1000;
    // At 60 ticks a second, 300 is 5 seconds and 900 is 15; the upper end itself is not reached.
    EXPECT_GE(gap, 300);
    EXPECT_LT(gap, 900);
    EXPECT_NE(a->flags1 & 0x200000u, 0u);
    aiScareRemark(b->obj.get());
    EXPECT_EQ(aiScareRemarkTick() - 1000, gap) << "the second civilian waits";
    // The flag is set even though the second civilian has to wait: being scared is separate from
    // getting to speak.
    EXPECT_NE(b->flags1 & 0x200000u, 0u);
    // One tick past the shared time, the second civilian gets its turn and pushes the time on for
    // everyone.
    gameLevelTicks = 1001 + gap;
    aiScareRemark(b->obj.get());
    EXPECT_GT(aiScareRemarkTick(), 1001 + gap);
}

// The alert remark is for characters it is not hostile to, and waits 20 s after itself and
// 5 s after an alarm line.
TEST_F(AiStateTest, TheAlertRemarkWaitsAfterItselfAndAfterAnAlarmLine) {
    ChrRecord* g = guard(1, 0.0f, 0.0f);
    ChrRecord* other = guard(2, 3.0f, 0.0f);
    gameLevelTicks = 5000;
    aiAlertRemark(g->obj.get(), other->obj.get());
    EXPECT_EQ(g->lastSpeechCat, 21);
    EXPECT_EQ(g->lastSpeechTick, 5000);
    struct Case { i32 seconds; bool speaks; };
    // At 20 seconds, 1200 ticks after the last remark, the guard is still silent; at 21 it speaks.
    // The last speech tick moving to the present is the sign that it did.
    for (const Case& k : {Case{20, false}, Case{21, true}}) {
        g->lastSpeechTick = 5000;
        gameLevelTicks = 5000 + k.seconds * 60;
        aiAlertRemark(g->obj.get(), other->obj.get());
        EXPECT_EQ(g->lastSpeechTick == static_cast<i32>(gameLevelTicks), k.speaks) << k.seconds;
    }
    // A hostile other gets no remark.
    chrProvoke(g, other->obj->handle, 0, AI_PROVOKE_AT_ONCE);
    // Thirty seconds clear the waiting time, so the silence that follows can come from the
    // hostility alone.
    gameLevelTicks += 30 * 60;
    const i32 before = g->lastSpeechTick;
    aiAlertRemark(g->obj.get(), other->obj.get());
    EXPECT_EQ(g->lastSpeechTick, before);
}

TEST_F(AiStateTest, TheProvocationFlagTravelsInTheCheckpointAndTheFireStateKeepsItsTick) {
    u8 stream[4] = {};
    aiSetProvoked(1);
    SaveContext save = {1, stream, 0, 4, 0};
    aiSaveProvoked(&save);
    EXPECT_EQ(save.bytes, 4u);
    // The flag is cleared between saving and restoring, so a 1 afterwards must have come out of
    // the stream.
    aiSetProvoked(0);
    SaveContext restore = {0, stream, 4, 4, 0};
    aiSaveProvoked(&restore);
    EXPECT_EQ(aiGetProvoked(), 1u);
    aiSetProvoked(0);

    ChrRecord* g = guard(1, 0.0f, 0.0f);
    gameLevelTicks = 1200;
    aiSetFireState(&g->fire, 1);
    gameLevelTicks = 1300;
    // Asking for the state already held must not restart its clock: the tick stays 1200 at level
    // tick 1300. A real change to state 2 takes the new tick.
    aiSetFireState(&g->fire, 1);
    EXPECT_EQ(g->fire.state, 1);
    EXPECT_EQ(g->fire.stateTick, 1200) << "the same state keeps its tick";
    aiSetFireState(&g->fire, 2);
    EXPECT_EQ(g->fire.stateTick, 1300);
    g->fire.lastPair[0] = 40, g->fire.lastPair[1] = 3;
    aiResetShotPair(g->obj.get());
    // The first entry is reset to -1 rather than 0, so the two halves of the pair do not share one
    // empty value.
    EXPECT_EQ(g->fire.lastPair[0], -1);
    EXPECT_EQ(g->fire.lastPair[1], 0);
}

}  // namespace
