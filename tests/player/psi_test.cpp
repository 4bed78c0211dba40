// The psychic powers on the sample level: the update rules of the power button and the energy,
// the chapter levels, the target test, the loop sounds, level raising, and the charm, healing and
// row 1/5 handlers.
#include "player/player_fixture.h"

#include "character/chrspeech.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "game/game.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "hud/pdapages.h"
#include "lv/lvdesc.h"
#include "player/psi.h"
#include "props/door.h"
#include "props/pickup.h"
#include "sound/soundrecord.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::vector<i32>& events() {
    static std::vector<i32> e;
    return e;
}
u32 s_handlerAnswer;
// Replaces a power's handler so that a test sees the exact event numbers psiUpdate sends: 1 for a
// press, 2 for a held button, 0 for none. It spends no energy, so a change of energy in such a
// test comes from the update itself.
u32 recordingHandler(PsiState*, i32 event, const PsiPowerDef*) {
    events().push_back(event);
    return s_handlerAnswer;
}

// Fixture with one player on the sample level and a clock the tests move by hand. It remembers the
// running level and a swapped handler, since both live outside the player and would leak into
// later tests.
class Psi : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        savedLevel_ = g_gameRunningLevel;
        gameTicks = 1;
        gameTicksF = 1.0f;
        clock_ = 1000;
        gameLevelTicks = static_cast<u32>(clock_);
        psi_ = &r_->psi;
        // The last notice lies 4600 ticks before the clock's start at 1000, so recovery runs at
        // its normal rate unless a test moves the notice closer.
        r_->actionRequestTime = -3600;
        r_->powerTarget = 0;
        events().clear();
        s_handlerAnswer = 0;
    }
    void TearDown() override {
        // swapped_ is -1 while no handler is replaced. A test that puts the handler back itself
        // must reset it to -1, or the swap is done a second time here.
        if (swapped_ >= 0) psiSwapHandlerForTests(swapped_, saved_);
        g_gameRunningLevel = savedLevel_;
        gameSetProgressFlags(0);
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // Row 1 with a recording handler, owned at level 1 and selected.
    void recordRow1() {
        swapped_ = PSI_ROW1;
        saved_ = psiSwapHandlerForTests(PSI_ROW1, recordingHandler);
        psi_->level[PSI_ROW1] = 1;
        psiSelectPower(psi_, PSI_ROW1);
    }
    // One power update of `ticks` ticks with the button as given.
    void frame(u32 pressed, i32 ticks = 1) {
        // The clock and the tick count move together before the update, so psiUpdate sees a time
        // that agrees with the length of the frame. Handlers read the current player, hence the
        // assignment on each call.
        clock_ += ticks;
        gameLevelTicks = static_cast<u32>(clock_);
        gameTicks = ticks;
        gameTicksF = static_cast<f32>(ticks);
        currentPlayer = r_;
        psiUpdate(psi_, pressed, 0);
    }
    ChrRecord* guard(i32 slot) {
        ChrRecord* c = &chrRecords()[slot];
        // A record whose object handle no longer resolves gives null, so callers check the result
        // before using it.
        return c->obj ? c : nullptr;
    }
    // A character stood at a squared distance d2 from the player, everyone else far away.
    void isolate(ChrRecord* keep, f32 d2) {
        // Moving the others 500 up takes them out of reach of the distance checks. Slot 0 is left
        // alone. The kept character is then set off along one axis, so d2 = 0.64 places it 0.8
        // from the player.
        for (i32 i = 1; i < chrRecordCount(); ++i)
            if (ChrRecord* c = guard(i); c && c != keep) c->obj->position[1] = 500.0f;
        if (keep) {
            for (i32 k = 0; k < 3; ++k) keep->obj->position[k] = p_->position[k];
            keep->obj->position[0] += std::sqrt(d2);
        }
    }
    i32 clock_ = 0;
    i32 savedLevel_ = 0;
    PsiState* psi_ = nullptr;
    i32 swapped_ = -1;
    PsiHandlerFn saved_ = nullptr;
};

TEST_F(Psi, TheButtonBecomesEventsAndTheEnergyRecoversOnlyWhileNothingActs) {
    recordRow1();
    struct Case {
        const char* what;
        f32 energy;
        u32 flags;
        std::vector<u32> buttons;   // one frame each (1 tick); 9 = a frame skipped (2 ticks up)
        std::vector<i32> events;
        bool recovers;               // the energy grew over the frames
    };
    // The event lists show three ways to get 0: button up, no energy, or powers disabled. Recovery
    // follows the button and not the event, so a refused press still stops it. In the row {1, 0,
    // 1} the single frame up adds 0.06 / 60 = 0.001, enough for the energy to end higher than it
    // began.
    const Case cases[] = {
        {"held at zero energy: no event, no recovery", 0.0f, PSI_FLAG_ENABLED, {1, 1, 1}, {0, 0, 0}, false},
        {"a press, then held", 0.5f, PSI_FLAG_ENABLED, {1, 1, 1}, {1, 2, 2}, false},
        {"released, a gap of two ticks, pressed again", 0.5f, PSI_FLAG_ENABLED, {1, 0, 1}, {1, 0, 1}, true},
        {"up all the time recovers", 0.5f, PSI_FLAG_ENABLED, {0, 0}, {0, 0}, true},
        {"powers disabled: presses dropped, the button still blocks", 0.5f, 0, {1, 1}, {0, 0}, false},
    };
    for (const Case& k : cases) {
        psiSelectPower(psi_, PSI_ROW1);
        // Both energy fields are set, so no value from the preceding case carries over into this
        // one.
        psi_->energy = psi_->lastEnergy = k.energy;
        psi_->flags = k.flags;
        events().clear();
        for (u32 b : k.buttons) frame(b);
        EXPECT_EQ(events(), k.events) << k.what;
        EXPECT_EQ(psi_->energy > k.energy, k.recovers) << k.what;
    }
    // heldSeconds counts the frames held and is 0 once up.
    psiSelectPower(psi_, PSI_ROW1);
    psi_->energy = 1.0f;
    psi_->flags = PSI_FLAG_ENABLED;
    // Two frames of 3 ticks are 6 / 60 = 0.1 seconds held, so the time is counted in ticks and not
    // in updates.
    frame(1, 3);
    frame(1, 3);
    EXPECT_NEAR(psi_->heldSeconds, 0.1f, 1e-6f);
    EXPECT_EQ(psi_->flags & PSI_FLAG_BUSY, PSI_FLAG_BUSY);
    frame(0, 3);
    EXPECT_EQ(psi_->heldSeconds, 0.0f);
    EXPECT_EQ(psi_->flags & PSI_FLAG_BUSY, 0u);
    // A disabled press with the button down still counts it as held.
    psi_->flags = 0;
    frame(1);
    EXPECT_EQ(psi_->heldClock, clock_);
}

