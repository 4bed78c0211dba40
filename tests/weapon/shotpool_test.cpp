// The projectile pool: chains, recycling, release order, and the early tick's pass.
#include "weapon/shottest.h"

#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "props/prop.h"
#include "weapon/shotexplode.h"
#include "weapon/shotprop.h"

namespace {

// The release callback is a plain function without a context argument, so it reports through these
// file-level variables. A test that reads the count has to set it to 0 first.
i32 s_released = 0;
ProjectileRecord* s_lastReleased = nullptr;
void countRelease(ProjectileRecord* r) {
    ++s_released;
    s_lastReleased = r;
}

// Lists the slots from the first value down to the second, both included, so range(19, 0) has 20
// entries. This is the order of a fresh chain.
std::vector<i32> range(i32 from, i32 downTo) {
    std::vector<i32> v;
    for (i32 i = from; i >= downTo; --i) v.push_back(i);
    return v;
}

}  // namespace

using ShotPool = ShotFixture;

// The three classes own separate stretches of the pool: 20 slots, then 30, then 20. An allocation
// takes the record at the front of its class's chain and moves it to the back, which is why slot
// 19 is first taken and then stands last.
TEST_F(ShotPool, ChainsRunFromTheLastSlotDownAfterARestart) {
    EXPECT_EQ(chain(0), range(19, 0));
    EXPECT_EQ(chain(1), range(49, 20));
    EXPECT_EQ(chain(2), range(69, 50));
    EXPECT_EQ(shotSlotOf(shotAlloc(2)), 19);
    EXPECT_EQ(shotSlotOf(shotAlloc(15)), 49);
    EXPECT_EQ(shotSlotOf(shotAlloc(23)), 69);
    EXPECT_EQ(shotChainBack[0], 19);
    // A type outside the table counts as class 0 instead of indexing with -1.
    EXPECT_EQ(shotTypeClass(-1), 0);
}

TEST_F(ShotPool, AllocAndFreeKeepFreeRecordsInFrontAndLiveOnesInOrder) {
    // Each step: allocate (type >= 0) or free the record of an earlier step; then the chain.
    struct Step {
        // The type is -1 for a step that frees; freeStep then names the step whose record is
        // freed.
        i32 type, freeStep;
        std::vector<i32> front4, back;  // the first four of the chain, the live part
    };
    const Step steps[] = {
        {2, -1, {18, 17, 16, 15}, {19}},
        {3, -1, {17, 16, 15, 14}, {19, 18}},
        {4, -1, {16, 15, 14, 13}, {19, 18, 17}},
        {-1, 1, {18, 16, 15, 14}, {19, 17}},   // the freed slot goes to the front
        {-1, 1, {18, 16, 15, 14}, {19, 17}},   // a second free changes nothing
        {5, -1, {16, 15, 14, 13}, {19, 17, 18}},
        {-1, 0, {19, 16, 15, 14}, {17, 18}},
    };
    std::vector<ProjectileRecord*> made;
    for (const Step& s : steps) {
        if (s.type >= 0) made.push_back(shotAlloc(s.type));
        else {
            shotFree(made[static_cast<size_t>(s.freeStep)]);
            // Freeing steps push a null so that the index in made stays equal to the step number,
            // which freeStep relies on.
            made.push_back(nullptr);
        }
        const std::vector<i32> c = chain(0);
        ASSERT_EQ(c.size(), 20u);
        EXPECT_EQ(std::vector<i32>(c.begin(), c.begin() + 4), s.front4);
        // The live records form the tail of the chain, oldest first. After slot 18 is freed and
        // taken again it stands behind 17, because its age in the chain starts anew.
        EXPECT_EQ(std::vector<i32>(c.end() - static_cast<long>(s.back.size()), c.end()), s.back);
        // The walk goes by the forward links, so the backward links are compared separately; a
        // wrong one would show up only when a record is moved.
        for (size_t i = 0; i + 1 < c.size(); ++i) EXPECT_EQ(shotPool[c[i + 1]].chainPrev, c[i]);
    }
}