TEST_F(Psi, OnLevel60TheHookHearsOfRefusedPressesOnly) {
    recordRow1();
    g_gameRunningLevel = 60;
    // Global flag 12 is how the test sees that the hook ran. It is cleared before each stage,
    // because once set it would hide whether the next update set it again.
    aiGlobalFlagsSet(0);
    psi_->energy = 0.5f;
    psi_->flags = 0;  // disabled
    frame(0);
    frame(0);
    EXPECT_EQ(aiGlobalFlagTest(12), 0u) << "no press, nothing to tell";
    frame(1);
    EXPECT_EQ(aiGlobalFlagTest(12), 1u) << "a refused press is told (kind 1)";
    aiGlobalFlagsSet(0);
    chrSpeechStop(p_);  // the line said, the player is quiet again
    psi_->flags = PSI_FLAG_ENABLED;
    // Here the button is up and the powers are enabled, so the flag can come from the empty energy
    // alone.
    psi_->energy = 0.0f;
    frame(0);
    EXPECT_EQ(aiGlobalFlagTest(12), 1u) << "at zero energy every update tells it";
    aiGlobalFlagsSet(0);
    g_gameRunningLevel = savedLevel_;
}

TEST_F(Psi, RecoveryIsSlowJustAfterAnEnemyNoticeAndFastWithItsFlag) {
    psiSelectPower(psi_, PSI_HEALING);
    psi_->level[PSI_HEALING] = 1;
    struct Case {
        const char* what;
        i32 noticedTicksAgo;
        u32 flags;
        f32 perSecond;
    };
    // The rates are per second and a case runs for one tick, so the expected gain is a sixtieth:
    // 0.03 gives 0.0005. The last row keeps the recent notice of the first one, which shows that
    // the fast flag overrules the slow rate.
    const Case cases[] = {
        {"within 2 s of a notice", 60, PSI_FLAG_ENABLED, 0.03f},
        {"exactly 2 s after", 119, PSI_FLAG_ENABLED, 0.03f},
        {"long after", 600, PSI_FLAG_ENABLED, 0.06f},
        {"fast recovery", 60, PSI_FLAG_ENABLED | PSI_FLAG_FAST_RECOVERY, 0.15f},
    };
    for (const Case& k : cases) {
        psi_->energy = 0.2f;
        psi_->flags = k.flags;
        // frame moves the clock by one before the update, and the + 1 makes up for that. With the
        // clock at 1000 and 60 ticks ago the notice is at 941, and the update runs at 1001, 60
        // ticks later.
        r_->actionRequestTime = clock_ + 1 - k.noticedTicksAgo;
        frame(0);
        EXPECT_NEAR(psi_->energy - 0.2f, k.perSecond / 60.0f, 1e-6f) << k.what;
    }
    psi_->energy = 0.2f;
    psi_->flags = PSI_FLAG_ENABLED | PSI_FLAG_HOLD_FULL;
    // The button is held, which would otherwise block recovery, and the energy still jumps from
    // 0.2 to the maximum in a single update.
    frame(1);
    EXPECT_EQ(psi_->energy, psi_->maximum) << "0x80 holds the maximum";
}

TEST_F(Psi, TheChapterGivesTheLevelsAndTheLowestOwnedPowerIsSelected) {
    LevelDescriptor* d = lvGetDescriptor(g_gameRunningLevel);
    ASSERT_NE(d, nullptr);
    // The descriptor belongs to the running level and is patched in place, so its chapter has to
    // be restored at the end of the test.
    const i32 savedChapter = d->chapter;
    struct Case {
        i32 chapter;
        std::vector<i32> levels;
        i32 selected;
        bool hasHealing, healingPage, tkPage;
    };
    // A power can be present in a chapter at level 0. Chapter 1 has healing but no healing page,
    // since the page needs a level above 0, and chapter 8 has healing present with no power to
    // select, hence -1. Outside the table even the presence test answers no.
    const Case cases[] = {
        {1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true, false, true},
        {5, {1, 0, 1, 1, 0, 0, 0, 1, 0, 0}, 0, true, true, true},
        {8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, true, false, false},
        {12, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, 0, true, true, true},
        {19, {2, 0, 1, 1, 2, 0, 0, 2, 0, 0}, 0, true, true, true},
        {25, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, false, false, false},  // outside the table
        {-3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, false, false, false},
    };
    for (const Case& k : cases) {
        // psiReset takes the levels from the chapter of the running level, so the chapter must be
        // changed before the call.
        d->chapter = k.chapter;
        psiReset(psi_);
        psi_->owner = r_;
        EXPECT_EQ(std::vector<i32>(psi_->level, psi_->level + PSI_POWERS), k.levels) << "chapter " << k.chapter;
        EXPECT_EQ(psi_->power, k.selected) << "chapter " << k.chapter;
        EXPECT_EQ(psiChapterHasPower(PSI_HEALING) != 0, k.hasHealing) << "chapter " << k.chapter;
        // Pages enabled by the preceding case would stay on and make a false expectation fail, so
        // they are cleared first.
        pdaClearPages();
        psiEnableChapterPages();
        EXPECT_EQ(pdaPageEnabled("healing") != 0, k.healingPage) << "chapter " << k.chapter;
        EXPECT_EQ(pdaPageEnabled("tk") != 0, k.tkPage) << "chapter " << k.chapter;
        psiPreloadIcons();  // -1 entries are queued too; nothing is queued outside 1..19
        EXPECT_EQ(psi_->energy, 1.0f);
        EXPECT_EQ(psi_->flags, PSI_FLAG_ENABLED);
    }
    d->chapter = 12;
    psiReset(psi_);
    pdaClearPages();
    psiEnableChapterPages();
    EXPECT_TRUE(pdaPageEnabled("possession") && pdaPageEnabled("blast") && pdaPageEnabled("charm"));
    d->chapter = savedChapter;
    pdaClearPages();
}

TEST_F(Psi, TheTargetTestFollowsThePowerTheObjectAndItsState) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    PropRecord* g = a->obj.get();
    static PropRecord plain, door, pickupProp, bare;
    static PickupRecord pickup;
    // The records are static and keep their contents between runs of the test, so they are
    // assigned afresh before use.
    plain = PropRecord{};
    plain.type = 0x4000000;
    door = PropRecord{};
    door.type = 4;
    pickupProp = PropRecord{};
    pickupProp.type = 64;
    pickupProp.ext = &pickup;
    bare = PropRecord{};
    bare.type = PROP_TYPE_CHR;  // a character object without a record
    // Doors with their records: the power swings only a held door (kind 20) that is not locked.
    static PropRecord heldDoor, lockedDoor, slidingDoor;
    static DoorRecord held, locked, sliding;
    held = DoorRecord{};
    held.kind = DOOR_KIND_HELD;
    // Copying the held door leaves the lock flag as the sole difference, so the answers 3 and 0
    // for the two doors can be put down to the lock.
    locked = held;
    locked.flags = DOOR_LOCKED;
    sliding = DoorRecord{};
    sliding.kind = DOOR_KIND_DOUBLE_SLIDE;
    for (auto [o, rec] : {std::pair{&heldDoor, &held}, {&lockedDoor, &locked}, {&slidingDoor, &sliding}}) {
        *o = PropRecord{};
        o->type = 4;
        o->ext = rec;
    }
    // The cases overwrite the guard's kind and health, which other code on the level reads too;
    // both are restored after the loop.
    const u32 savedKind = a->kind;
    const f32 savedHealth = g->health;
    struct Case {
        const char* what;
        i32 power, tkLevel;
        PropRecord* object;
        u32 pickupState, kind;
        f32 health;
        u32 answer;
    };
    const f32 full = g->maxHealth;
    // The answer is a word of bits: 3 accepts the target, 1 is the highlight alone, 2 is the other
    // bit alone and 0 refuses. The telekinesis level matters for characters, taken from level 2,
    // while a held door is taken at level 1. Healing needs both a kind it accepts, such as 0x100,
    // and health below the maximum.
    const Case cases[] = {
        {"telekinesis on a plain object", 0, 1, &plain, 0, 0, full, 3},
        {"telekinesis on a door", 0, 2, &door, 0, 0, full, 0},
        {"telekinesis on a held door", 0, 1, &heldDoor, 0, 0, full, 3},
        {"telekinesis on a locked held door", 0, 1, &lockedDoor, 0, 0, full, 0},
        {"telekinesis on a sliding door", 0, 1, &slidingDoor, 0, 0, full, 0},
        {"charm on a held door", 2, 1, &heldDoor, 0, 0, full, 0},
        {"telekinesis on a resting pickup", 0, 1, &pickupProp, 2, 0, full, 3},
        {"telekinesis on a tossed pickup", 0, 1, &pickupProp, 4, 0, full, 0},
        {"telekinesis on a character at level 1", 0, 1, g, 0, 0, full, 0},
        {"telekinesis on a character at level 2", 0, 2, g, 0, 0, full, 3},
        {"telekinesis on a character it never takes", 0, 2, g, 0, 0x4, full, 0},
        {"charm on a character", 2, 1, g, 0, 0, full, 3},
        {"charm on an object", 2, 1, &plain, 0, 0, full, 0},
        {"healing an unhurt character", 3, 1, g, 0, 0x100, full, 0},
        {"healing a hurt character", 3, 1, g, 0, 0x100, 0.5f * full, 3},
        {"healing a character of another kind", 3, 1, g, 0, 0x1, 0.5f * full, 0},
        {"projection on anything", 4, 1, &plain, 0, 0, full, 2},
        {"no power", -1, 1, g, 0, 0, full, 1},
        {"a character object without a record is another object", 2, 1, &bare, 0, 0, full, 0},
        {"telekinesis on a character object without a record", 0, 1, &bare, 0, 0, full, 3},
        {"no object", 2, 1, nullptr, 0, 0, full, 0},
    };
    for (const Case& k : cases) {
        // The power is written directly instead of selected, so the target test runs without the
        // side effects of a selection. The projection row gets its 2 although the chapter gives
        // that power level 0.
        psi_->power = k.power;
        psi_->level[0] = k.tkLevel;
        pickup.state = k.pickupState;
        a->kind = k.kind;
        g->health = k.health;
        EXPECT_EQ(psiCheckTarget(psi_, k.object), k.answer) << k.what;
    }
    a->kind = savedKind;
    g->health = savedHealth;
    // Level 60 while its progress bit is set: only definition 571.
    g_gameRunningLevel = 60;
    // The last case left charm selected, which the table refuses on a plain object. Definition 571
    // still answers 3, so the level's rule replaces the table while the bit is set, and 570 shows
    // that other definitions are turned down.
    gameSetProgressFlags(1);
    plain.def = 571;
    EXPECT_EQ(psiCheckTarget(psi_, &plain), 3u);
    plain.def = 570;
    EXPECT_EQ(psiCheckTarget(psi_, &plain), 0u);
    gameSetProgressFlags(0);
    psi_->power = 4;
    EXPECT_EQ(psiCheckTarget(psi_, &plain), 2u) << "without the bit the table holds";
    g_gameRunningLevel = savedLevel_;
}