// With all 20 records of the class live, the front of the chain is the oldest shot, slot 19. It
// must be fully released before reuse: its callback runs once, its effect is dropped and its
// fields are reset. The record then goes to the back, leaving slot 18 as the next to be recycled.
TEST_F(ShotPool, TheTwentyFirstShotRecyclesTheOldestOnce) {
    s_released = 0;
    ProjectileRecord* first = nullptr;
    for (i32 i = 0; i < 20; ++i) {
        ProjectileRecord* r = shotAlloc(3);
        r->onRelease = countRelease;
        if (!first) first = r;
    }
    // The effect object is given the address of the handle that refers to it, and the record's
    // position.
    first->fx[4] = fxObjCreateType2(&first->fx[4], &first->pos);
    ASSERT_TRUE(first->fx[4]);
    ASSERT_EQ(fxObjLiveCount(2), 1);
    ProjectileRecord* r = shotAlloc(3);
    EXPECT_EQ(r, first);
    EXPECT_EQ(s_released, 1);
    EXPECT_EQ(s_lastReleased, first);
    EXPECT_EQ(fxObjLiveCount(2), 0);
    EXPECT_FALSE(r->fx[4]);
    EXPECT_FALSE(r->onRelease);
    EXPECT_EQ(r->fireSource, -1);
    const std::vector<i32> c = chain(0);
    EXPECT_EQ(c.size(), 20u);
    EXPECT_EQ(c.front(), 18);
    EXPECT_EQ(c.back(), 19);
}

namespace {
// A snapshot of what the callback finds while the release is half done. The test compares it with
// the state after shotFree returns, which gives the order of the steps.
struct ReleaseSeen {
    u32 backWord;
    bool linkCleared, fxPresent, chainedYet, continuousKept;
} s_seen;
u32 s_backWord = 0;
ChrRecord s_owner;
void watchRelease(ProjectileRecord* r) {
    s_seen.backWord = s_backWord;
    s_seen.linkCleared = !r->backLink;
    s_seen.fxPresent = static_cast<bool>(r->fx[0]);
    // True while the record still stands at the back of the chain, before it is moved to the front
    // as a free one.
    s_seen.chainedYet = shotChainBack[0] == shotSlotOf(r);
    s_seen.continuousKept = chrGetContinuousShot(&s_owner) == r;
}
}  // namespace

// At the time of the callback the word behind backLink is already 0 and the link cleared, so the
// callback cannot mistake it for a live shot. The effect, the chain place and the owner's
// continuous shot are still there for it to use; they go afterwards.
TEST_F(ShotPool, ReleaseClearsTheBackLinkThenCallsBackThenDropsTheRest) {
    s_owner = ChrRecord{};
    s_owner.slot = 5;
    ProjectileRecord* r = shotAlloc(2);
    s_backWord = 1234;
    r->backLink = &s_backWord;
    r->onRelease = watchRelease;
    r->ownerChr = &s_owner;
    chrSetContinuousShot(&s_owner, r);
    r->fx[0] = fxObjCreateType2(&r->fx[0], &r->pos);
    shotFree(r);
    EXPECT_EQ(s_seen.backWord, 0u);
    EXPECT_TRUE(s_seen.linkCleared);
    EXPECT_TRUE(s_seen.fxPresent);
    EXPECT_TRUE(s_seen.chainedYet);
    EXPECT_TRUE(s_seen.continuousKept);
    EXPECT_EQ(chrGetContinuousShot(&s_owner), nullptr);
    EXPECT_EQ(fxObjLiveCount(2), 0);
    EXPECT_EQ(r->type, -1);
    EXPECT_EQ(shotChainFront[0], 19);
}

// A handler that allocates into its own full class must not be handed its own record.
namespace {
ProjectileRecord* s_made = nullptr;
ProjectileRecord* s_runner = nullptr;
void allocInHandler(ProjectileRecord* r) {
    // Slot 19 is the first to run and the oldest record, the very one that plain recycling would
    // hand out. The s_made check keeps it to a single allocation.
    if (s_made || shotSlotOf(r) != 19) return;
    s_runner = r;
    s_made = shotAlloc(3);
}
}  // namespace

// The record being run must be passed over, or its handler would go on working on a record that
// had been released and given a new type. Slot 18, the next oldest, is taken instead, and slot 19
// stays at the front with its type. The chain length of 20 shows that no record was lost or linked
// twice.
TEST_F(ShotPool, AHandlerAllocatingIntoAFullClassGetsTheNextOldest) {
    for (i32 i = 0; i < 20; ++i) shotAlloc(2);
    s_made = s_runner = nullptr;
    shotSetUpdateForTests(2, allocInHandler);
    shotTick();
    ASSERT_TRUE(s_made);
    EXPECT_NE(s_made, s_runner);
    EXPECT_EQ(shotSlotOf(s_made), 18);
    EXPECT_EQ(s_runner->type, 2);
    EXPECT_EQ(shotChainFront[0], 19);
    EXPECT_EQ(chain(0).size(), 20u);
}