// A character's own message handler answers the target query first: with -1 its word is the
// whole answer, otherwise the word is where the table's bits begin.
u32 s_ownWord;
i32 s_ownAnswer;
const void* s_querySender;
// Stands in for a character's own message handler. It answers 0 to other messages, so a stray one
// changes neither the recorded sender nor the word.
i32 ownTargetAnswer(PropRecord*, u32 code, void* argPtr, i32 arg) {
    if (code != AIMSG_PSI_TARGET_QUERY) return 0;
    // The query brings the power state in argPtr and the address of the answer word in arg. As arg
    // is 32 bits wide, the address must fit in 32 bits, and it is widened through u32 so that a
    // high address is not sign-extended.
    s_querySender = argPtr;
    *reinterpret_cast<u32*>(static_cast<uptr>(static_cast<u32>(arg))) = s_ownWord;
    return s_ownAnswer;
}

TEST_F(Psi, ACharactersOwnAnswerToTheTargetQueryComesFirst) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    const auto savedHandler = a->msgHandler;
    const u32 savedKind = a->kind;
    // Kind 0 makes the table's own answers known: it refuses telekinesis at level 1 and gives 3
    // for charm. The cases set the handler's word against these.
    a->kind = 0;
    a->msgHandler = ownTargetAnswer;
    struct Case {
        const char* what;
        i32 power, tkLevel;
        u32 word;
        i32 answer;
        u32 result;
    } cases[] = {
        {"-1 gives its word, though the table refuses", 0, 1, 3, -1, 3},
        {"-1 gives its word, though the table allows", 2, 1, 0, -1, 0},
        {"-1 with a highlight only", 2, 1, 1, -1, 1},
        {"0 lets the table add its bits", 2, 1, 0, 0, 3},
        {"0 keeps the word's own bits", 0, 1, 1, 0, 1},
    };
    // With the answer -1 the word stands as written, so charm with word 0 stays 0. With the answer
    // 0 the table's bits are added: word 0 becomes 3 for charm, and word 1 stays 1 where
    // telekinesis is refused.
    for (const Case& k : cases) {
        psi_->power = k.power;
        psi_->level[0] = k.tkLevel;
        s_ownWord = k.word;
        s_ownAnswer = k.answer;
        // Cleared for each case, so a sender recorded by the preceding one cannot satisfy the
        // check.
        s_querySender = nullptr;
        EXPECT_EQ(psiCheckTarget(psi_, a->obj.get()), k.result) << k.what;
        EXPECT_EQ(s_querySender, psi_) << k.what << ": the power state goes with the query";
    }
    a->msgHandler = savedHandler;
    a->kind = savedKind;
}

// The target is kept as a handle and not as a pointer, so a reader must go through
// playerGetPowerTarget, which returns null and zeroes the field once the handle no longer matches
// its object.
TEST_F(Psi, TheTargetHandleIsCheckedOnEveryRead) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    playerSetPowerTarget(a->obj.get());
    EXPECT_EQ(playerGetPowerTarget(r_), a->obj.get());
    EXPECT_EQ(playerHasPowerTarget(), 1u);
    EXPECT_GT(r_->holdDistance, 0.0f);
    EXPECT_EQ(r_->targetRoomTimer, 2.0f);
    r_->powerTarget = a->obj->handle ^ 1u;  // another serial at the same index
    EXPECT_EQ(playerGetPowerTarget(r_), nullptr);
    EXPECT_EQ(r_->powerTarget, 0u) << "a stale handle is cleared";
    playerSetPowerTarget(a->obj.get());
    // The flag is set by hand to show that clearing the target also takes the highlight off the
    // object, not just the handle off the player.
    a->obj->flags |= PROP_FLAG_POWER_HIGHLIGHT;
    playerClearPowerTarget();
    EXPECT_EQ(r_->powerTarget, 0u);
    EXPECT_EQ(a->obj->flags & PROP_FLAG_POWER_HIGHLIGHT, 0u);
}

TEST_F(Psi, LoopSoundsFollowTheTargetAndGrowLouderAsTheEnergyFalls) {
    const PsiLoopSound* charm = psiLoopSoundRow(2);
    ASSERT_NE(charm, nullptr);
    EXPECT_EQ(psiLoopSoundVolume(charm, 1.0f, 1.0f), 40);
    EXPECT_EQ(psiLoopSoundVolume(charm, 1.0f, 0.0f), 95);
    EXPECT_EQ(psiLoopSoundVolume(charm, 1.0f, -0.4f), 95) << "an energy below 0 stays at the range's top";
    // The level scales the volume and the fraction is dropped: 0.5 * 95 = 47.5 gives 47.
    EXPECT_EQ(psiLoopSoundVolume(charm, 0.5f, 0.0f), 47);

    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    static PropRecord crate;
    // The rows keep their level and voice between calls, so they are reset before the fade is
    // measured from a known start.
    psiForgetLoopSounds();
    r_->powerTarget = a->obj->handle;
    currentPlayer = r_;
    psiUpdateLoopSounds(0, 1.0f);
    ASSERT_EQ(psiActiveLoopSound(), psiLoopSoundRow(0)) << "telekinesis on a character: 145";
    EXPECT_EQ(psiActiveLoopSound()->sound, 145);
    EXPECT_GT(psiLoopSoundRow(0)->levelNow, 0.0f);
    // Five more steps raise the row's level, leaving room for the drop that is measured after the
    // target is gone.
    for (i32 i = 0; i < 5; ++i) psiUpdateLoopSounds(0, 1.0f);
    const f32 before = psiLoopSoundRow(0)->levelNow;
    // Telekinesis has two rows, 0 for a character and 1 for everything else. The choice is made
    // again on each update from the current target, so losing the target switches rows and fades
    // the old one at the same time.
    r_->powerTarget = 0;  // no target: the object row
    psiUpdateLoopSounds(0, 1.0f);
    EXPECT_EQ(psiActiveLoopSound(), psiLoopSoundRow(1));
    EXPECT_EQ(psiActiveLoopSound()->sound, 171);
    EXPECT_LT(psiLoopSoundRow(0)->levelNow, before) << "the character row fades out";
    psiUpdateLoopSounds(-1, 1.0f);
    EXPECT_EQ(psiActiveLoopSound(), nullptr);
    (void)crate;

    // A loop that cannot start is started again on the next step.
    PsiLoopSound* row = psiLoopSoundRow(3);
    const i32 sound = row->sound;
    // The row is part of a shared table, so the real sound number is kept and written back below.
    // Without a sample the voice stays negative, which is what marks the loop as not running.
    row->sound = 4999;  // no sample
    row->voice = -1;
    psiLoopSoundStep(row, 1, 1.0f);
    EXPECT_LT(row->voice, 0);
    // A level of 0.001 is the starting value. Had the step treated the failed loop as running, the
    // level would have grown past it.
    psiLoopSoundStep(row, 1, 1.0f);
    EXPECT_FLOAT_EQ(row->levelNow, 0.001f) << "restarted, not faded in";
    row->sound = sound;
    psiForgetLoopSounds();
}

TEST_F(Psi, RaisingALevelCyclesAndIgnoresNumbersOutsideTheTable) {
    psi_->level[PSI_CHARM] = 0;
    pdaClearPages();
    psiRaiseLevel(psi_, PSI_CHARM);
    EXPECT_EQ(psi_->level[PSI_CHARM], 1);
    EXPECT_TRUE(pdaPageEnabled("charm"));
    psiRaiseLevel(psi_, PSI_CHARM);
    // The third raise goes from 2 back to 1 and not to 0, so a power once gained is not lost by
    // raising it.
    psiRaiseLevel(psi_, PSI_CHARM);
    EXPECT_EQ(psi_->level[PSI_CHARM], 1) << "0 -> 1 -> 2 -> 1";
    i32 before[PSI_POWERS];
    // The whole level array is compared, because an index of 12 or -1 that got through would write
    // outside the ten entries or change a neighbour.
    std::memcpy(before, psi_->level, sizeof before);
    psiRaiseLevel(psi_, 12);
    psiRaiseLevel(psi_, -1);
    EXPECT_EQ(std::memcmp(before, psi_->level, sizeof before), 0);
    pdaClearPages();
}