TEST_F(ShotPool, AContinuousShotGoesOnTheSecondTickAfterItsLastRefresh) {
    shotSetUpdateForTests(3, [](ProjectileRecord*) {});  // a still bullet would end at once
    ProjectileRecord* r = shotAlloc(3);
    r->flags |= SHOT_FLAG_CONTINUOUS;
    // One refresh lasts through one tick: the first tick lowers this to 0, and the next tick with
    // time in it finds 0 and ends the shot.
    r->keepAlive = 1;
    shotTick();
    EXPECT_EQ(r->type, 3);
    EXPECT_EQ(r->keepAlive, 0u);
    setTicks(0);
    shotTick();
    EXPECT_EQ(r->type, 3) << "a frame without ticks tests nothing";
    setTicks(1);
    shotTick();
    EXPECT_EQ(r->type, -1);
}

namespace {
PropRecord s_firer;
u32 s_flagsSeen = 0;
// Runs as the update handler, and so reads the firer's flags in the middle of the tick, the only
// time when the mask is visible.
void seeFirer(ProjectileRecord*) { s_flagsSeen = s_firer.flags; }
}  // namespace

// During the handler of a young shot the bits 0x60 are taken out of its firer's flags, 0x61
// becoming 0x01, and they are put back before shotTick returns. The mask applies below an age of
// 0.05. At 0.049 it still holds although the tick adds 1/60, so the age is tested before the time
// is added.
TEST_F(ShotPool, AYoungShotMasksItsFirerUnlessItMayHitIt) {
    struct Case {
        i32 type;
        f32 age;
        u32 flags;
        bool masked;
    };
    const Case cases[] = {
        {3, 0.0f, 0, true},
        {3, 0.049f, 0, true},
        {3, 0.05f, 0, false},
        {3, 0.0f, SHOT_FLAG_HITS_OWNER, false},
        {23, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh pool; a shot left from the case before would run its handler too
        // and overwrite s_flagsSeen.
        shotLevelRestart();
        s_firer = PropRecord{};
        s_firer.flags = 0x61;
        shotSetUpdateForTests(c.type, seeFirer);
        ProjectileRecord* r = shotAlloc(c.type);
        r->ownerObj = &s_firer;
        r->age = c.age;
        r->flags = c.flags;
        shotTick();
        EXPECT_EQ(s_flagsSeen, c.masked ? 0x01u : 0x61u) << c.type << " " << c.age;
        EXPECT_EQ(s_firer.flags, 0x61u);
        // Removes the test handler from the type again.
        shotSetUpdateForTests(c.type, nullptr);
    }
}

namespace {
i32 s_deviceRuns = 0;
void spawnDevice(ProjectileRecord* r) {
    // The counter lets just the first run of the shot make a device.
    if (r->counter++ == 0) shotAlloc(15);
}
void countDevice(ProjectileRecord*) { ++s_deviceRuns; }
}  // namespace

// The class 0 shot in slot 19 makes a type 15 record in slot 49 while the pass is under way. The
// new record has to run in the same pass, exactly once. Until its handler has run, updated stays
// 0, so a record that has not been moved yet can be told apart from one that has.
TEST_F(ShotPool, AShotMadeDuringThePassRunsInItAndIsDrawnOnlyOnceRun) {
    s_deviceRuns = 0;
    shotSetUpdateForTests(3, spawnDevice);
    shotSetUpdateForTests(15, countDevice);
    ProjectileRecord* r = shotAlloc(3);
    EXPECT_EQ(r->updated, 0);
    shotTick();
    EXPECT_EQ(r->updated, 1);
    EXPECT_EQ(s_deviceRuns, 1);
    EXPECT_EQ(shotPool[49].type, 15);
    EXPECT_EQ(shotPool[49].updated, 1);
    EXPECT_NEAR(r->age, 1.0f / 60.0f, 1e-6f);
}

TEST_F(ShotPool, TypeAccessorsAnswerZeroOutsideTheTable) {
    struct Case {
        i32 type;
        u32 flags;
        i32 decal, multi;
    };
    // -1 and 55 lie on either side of the table and must give 0 for each accessor instead of
    // reading beyond it.
    const Case cases[] = {{-1, 0, 0, 0}, {55, 0, 0, 0}, {2, 0x98, 1, 0}, {6, 0xE, 3, 1}, {23, 0x8000A, 3, 1},
                          {44, 0x40084, 0, 0}, {35, 0x40048, 4, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(shotTypeFlags(c.type), c.flags) << c.type;
        EXPECT_EQ(shotTypeDecalKind(c.type), c.decal) << c.type;
        EXPECT_EQ(shotTypeMultiImpact(c.type), c.multi) << c.type;
    }
    f32 light[3];
    shotTypeLightColour(21, light);
    EXPECT_FLOAT_EQ(light[1], 0.7f);
    shotTypeLightColour(-1, light);
    EXPECT_FLOAT_EQ(light[0], 0.0f);
    EXPECT_EQ(shotTypeClass(23), 2);
    EXPECT_EQ(shotTypeClass(44), 1);
    f32 strength = -1, fade = -1;
    // The return value tells whether the type has a flash at all, so it has to be checked before
    // the two outputs are used.
    EXPECT_FALSE(shotTypeHurtFlash(55, &strength, &fade));
    ASSERT_TRUE(shotTypeHurtFlash(5, &strength, &fade));
    EXPECT_FLOAT_EQ(strength, 0.9f);
    EXPECT_FLOAT_EQ(fade, 0.8f);
}

// ---- Stuck projectiles and their owners ------------------------------------------------------
TEST_F(ShotPool, AnObjectThatGoesDropsWhatStuckInIt) {
    static PropRecord wall, other;
    wall = PropRecord{};
    other = PropRecord{};
    // The 0x10000 bit is cleared with the last of what stuck in the wall, while the unrelated 0x1
    // has to survive.
    wall.flags = 0x10000 | 0x1;
    g_gameSetupCurrent.gameMode = 1;
    setTicks(2);
    ProjectileRecord* knife = shotAlloc(SHOT_TYPE_KNIFE);
    knife->stuckTo = &wall;
    knife->stuckTime = 3.0f;
    knife->state = 4;
    ProjectileRecord* device = shotAlloc(16);
    device->stuckTo = &other;
    ProjectileRecord* bullet = shotAlloc(3);  // class 0: never stuck
    bullet->stuckTo = &wall;
    shotDetachFromObject(&wall);
    EXPECT_FALSE(knife->stuckTo);
    EXPECT_FLOAT_EQ(knife->stuckTime, 0.0f);
    // The starting fall speed grows with the frame's ticks: two ticks of 0.008333334 give about
    // -0.0167.
    EXPECT_NEAR(knife->vel.y, -2.0f * 0.008333334f, 1e-7f) << "it starts to fall";
    EXPECT_EQ(knife->state, 0);
    EXPECT_EQ(knife->bounceCount, -1);
    EXPECT_EQ(device->stuckTo.get(), &other);
    EXPECT_EQ(bullet->stuckTo.get(), &wall);
    EXPECT_EQ(wall.flags, 0x1u);
}

TEST_F(ShotPool, StuckRecordsFollowTheirObjectsRoomInTheLateTick) {
    static PropRecord wall;
    wall = PropRecord{};
    wall.room = 3;
    ProjectileRecord* r = shotAlloc(16);
    r->room = 1;
    r->stuckTo = &wall;
    // The object's room is copied in the late tick, so a stuck record takes on a room that its
    // object entered during the frame.
    shotLateTick();
    EXPECT_EQ(r->room, 3);
}

TEST_F(ShotPool, ACharacterThatGoesIsForgottenByItsPlacedDevicesOnly) {
    static ChrRecord chr;
    chr = ChrRecord{};
    ProjectileRecord* device = shotAlloc(16);
    device->ownerChr = &chr;
    ProjectileRecord* other = shotAlloc(17);
    other->ownerChr = &chr;
    // Only type 16 lets go of the character; the type 17 record next to it keeps its owner, so the
    // match is on the type and not on the class.
    shotForgetOwner16(&chr);
    EXPECT_FALSE(device->ownerChr);
    EXPECT_EQ(other->ownerChr.get(), &chr);
}

TEST_F(ShotPool, TheBlastBoltsFilterSparesThePlayersOwnSide) {
    static ChrRecord target;
    target = ChrRecord{};
    ProjectileRecord* r = shotAlloc(52);
    struct Case {
        u32 kind;
        i32 want;
    };
    // A character with none of these kind bits is spared, and any one of the three bits makes it a
    // target.
    const Case cases[] = {{0x8, 1}, {0x4000000, 1}, {0x0, 0}, {0x400, 1}};
    for (const Case& c : cases) {
        target.kind = c.kind;
        EXPECT_EQ(shotChrFilter(&target, nullptr, r), c.want) << std::hex << c.kind;
    }
}