// The guard is both the charm's target and the nearby character, since isolate sends the others
// away. Its kind, behaviour and distance alone decide the cost.
TEST_F(Psi, CharmCostsMoreWithAHostileCloseByAndNothingExtraForAFlaggedTarget) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    const PsiPowerDef* row = psiPowerDef(PSI_CHARM);
    psi_->level[PSI_CHARM] = 1;
    psiSelectPower(psi_, PSI_CHARM);
    r_->powerTarget = a->obj->handle;
    const u32 savedKind = a->kind;
    const u32 savedBehaviour = a->behaviour[0];
    struct Case {
        const char* what;
        u32 kind, behaviourLo;
        f32 d2;
        f32 perSecond, strength;
    };
    // At 0.8 m the surcharge is full: 0.065 * 1.7 = 0.1105. It then falls with the squared
    // distance: at 2 m, (4 - 0.64) * 0.0651 = 0.21875 is lost, leaving 0.7 * 0.78125 = 0.547 and a
    // rate of about 0.1005. At 10 m nothing is added. Strength grows by 1.6 per second up to 1,
    // and a target of kind 0x800 gains none.
    const Case cases[] = {
        {"alone", 0x1, 0, 100.0f, 0.065f, 1.6f / 60.0f * 60.0f},
        {"a hostile at 0.8 m", 0x1, 0, 0.64f, 0.1105f, 1.0f},
        {"a hostile at 2 m", 0x1, 0, 4.0f, 0.065f * (1.0f + 0.7f * (1.0f - (4.0f - 0.64f) * 0.06510417f)), 1.0f},
        {"a flagged target", 0x800, 0, 0.64f, 0.065f, 0.0f},
        {"a knocked-out hostile", 0x1, 1u << 24, 0.64f, 0.065f, 1.0f},
    };
    for (const Case& k : cases) {
        a->kind = k.kind;
        a->behaviour[0] = k.behaviourLo;
        isolate(a, k.d2);
        // State 1 means charming has already begun, so the single held event below goes straight
        // to spending and building strength.
        psi_->state = 1;
        psi_->energy = 1.0f;
        psi_->charmStrength = 0.0f;
        // One call with 60 ticks stands for a whole second, so the energy spent equals the rate
        // per second.
        gameTicks = 60;
        EXPECT_EQ(psiCharm(psi_, 2, row), 1u) << k.what;
        EXPECT_NEAR(1.0f - psi_->energy, k.perSecond, 1e-5f) << k.what;
        EXPECT_NEAR(psi_->charmStrength, k.strength > 1.0f ? 1.0f : k.strength, 1e-5f) << k.what;
    }
    // The first event only starts charming; releasing stops it.
    psi_->state = 0;
    psi_->energy = 1.0f;
    gameTicks = 1;
    EXPECT_EQ(psiCharm(psi_, 1, row), 1u);
    EXPECT_EQ(psi_->energy, 1.0f);
    EXPECT_EQ(psiCharm(psi_, 0, row), 0u);
    EXPECT_EQ(psi_->state, 0);
    a->kind = savedKind;
    a->behaviour[0] = savedBehaviour;
}

TEST_F(Psi, CharmNotifiesTheCharactersAndRestoresTheirSightOtherwise) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    const u32 savedKind = a->kind;
    a->kind = 0x1;
    // Marker values are written over the character's sight, so a restore from the base copies can
    // be seen.
    a->senseRange = 1.0f;
    a->viewCos = 0.2f;
    psiCharmNotifyChr(a);
    EXPECT_EQ(a->senseRange, a->senseRangeBase) << "no charm: sight back from its copies";
    EXPECT_EQ(a->viewCos, a->viewCosBase);
    psi_->level[PSI_CHARM] = 1;
    psiSelectPower(psi_, PSI_CHARM);
    psi_->state = 1;
    r_->powerTarget = a->obj->handle;
    // The same marker is used the other way round: with the charm on it must survive, because the
    // notice then sends a message and leaves the sight alone.
    a->senseRange = 1.0f;
    EXPECT_EQ(psiCharmTargetUnflagged(psi_), 1u);
    EXPECT_EQ(psiCharmTargetFlagged(psi_), 0u);
    psiCharmNotifyChr(a);
    EXPECT_EQ(a->senseRange, 1.0f) << "charm on: the character is told instead";
    psi_->energy = 0.7f;
    EXPECT_EQ(psiCharmCheckUnflagged(psi_), 1u);
    EXPECT_EQ(psi_->energy, 0.0f) << "the unflagged test empties the energy";
    a->kind = savedKind;
}

// The charm notice names the target of the moment: the charmed character and the named target
// are read once for the characters of a frame, yet a target changed, let go or gone inside the
// frame is seen by the next notice. The characters' own message stage records what they hear.
std::vector<std::pair<PropRecord*, i32>> s_heard;
// Records which object heard the charm message and the target named in arg, in order of arrival.
// Answering 0 claims nothing for the character.
i32 hearCharm(PropRecord* object, u32 code, void*, i32 arg) {
    if (code == AIMSG_PSI) s_heard.emplace_back(object, arg);
    return 0;
}

TEST_F(Psi, TheCharmNoticeFollowsATargetChangedWithinTheFrame) {
    ChrRecord* a = guard(1);
    ChrRecord* b = guard(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto savedA = a->msgHandler, savedB = b->msgHandler;
    a->msgHandler = hearCharm;
    b->msgHandler = hearCharm;
    s_heard.clear();
    psi_->level[PSI_CHARM] = 1;
    psiSelectPower(psi_, PSI_CHARM);
    psi_->state = 1;
    currentPlayer = r_;
    // The message carries the target's address cut to 32 bits in a signed argument, so the
    // expected values go through the same casts.
    const auto named = [](PropRecord* o) { return static_cast<i32>(static_cast<u32>(reinterpret_cast<uptr>(o))); };
    r_->powerTarget = a->obj->handle;
    // Both characters first hear A named. After the target word changes to B, with no frame in
    // between, A must hear B; a target remembered for the whole frame would still name A.
    psiCharmNotifyChr(a);
    psiCharmNotifyChr(b);
    r_->powerTarget = b->obj->handle;  // the same frame: the player turns to B
    EXPECT_EQ(psiCharmTargetIsChr(psi_), 1u);
    psiCharmNotifyChr(a);
    const decltype(s_heard) expected = {{a->obj, named(a->obj)}, {b->obj, named(a->obj)}, {a->obj, named(b->obj)}};
    EXPECT_EQ(s_heard, expected);
    // A target word whose record is gone: the read clears it and the characters see again.
    r_->powerTarget = b->obj->handle ^ (1u << 31);
    a->senseRange = 1.0f;
    psiCharmNotifyChr(a);
    EXPECT_EQ(r_->powerTarget, 0u) << "the stale target cleared";
    EXPECT_EQ(a->senseRange, a->senseRangeBase);
    EXPECT_EQ(psiCharmTargetIsChr(psi_), 0u);
    // Let go within the frame.
    r_->powerTarget = a->obj->handle;
    EXPECT_EQ(psiCharmTargetUnflagged(psi_), 1u);
    // The target word still names A here, so the refusal comes from the state alone: a charm needs
    // both a running state and a valid target.
    psi_->state = 0;
    EXPECT_EQ(psiCharmTargetIsChr(psi_), 0u);
    s_heard.clear();
    psiCharmNotifyChr(b);
    EXPECT_TRUE(s_heard.empty());
    a->msgHandler = savedA;
    b->msgHandler = savedB;
    r_->powerTarget = 0;
}

// No target is set for the first part, so the player heals himself. The press and 30 held ticks do
// nothing but move the channel on; healing and spending begin together on the next tick.
TEST_F(Psi, HealingWaitsHalfASecondThenHealsAndSpends) {
    psi_->level[PSI_HEALING] = 1;
    psiSelectPower(psi_, PSI_HEALING);
    psi_->flags = PSI_FLAG_ENABLED;
    p_->health = 0.5f * p_->maxHealth;
    c_->woundLevel = 0.5f;
    frame(1);  // the press
    for (i32 i = 0; i < 30; ++i) frame(1);
    EXPECT_EQ(p_->health, 0.5f * p_->maxHealth) << "30 ticks: nothing";
    EXPECT_EQ(psi_->energy, 1.0f);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_CHANNEL);
    EXPECT_EQ(r_->moveModeTimer, 9) << "entered at stage 8, healing at 9";
    // One tick gives 0.1 / 60 = 0.00167 health and costs the same amount of energy. The wound
    // level is multiplied by 0.9 per tick, so 0.5 becomes 0.45 and then 0.405.
    frame(1);
    EXPECT_NEAR(p_->health, 0.5f * p_->maxHealth + 0.0016666667f, 1e-6f) << "tick 31 heals";
    EXPECT_NEAR(1.0f - psi_->energy, 0.1f / 60.0f, 1e-6f);
    EXPECT_NEAR(c_->woundLevel, 0.45f, 1e-6f);

    // At full health: energy still spent, wounds still fade; 0x200 doubles the gain.
    p_->health = p_->maxHealth;
    const f32 e = psi_->energy;
    frame(1);
    EXPECT_EQ(p_->health, p_->maxHealth);
    EXPECT_LT(psi_->energy, e);
    EXPECT_NEAR(c_->woundLevel, 0.405f, 1e-6f);
    p_->health = 0.5f;
    psiSetFlags(psi_, PSI_FLAG_DOUBLE_HEAL);
    frame(1);
    EXPECT_NEAR(p_->health, 0.5f + 2.0f * 0.0016666667f, 1e-6f);
    // Multiplying by 0.9 alone would approach 0 without reaching it, here 0.00009, so a small
    // level is set to exactly 0.
    c_->woundLevel = 0.0001f;
    frame(1);
    EXPECT_EQ(c_->woundLevel, 0.0f) << "a tiny wound level becomes 0";

    // Another character that does not take the pulse costs nothing.
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    a->behaviour[0] = 1u << AIB_RETURN;
    a->behaviour[1] = 0;
    // The pending behaviour is set to match the current one, so the character is not left about to
    // change into one that would answer the pulse.
    a->pendingBehaviour[0] = a->behaviour[0];
    a->pendingBehaviour[1] = 0;
    r_->powerTarget = a->obj->handle;
    const f32 e2 = psi_->energy;
    frame(1);
    EXPECT_EQ(psi_->energy, e2) << "message 2034 unanswered is free";
}

TEST_F(Psi, Row1PulsesTwoBeatsAndRow5RefusesBusyCharacters) {
    ChrRecord* a = guard(1);
    ASSERT_NE(a, nullptr);
    const PsiPowerDef* row1 = psiPowerDef(PSI_ROW1);
    psi_->level[PSI_ROW1] = 1;
    psiSelectPower(psi_, PSI_ROW1);
    r_->powerTarget = a->obj->handle;
    // Beats are found by comparing the record's length before and after each call, so sounds from
    // the level's start are dropped first.
    soundRecordClear();
    gameTicks = 1;
    psi_->energy = 1.0f;
    EXPECT_EQ(psiHandlerRow1(psi_, 1, row1), 1u) << "the press starts it";
    std::vector<std::pair<i32, i32>> beats;
    // With 1 tick per call the beats fall on ticks 0, 48 and 78, so the gaps are 48 and then 30.
    // The 110 calls run past the third beat, and the drain is 110 * 0.04 / 60 = 0.073, spread over
    // the ticks and not tied to the beats.
    for (i32 t = 0; t < 110; ++t) {
        const i32 n = soundRecordCount();
        psiHandlerRow1(psi_, 2, row1);
        for (i32 i = n; i < soundRecordCount(); ++i) beats.push_back({t, soundRecordAt(i)});
    }
    ASSERT_GE(beats.size(), 3u);
    EXPECT_EQ(beats[0], (std::pair<i32, i32>{0, 151}));
    EXPECT_EQ(beats[1], (std::pair<i32, i32>{48, 150}));
    EXPECT_EQ(beats[2], (std::pair<i32, i32>{78, 151}));
    EXPECT_NEAR(1.0f - psi_->energy, 110.0f * 0.04f / 60.0f, 1e-5f);
    EXPECT_EQ(psiHandlerRow1(psi_, 0, row1), 0u);
    EXPECT_EQ(psi_->state, 0);
    static PropRecord plain;
    plain = PropRecord{};
    // Without a target both events are still sent, and the energy must stay at 1.
    r_->powerTarget = 0;
    psi_->energy = 1.0f;
    psiHandlerRow1(psi_, 1, row1);
    psiHandlerRow1(psi_, 2, row1);
    EXPECT_EQ(psi_->energy, 1.0f) << "without a character target nothing happens";

    const PsiPowerDef* row5 = psiPowerDef(PSI_ROW5);
    psi_->level[PSI_ROW5] = 1;
    psiSelectPower(psi_, PSI_ROW5);
    r_->powerTarget = a->obj->handle;
    const u32 savedKind = a->kind;
    a->kind = 0x1;
    // In these behaviours the character must be left as it is; 25 is the one the power itself
    // causes, so a second hit does not restart it. Numbers above 31 do not fit the first 32-bit
    // word, which is why both words are set and compared.
    for (i32 b : {25, 29, 36, 45, 46}) {
        const AiBehaviourMask m = aiMask(b);
        a->behaviour[0] = a->pendingBehaviour[0] = m.lo;
        a->behaviour[1] = a->pendingBehaviour[1] = m.hi;
        psiHandlerRow5(psi_, 1, row5);
        EXPECT_EQ(a->pendingBehaviour[0], m.lo) << "behaviour " << b;
        EXPECT_EQ(a->pendingBehaviour[1], m.hi) << "behaviour " << b;
    }
    // A character in the return behaviour is free to be switched, which shows that the refusals
    // above come from the behaviour and not from the target or the kind.
    a->behaviour[0] = a->pendingBehaviour[0] = 1u << AIB_RETURN;
    a->behaviour[1] = a->pendingBehaviour[1] = 0;
    EXPECT_EQ(psiHandlerRow5(psi_, 1, row5), 1u);
    EXPECT_EQ(a->pendingBehaviour[0], 1u << AIB_PSI_PAIN) << "switched to behaviour 25";
    a->kind = savedKind;
}

TEST_F(Psi, APowerSelectedAtLevelZeroGetsNoEventsAndSpendsNothing) {
    recordRow1();
    // The level is taken away after the selection, so the power stays selected without being
    // owned. That is the state in which the handler must not be called.
    psi_->level[PSI_ROW1] = 0;
    psi_->energy = 0.5f;
    frame(1);
    frame(1);
    EXPECT_TRUE(events().empty()) << "no handler call";
    EXPECT_EQ(psi_->energy, 0.5f) << "the held button still blocks recovery";
    // The loop below covers row 1 as well and needs its real handler, so it goes back now and not
    // in TearDown.
    psiSwapHandlerForTests(PSI_ROW1, saved_);
    swapped_ = -1;
    // The real handlers of rows 1, 2, 3 and 5 at level 0 read no drain rate.
    for (i32 power : {PSI_ROW1, PSI_CHARM, PSI_HEALING, PSI_ROW5}) {
        psi_->level[power] = 0;
        psiSelectPower(psi_, power);
        psi_->energy = 0.5f;
        // Forty ticks outlast the 30 that healing waits before it spends, so a drain from that
        // power would show.
        for (i32 i = 0; i < 40; ++i) frame(1);
        EXPECT_EQ(psi_->energy, 0.5f) << "power " << power;
    }
}

TEST_F(Psi, ACheckpointKeepsLevelsEnergyFlagsAndThePower) {
    psi_->level[PSI_CHARM] = 2;
    psiSelectPower(psi_, PSI_CHARM);
    psi_->energy = 0.4f;
    // BUSY is set along with the lasting flags to put a momentary flag into the saved state as
    // well.
    psi_->flags = PSI_FLAG_ENABLED | PSI_FLAG_HOLD_FULL | PSI_FLAG_DOUBLE_HEAL | PSI_FLAG_BUSY;
    psi_->state = 1;
    std::vector<u8> stream(64 * 1024);
    SaveContext save{};
    save.mode = 1;
    save.cursor = stream.data();
    save.size = static_cast<u32>(stream.size());
    saveSyncPlayer(&save);
    // The reset returns the energy to 1 and the state to its defaults, so the 0.4 and the level 2
    // found after loading must have come from the stream.
    psiReset(psi_);
    psi_->owner = r_;
    // BUSY alone is left set, so the other three flags checked below must come from the load.
    psi_->flags = PSI_FLAG_BUSY;
    SaveContext load{};
    load.mode = 0;
    load.cursor = stream.data();
    // The load may read as many bytes as the save wrote, and not the full 64 KB buffer. It starts
    // at the same address, since the two contexts keep separate cursors.
    load.size = load.bytes = save.bytes;
    saveSyncPlayer(&load);
    EXPECT_EQ(psi_->level[PSI_CHARM], 2);
    EXPECT_EQ(psi_->power, PSI_CHARM);
    // The saved state was 1. Loading selects the power anew, which puts the state back to 0, so a
    // charm in progress is not resumed.
    EXPECT_EQ(psi_->state, 0) << "selected again";
    EXPECT_FLOAT_EQ(psi_->energy, 0.4f);
    EXPECT_EQ(psi_->flags, PSI_FLAG_BUSY | PSI_FLAG_ENABLED | PSI_FLAG_HOLD_FULL | PSI_FLAG_DOUBLE_HEAL);
}

}  // namespace
