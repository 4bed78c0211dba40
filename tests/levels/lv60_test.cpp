// Level 60's own code on a small fixture: the sample level's player, characters, doors and
// props stand in for the medical facility's, the level's state is started as its start does,
// and the player's speech queue tells which lines were said with which delays.
#include "core/lang_fresh.h"
#include "player/player_fixture.h"

#include "platform/win32_main.h"

#include "character/chrspeech.h"
#include "core/lang.h"
#include "enemy/ai.h"
#include "game/game.h"
#include "hud/hud.h"
#include "levels/lv60.h"
#include "levels/lv60int.h"
#include "levels/lvhooks.h"
#include "levels/lvprops.h"
#include "lv/lvaction.h"
#include "lv/lvdesc.h"
#include "core/maths.h"
#include "lv/lvservices.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "props/door.h"

#include "props/switch.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Calls one level's hooks and tick functions by hand on borrowed characters and props, and reads
// the results from the speech queues, the hint line, the global flags, the tick list and the
// level's state. SetUp runs the level's preload and start, then clears what they left running, so
// a test adds the tick function it wants and steps it call by call. One call counts as one tick,
// which lets the loops stand for exact times. Stopping a character's speech also runs what follows
// the end of its line, so tests stop speech both to clear the queues and to set off the answer.
// Objects and records changed by a test belong to the sample level or the player, and several
// tests save and restore them.
constexpr u32 PROP_TYPE_DOOR = 4;

// A copy of a queued line, so the values stay usable after the speech has been stopped.
struct Said {
    u32 line;
    f32 delay;
};

class Lv60 : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        winLanguage = 0;
        textLoadLanguageFresh();  // the hints' templates
        savedLevel_ = g_gameRunningLevel;
        g_gameRunningLevel = LEVEL_MEDICAL;
        // One tick a frame: the lift test counts calls as ticks, so its 54s depend on this value.
        gameTicks = 1;
        gameTicksF = 1.0f;
        aiGlobalFlagsSet(0);
        lv60Preload();
        lv60Start();
        // The start may put functions on the tick list and set flags. Both are cleared, so that a
        // later lvTickHas or flag check sees only what the test itself caused.
        lvTickClear();
        aiGlobalFlagsSet(0);
        hudMessageReset();
        quiet();
        s_ = lv60State();
    }
    void TearDown() override {
        g_gameRunningLevel = savedLevel_;
        aiGlobalFlagsSet(0);
        lvTickClear();
        // Two tests fill the action pool with actions that never end by themselves; they are ended
        // here so the next test finds free slots.
        lvActionEndAll();
        currentPlayer = nullptr;
        PlayerSample::TearDown();
    }
    // The lines queued on a character, oldest first.
    static std::vector<Said> queued(PropRecord* chr) {
        std::vector<Said> out;
        ChrSpeechBlock* b = chrSpeechBlockOf(chr);
        // A character without a speech block gives an empty list. The cap of 64 ends the walk even
        // if the links should form a ring.
        for (ChrSpeechLine* l = b ? b->queue.get() : nullptr; l && out.size() < 64; l = l->next.get())
            out.push_back({l->textId, l->delay});
        return out;
    }
    std::vector<Said> said() { return queued(p_); }
    std::vector<u32> lines(PropRecord* chr) {
        std::vector<u32> out;
        for (const Said& s : queued(chr)) out.push_back(s.line);
        return out;
    }
    // Everyone's speech stopped; the player's last, so that what a line's end makes the player
    // say goes too.
    void quiet() {
        for (i32 i = 0; i < chrRecordCount(); ++i)
            if (chrRecords()[i].obj) chrSpeechStop(chrRecords()[i].obj.get());
        chrSpeechStop(p_);
    }
    // The player's pad takes the id for the test (the sample level's pads carry other ids).
    void standAt(i32 padId) {
        PadRecord* pad = padGetByNumber(playerGetPad(r_));
        ASSERT_NE(pad, nullptr);
        // Only the first call saves the id, so standing at a second id in the same test does not
        // overwrite the original one. INT32_MIN marks that nothing is saved.
        if (savedPadId_ == INT32_MIN) savedPadId_ = pad->id, savedPad_ = pad;
        pad->id = padId;
    }
    void leavePad() {
        // Does nothing when no pad was taken. TearDown does not call this, so a test that uses
        // standAt has to.
        if (savedPad_) savedPad_->id = savedPadId_;
        savedPad_ = nullptr;
        savedPadId_ = INT32_MIN;
    }
    ChrRecord* other(i32 n = 0) {
        // Record 0 is passed over, and records without an object are not counted: other(1) is the
        // second usable one from record 1 on. Null when there are too few.
        for (i32 i = 1, k = 0; i < chrRecordCount(); ++i)
            if (chrRecords()[i].obj && k++ == n) return &chrRecords()[i];
        return nullptr;
    }
    // The type and free checks come before the count, so skip runs down on matching props only: 0
    // gives the first live prop of the type, 1 the second. Null when there is none.
    PropRecord* firstOfType(u32 type, i32 skip = 0) {
        PropRecord* props = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (props[i].type == type && !(props[i].flags & PROP_FLAG_FREE) && skip-- == 0) return &props[i];
        return nullptr;
    }
    // 1 when the hint line shows the text: its template up to the first argument.
    u32 hud(i32 textId) {
        const char* t = hudMessageTarget();
        std::string want = textGet(textId);
        // Without an argument in the template, find gives npos and the whole text is kept.
        want = want.substr(0, want.find('%'));
        // An empty template is refused, because it would count as the beginning of whatever line
        // is shown. The rfind at position 0 is a starts-with test.
        return t && !want.empty() && std::string(t).rfind(want, 0) == 0 ? 1u : 0u;
    }
    i32 savedLevel_ = 0;
    Lv60State* s_ = nullptr;
    PadRecord* savedPad_ = nullptr;
    i32 savedPadId_ = INT32_MIN;
};

TEST_F(Lv60, TheStartValuesAndTheDescriptor) {
    ASSERT_NE(s_, nullptr);
    EXPECT_EQ(s_->voiceTimer, 120);
    EXPECT_EQ(s_->voiceLine, 2472);
    EXPECT_EQ(s_->phaseLine, 2475);
    EXPECT_EQ(s_->restartLine, 2473);
    EXPECT_EQ(s_->voiceInterval, 480);
    EXPECT_EQ(s_->liftTimer, 54);
    EXPECT_EQ(s_->struggleLine, 2522);
    EXPECT_EQ(s_->doctorHighest, 2514);
    EXPECT_EQ(s_->keyLine, 2593);
    EXPECT_FLOAT_EQ(s_->stamina, 0.1f);
    // The last word lies past the part a start clears.
    s_->unused = 77;
    lv60Start();
    EXPECT_EQ(s_->unused, 77u);
    // Invalidated first so that the setup is seen to fill the fields itself, and again at the end
    // because this fixture does not do it between tests.
    lvDescriptorInvalidate();
    lvSharedDescriptor();
    lvDescriptorSetup(LEVEL_MEDICAL);
    const LevelDescriptor* d = lvSharedDescriptor();
    EXPECT_EQ(d->weaponSet, 2);
    EXPECT_EQ(d->chapter, 1);
    EXPECT_EQ(d->footstepSet, 0xFFFu);
    EXPECT_EQ(d->extraIndex, 1);
    EXPECT_EQ(d->zoneGroupCount, 8);
    EXPECT_EQ(d->objectiveCount, 3);
    EXPECT_STREQ(d->objectives.get()[0].name.get(), "get_out_of_isolation_cell");
    EXPECT_EQ(d->objectives.get()[0].state, 1u);
    EXPECT_STREQ(d->dataFile.get(), "data/q7rozera.raw");
    EXPECT_EQ(d->spawnTypes.get()->pairCount, 3);
    EXPECT_EQ(d->motionCount, 1);
    EXPECT_EQ(d->motionRows.get()[0].w[0], lv60Tag("MONI"));
    lvDescriptorInvalidate();
}

TEST_F(Lv60, StaminaDriftsUpWhileStillAndSinksNotBelowTheFloorWhileMoving) {
    struct Case {
        const char* what;
        f32 from, speedSq, want;
    };
    const Case cases[] = {
        {"still: towards 1", 0.8f, 0.0f, 0.8f * 0.997f + 0.003f},
        {"moving slowly", 0.9f, 0.01f, (0.9f - 0.02f) * 0.997f + 0.003f},
        {"moving fast: the floor", 0.7f, 1.0f, 0.6f},
        {"the weak start is raised", 0.1f, 0.0f, 0.6f},
    };
    // The drift closes 0.3% of the gap to 1: 0.8 becomes 0.7976 + 0.003 = 0.8006. Moving takes its
    // share off first: 0.9 - 0.02 = 0.88, then 0.88036. The floor comes last: 0.1 would drift to
    // 0.1027 and is raised to 0.6.
    for (const Case& k : cases) EXPECT_NEAR(lv60StaminaStep(k.from, k.speedSq), k.want, 1e-6f) << k.what;
    // The watch writes the player's speed factor from it.
    p_->velocity[0] = p_->velocity[1] = p_->velocity[2] = 0.0f;
    lv60Weakness();
    EXPECT_FLOAT_EQ(s_->stamina, 0.6f);
    EXPECT_FLOAT_EQ(r_->walkSpeed, 0.6f * 4.75f);
    // At rest the gap to 1 shrinks by the factor 0.997 a call. After 2000 calls the 0.4 left from
    // the floor is about 0.001, so the value is close to 1 and must not pass it.
    for (i32 i = 0; i < 2000; ++i) lv60Weakness();
    EXPECT_GT(s_->stamina, 0.99f);
    EXPECT_LE(s_->stamina, 1.0f);
}

TEST_F(Lv60, SayOnceSpeaksOnlyAboveTheLastNotedLine) {
    EXPECT_EQ(lv60SayOnce(2456, 0.25f, 1), 1);
    EXPECT_EQ(lv60SayOnce(2456, 0.25f, 1), 0) << "noted: not again";
    EXPECT_EQ(lv60SayOnce(2450, 0.0f, 1), 0) << "below the noted line";
    EXPECT_EQ(lv60LineSaid(2456), 1);
    // A line counts as said when it is not above the noted one, so 2455 answers yes although it
    // was never spoken.
    EXPECT_EQ(lv60LineSaid(2455), 1);
    EXPECT_EQ(lv60LineSaid(2457), 0);
    EXPECT_EQ(lv60SayOnce(2460, 0.0f, 0), 1);
    EXPECT_EQ(lv60SayOnce(2460, 0.0f, 0), 1) << "said without noting: may be said again";
    const std::vector<Said> got = said();
    // Of the five calls the two refused ones queue nothing: 2456 once and 2460 twice.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].line, 2456u);
    EXPECT_FLOAT_EQ(got[0].delay, 0.25f);
    EXPECT_EQ(got[2].line, 2460u);
    s_->remarkTicks = 100;
    lv60RemarkReset();
    EXPECT_EQ(s_->remarkTicks, 0);
    s_->remarkTicks = 60;
    // One second is 60 ticks and the wait must be exceeded, so 60 is still too early and 61 is
    // enough.
    EXPECT_EQ(lv60RemarkAfter(1.0f), 0);
    s_->remarkTicks = 61;
    EXPECT_EQ(lv60RemarkAfter(1.0f), 1);
}

TEST_F(Lv60, TheVoiceStreamWalksItsLinesThenTheLockedDoorLeadsToTheHint) {
    std::vector<u32> got;
    // One turn of the stream: old speech and subtitle are removed so that said() holds this turn's
    // line alone, and the timer is set to 0 so that the line is due at once.
    auto step = [&] {
        quiet();
        hudSubtitleReset();
        s_->voiceTimer = 0;
        lv60Voice();
        for (const Said& s : said()) got.push_back(s.line);
    };
    for (i32 i = 0; i < 4; ++i) step();
    EXPECT_EQ(got, (std::vector<u32>{2473, 2474, 2475, 2473}));
    EXPECT_EQ(hud(2440), 1u) << "at the phase line the stream shows the move hint and starts again";
    // The interval of 480 is varied by up to half either way, which gives 240 to 720 with both
    // ends allowed.
    EXPECT_GT(s_->voiceTimer, 240 - 1);
    EXPECT_LT(s_->voiceTimer, 720 + 1);
    // The locked cell door: the stream runs on to 2486 at a shorter interval.
    PropRecord door{};
    door.def = 562;
    u32 notice = 566;
    lv60DoorLocked(&door, 0, &notice);
    // The locked door moves the phase line from 2475 to 2486 and sets the stream back to 2475, so
    // the next line is 2476. The interval drops from 480 to 90 and the first wait to 12.
    EXPECT_EQ(s_->phaseLine, 2486);
    EXPECT_EQ(s_->voiceLine, 2475);
    EXPECT_EQ(s_->voiceInterval, 90);
    EXPECT_EQ(s_->voiceTimer, 12);
    lv60DoorLocked(&door, 0, &notice);
    EXPECT_EQ(s_->voiceLine, 2475) << "once: the phase line has moved";
    got.clear();
    for (i32 i = 0; i < 11; ++i) step();
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.front(), 2476u);
    EXPECT_EQ(got.back(), 2486u);
    EXPECT_EQ(aiGlobalFlagTest(1), 0u);
    got.clear();
    step();
    EXPECT_TRUE(got.empty()) << "at 2486 the player must act: no line";
    EXPECT_EQ(aiGlobalFlagTest(1), 1u);
    // With flag 1 the stream shows the power hints instead.
    step();
    EXPECT_EQ(hud(2441), 1u);
    EXPECT_EQ(s_->lastHint, 2441);
}

// The hook's second argument is the event. 0 asks whether the right digits get keyed, 1 reports
// that they were accepted, and 2 reports wrong ones, which makes the player say the current key
// line and moves it on.
TEST_F(Lv60, KeypadKindsByFlag17AndTheKeyLineWalk) {
    SwitchRecord sw{};
    sw.id = 500;
    sw.user = p_;
    EXPECT_EQ(lv60KeypadHook(&sw, 0), 0) << "the player without the digits keys wrong ones";
    aiGlobalFlagSet(17);
    EXPECT_EQ(lv60KeypadHook(&sw, 0), 1);
    aiGlobalFlagClear(17);
    sw.user = nullptr;
    EXPECT_EQ(lv60KeypadHook(&sw, 0), 1) << "no user is no player";
    sw.user = other()->obj.get();
    EXPECT_EQ(lv60KeypadHook(&sw, 0), 1) << "a character keys the right digits";

    sw.user = p_;
    std::vector<u32> walk;
    for (i32 i = 0; i < 6; ++i) {
        quiet();
        EXPECT_EQ(lv60KeypadHook(&sw, 2), 0);
        for (const Said& s : said()) walk.push_back(s.line);
    }
    // The walk stays on 2596 until the last noted remark has reached the map's; with 2582 noted it
    // can go one further, to 2597.
    EXPECT_EQ(walk, (std::vector<u32>{2593, 2594, 2595, 2596, 2596, 2596}));
    EXPECT_EQ(objGetState(2), 1u) << "wrong digits show the lift objective";
    // Back to the first key line, so the second walk differs from the first only in the noted
    // remark.
    s_->keyLine = 2593;
    s_->lastRemark = 2582;
    walk.clear();
    for (i32 i = 0; i < 6; ++i) {
        quiet();
        lv60KeypadHook(&sw, 2);
        for (const Said& s : said()) walk.push_back(s.line);
    }
    EXPECT_EQ(walk, (std::vector<u32>{2593, 2594, 2595, 2596, 2597, 2597})) << "after the map's remark";

    EXPECT_EQ(lv60KeypadHook(&sw, 1), 1);
    EXPECT_EQ(aiGlobalFlagTest(2), 1u);
    EXPECT_EQ(sw.textId, 2437);
    EXPECT_EQ(lvTickHas(lv60IndicatorCam), 1);
    EXPECT_EQ(lvTickHas(lv60Lift), 1);
    // Cleared by hand: if accepting the digits a second time wrote the notice again, 2437 would
    // come back.
    sw.textId = 0;
    lv60KeypadHook(&sw, 1);
    EXPECT_EQ(sw.textId, 0) << "the camera and the notice come once";
}

TEST_F(Lv60, TheLiftStepsItsIndicatorOpensHoldsAndCloses) {
    PropRecord* door = firstOfType(PROP_TYPE_DOOR);
    PropRecord* indi = firstOfType(PROP_TYPE_DOOR, 1);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(indi, nullptr);
    ASSERT_TRUE(doorIsClosed(door));
    // The two objects are found in different ways: the door through its record's link id, the
    // indicator through a tag on the object. Both are borrowed doors of the sample level.
    doorOf(door)->linkId = lv60Tag("lift");  // doors are found by their ids
    lvTagObject(static_cast<i32>(lv60Tag("indi")), indi);
    lvTickAdd(lv60Lift);
    std::vector<i32> stepAt;
    // The lift timer starts at 54 and is set to 54 again at each step, so seven steps fall on
    // multiples of 54, up to 378.
    for (i32 t = 1; t <= 7 * 54; ++t) {
        const i32 before = s_->liftCount;
        lv60Lift();
        if (s_->liftCount != before) stepAt.push_back(t);
    }
    EXPECT_EQ(stepAt, (std::vector<i32>{54, 108, 162, 216, 270, 324, 378}));
    // After seven steps bit 7 alone is set: the indicator shows one part at a time, numbered by
    // the step.
    EXPECT_EQ(indi->model->partMask, 1u << 7);
    for (i32 t = 0; t < 53; ++t) lv60Lift();
    EXPECT_TRUE(doorIsClosed(door));
    lv60Lift();
    EXPECT_FALSE(doorIsClosed(door)) << "54 ticks after the last step the door opens";
    EXPECT_EQ(s_->liftTimer, 300);
    standAt(1003);
    // 400 calls are more than the 300 the door stays open, so without the player on the pad the
    // lift would have finished. Instead the timer stops at 120 and waits.
    for (i32 t = 0; t < 400; ++t) lv60Lift();
    EXPECT_EQ(s_->liftTimer, 120) << "held open while the player stands in the door";
    leavePad();
    // Once the pad is left the held 120 runs out: 119 calls leave the lift on the tick list, and
    // the next one takes it off.
    for (i32 t = 0; t < 119; ++t) lv60Lift();
    EXPECT_EQ(lvTickHas(lv60Lift), 1);
    lv60Lift();
    EXPECT_EQ(lvTickHas(lv60Lift), 0) << "closed and done";
    const DoorRecord* d = doorOf(door);
    // The lift is done once it has told the door to close, so the door may still be on its way.
    EXPECT_TRUE(d->state == DOOR_CLOSED || d->state == DOOR_CLOSING);
}

TEST_F(Lv60, TheCorridorHintFollowsTheTargetItsHeldValueAndTheLinesSaid) {
    PropRecord* box = firstOfType(PROP_TYPE_DOOR) ? nullptr : nullptr;
    PropRecord* props = propGetArray();
    for (i32 i = 0; i < PROP_MAX && !box; ++i)
        if (props[i].type == 1 && props[i].model && !(props[i].flags & PROP_FLAG_FREE)) box = &props[i];
    ASSERT_NE(box, nullptr) << "a plain object of the sample level";
    struct Case {
        const char* what;
        bool target;
        f32 held;
        bool liftedBit;
        i32 lastNoted;
        i32 want;  // 0: no hint
    };
    const Case cases[] = {
        {"no target, nothing said", false, 0.0f, false, 0, 0},
        {"no target after 2458", false, 0.0f, false, 2458, 2444},
        {"no target after 2461: cleared", false, 0.0f, false, 2461, 0},
        {"at rest, nothing said", true, 0.0f, false, 0, 0},
        {"at rest after 2456", true, 0.0f, false, 2456, 2446},
        {"at rest after 2459", true, 0.0f, false, 2459, 2445},
        {"lifted, bit clear", true, 0.5f, false, 0, 2447},
        {"lifted, bit set", true, 0.5f, true, 0, 2448},
    };
    const u32 frameFlags = box->frameFlags;
    for (const Case& k : cases) {
        // The old hint is taken down first, otherwise a case that expects none would find the one
        // before it.
        hudShowMessage(nullptr, 0);
        // A case names the last noted line, since the hint depends on how far the talk has come as
        // well as on the target.
        s_->lastRemark = k.lastNoted;
        s_->remarkTicks = 0;
        box->tkStrength = k.held;
        box->frameFlags = k.liftedBit ? frameFlags | PROP_FRAME_POWER_HELD : frameFlags & ~PROP_FRAME_POWER_HELD;
        if (k.target) playerSetPowerTarget(box);
        else playerClearPowerTarget();
        quiet();
        chrSpeechBlockOf(p_)->timer = 1.0f;  // the player is talking: only the hint
        lv60Corridor();
        const char* t = hudMessageTarget();
        if (k.want) EXPECT_EQ(hud(k.want), 1u) << k.what << ": " << (t ? t : "-");
        else EXPECT_TRUE(!t || !*t) << k.what << ": " << t;
    }
    // Only the time with the lifted bit set counts towards line 2461.
    playerSetPowerTarget(box);
    box->tkStrength = 0.5f;
    s_->liftedTicks = 0;
    // The bit is set for odd i only, so of ten calls with the object lifted five may count.
    for (i32 i = 0; i < 10; ++i) {
        box->frameFlags = i % 2 ? frameFlags | PROP_FRAME_POWER_HELD : frameFlags & ~PROP_FRAME_POWER_HELD;
        lv60Corridor();
    }
    EXPECT_EQ(s_->liftedTicks, 5);
    // Lifted and quiet: 2459, then once held long enough 2461.
    chrSpeechBlockOf(p_)->timer = 0.0f;
    // With 2458 noted, the next remark for a lifted object is 2459.
    s_->lastRemark = 2458;
    quiet();
    lv60Corridor();
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said()[0].line, 2459u);
    EXPECT_FLOAT_EQ(said()[0].delay, 2.0f);
    quiet();
    // 241 ticks are just past four seconds at 60 ticks a second, enough for the closing remark
    // 2461.
    s_->liftedTicks = 241;
    lv60Corridor();
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said()[0].line, 2461u);
    // The object belongs to the sample level, so its flags and held value go back and it stops
    // being the target.
    box->frameFlags = frameFlags;
    box->tkStrength = 0.0f;
    playerClearPowerTarget();
}

// One table of the guards' and doctors' hooks: code and flags in, the answer, who says what and
// which flags are set out.
TEST_F(Lv60, GuardAndDoctorHooks) {
    ChrRecord* g = other();
    ASSERT_NE(g, nullptr);
    PropRecord* gp = g->obj.get();
    // The one borrowed character plays guards and doctors in turn through its type, so the type is
    // saved here and put back at the end.
    const i16 savedType = g->type;
    struct Case {
        const char* what;
        bool doctor;
        i32 type;
        i32 code;
        u32 data;        // 1: the player's character
        u64 flagsIn;
        i32 answer;
        std::vector<u32> chrLines, playerLines;
        u64 flagsOut;
    };
    const u32 ME = 1;
    // Flags 5, 7, 8 and 20 as bits. Being seen with flag 5 set uses that flag up: the first case
    // goes in with it and comes out with none, while seeing someone else leaves it set.
    const u64 F5 = 1ull << 5, F7 = 1ull << 7, F8 = 1ull << 8, F20 = 1ull << 20;
    const Case cases[] = {
        {"seen by a guard", false, 16, 16, ME, F5, -1, {2554}, {}, 0},
        {"seen again", false, 16, 16, ME, F5 | F7, -1, {2555}, {}, F7},
        {"seen by the big guard", false, 17, 16, ME, F5, -1, {2556}, {}, 0},
        {"seen without flag 5", false, 16, 16, ME, 0, -1, {}, {}, 0},
        {"seen someone else", false, 16, 16, 0, F5, -1, {}, {}, F5},
        {"hit, no attacker named: the player", false, 16, 7, 0, 0, -2, {}, {2469}, F8},
        {"melee with the player noted", false, 16, 2032, 0, 0, 0, {}, {2465}, F20},
        {"not alerted", false, 16, 12, 0, 0, 0, {}, {}, 0},
        {"doctor: event without data", true, 16, 2005, 0, 0, 0, {}, {}, 0},
        {"doctor: hit without data", true, 16, 7, 0, 0, -2, {}, {}, 0},
        {"doctor sees the player", true, 15, 16, ME, 0, -1, {2508}, {}, 1ull << 6},
        {"post update", true, 15, 2031, 0, 0, -2, {}, {}, 0},
    };
    for (const Case& k : cases) {
        aiGlobalFlagsSet(k.flagsIn);
        quiet();
        // The hits on the table are counted in the level's state and decide which line comes next,
        // so each case starts from none.
        s_->tableHits = 0;
        g->type = static_cast<i16>(k.type);
        // The melee case is the one where the guard already has the player as its target; the
        // other cases start without a target.
        g->target = k.code == 2032 ? p_ : nullptr;
        const u32 data = k.data == ME ? static_cast<u32>(reinterpret_cast<uptr>(p_)) : k.data;
        const i32 a = k.doctor ? lv60DoctorMsg(gp, k.code, data, nullptr) : lv60GuardMsg(gp, k.code, data, nullptr);
        EXPECT_EQ(a, k.answer) << k.what;
        EXPECT_EQ(lines(gp), k.chrLines) << k.what;
        EXPECT_EQ(lines(p_), k.playerLines) << k.what;
        EXPECT_EQ(aiGlobalFlagsGet(), k.flagsOut) << k.what;
    }
    // The seen line's end makes the player answer, unless a hit was taken on the table; the
    // guard's reminder waits on the tick list.
    aiGlobalFlagsSet(F5);
    quiet();
    s_->tableHits = 0;
    g->type = 16;
    lv60GuardMsg(gp, 16, static_cast<u32>(reinterpret_cast<uptr>(p_)), nullptr);
    // Stopping the guard's speech ends its line, and the end of that line queues the player's two
    // answers.
    chrSpeechStop(gp);
    EXPECT_EQ(lines(p_), (std::vector<u32>{2463, 2464}));
    EXPECT_EQ(lvTickHas(lv60GuardReminder), 1);
    aiGlobalFlagsSet(F5);
    quiet();
    // With a hit on the table already counted, the end of the same line must leave the player
    // silent.
    s_->tableHits = 1;
    lv60GuardMsg(gp, 16, static_cast<u32>(reinterpret_cast<uptr>(p_)), nullptr);
    chrSpeechStop(gp);
    EXPECT_TRUE(lines(p_).empty());
    // The second hit on the table draws the second line.
    aiGlobalFlagsSet(0);
    quiet();
    s_->tableHits = 0;
    lv60GuardMsg(gp, 7, 0, nullptr);
    lv60GuardMsg(gp, 7, 0, nullptr);
    // The count picks the line, 2469 for the first hit and 2470 for the second. The delay of 2.2
    // keeps the second from being spoken together with the first.
    EXPECT_EQ(lines(p_), (std::vector<u32>{2469, 2470}));
    EXPECT_FLOAT_EQ(said()[1].delay, 2.2f);
    // The doctors' idle talk: picks between 2512 and the highest line, which grows to 2520.
    for (i32 i = 0; i < 200; ++i) {
        quiet();
        lv60DoctorMsg(gp, 2026, 0, nullptr);
        ASSERT_EQ(lines(gp).size(), 1u);
        const u32 l = lines(gp)[0];
        EXPECT_GE(l, 2512u);
        // The pick is bounded by a top line that starts at 2514 and rises as the talk goes on, so
        // the bound is read after each call. 200 calls are enough to take it to 2520, where it
        // stays.
        EXPECT_LE(static_cast<i32>(l), s_->doctorHighest);
        EXPECT_EQ(static_cast<i32>(l), s_->doctorLast);
    }
    EXPECT_EQ(s_->doctorHighest, 2520);
    // The struggle on the table: the player's line and a noise, then the character's answer.
    aiGlobalFlagsSet(0);
    quiet();
    g->type = 16;
    // The struggle goes by this state: the first message takes 0 to 1 with the player's line, the
    // second takes 1 to 2 with the character's answer, and from 2 on nothing is said.
    r_->struggleState = 0;
    EXPECT_EQ(lv60CommonMsg(gp, 2025, 0, nullptr), -2);
    EXPECT_EQ(lines(p_), (std::vector<u32>{2522}));
    EXPECT_EQ(r_->struggleState, 1u);
    EXPECT_NE(g->flags1 & 0x200000u, 0u);
    quiet();
    lv60CommonMsg(gp, 2025, 0, nullptr);
    EXPECT_EQ(lines(gp), (std::vector<u32>{2559}));
    EXPECT_EQ(r_->struggleState, 2u);
    quiet();
    lv60CommonMsg(gp, 2025, 0, nullptr);
    EXPECT_TRUE(lines(gp).empty()) << "from 2 on nothing";
    g->type = savedType;
    // The struggle set this bit on the borrowed character, so it is cleared again together with
    // the type and the target.
    g->flags1 &= ~0x200000u;
    g->target = nullptr;
}

TEST_F(Lv60, CallingTheGuardsStartsTheirScriptOnceWhenBothAnswer) {
    ChrRecord* a = other(0);
    ChrRecord* b = other(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Guards are recognised by the first word of their spawn definition. The characters hold it as
    // const, so the cast is needed to dress them up, and the old words are put back at the end.
    ChrSpawnDef* da = const_cast<ChrSpawnDef*>(static_cast<const ChrSpawnDef*>(a->def.get()));
    ChrSpawnDef* db = const_cast<ChrSpawnDef*>(static_cast<const ChrSpawnDef*>(b->def.get()));
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    // If both characters shared one definition, tagging the first would turn the second into a
    // guard as well.
    ASSERT_NE(da, db);
    const u32 tagA = da->w[0], tagB = db->w[0];
    // Counts the actions that show the guards' script was started: those with script 50, and a
    // clearing of flag 11 with nothing to run at its end.
    auto script50 = [] {
        i32 n = 0;
        for (const LevelAction& x : g_lvActions)
            if (x.script == 50 || (x.onEnd == nullptr && x.type == LV_ACTION_FLAG_CLEAR && x.argument == 11)) ++n;
        return n;
    };
    // One guard: its line, its patrol, no script.
    da->w[0] = lv60Tag("GUAR");
    lv60CallGuards(2000);
    EXPECT_EQ(lines(a->obj.get()), (std::vector<u32>{2565}));
    EXPECT_EQ(aiGlobalFlagTest(10), 1u);
    EXPECT_EQ(script50(), 0);
    EXPECT_EQ(aiGlobalFlagTest(15), 0u);
    // Two guards: the script once.
    quiet();
    // Clears what the first call set, so the second part begins as if no guard had been called.
    aiGlobalFlagsSet(0);
    db->w[0] = lv60Tag("FATG");
    lv60CallGuards(2000);
    // Flag 15 marks the script as started. The third call finds it set, and the count stays at
    // one.
    EXPECT_EQ(aiGlobalFlagTest(15), 1u);
    EXPECT_EQ(script50(), 1);
    lv60CallGuards(2000);
    EXPECT_EQ(script50(), 1) << "flag 15: once";
    da->w[0] = tagA;
    db->w[0] = tagB;
}

// A plain object of the level with a model and no motion, to dress as one of the facility's.
PropRecord* stillObject() {
    // Gives null when the level has no such object, so callers have to check. Objects with a
    // motion are left out because the tests compare yaw and flags that are meant to change only by
    // the calls made here.
    PropRecord* props = propGetArray();
    for (i32 i = 0; i < PROP_MAX; ++i)
        if (props[i].type == 1 && props[i].model && !(props[i].flags & PROP_FLAG_FREE) && !props[i].motion) return &props[i];
    return nullptr;
}

// The facility's fittings of definitions 582, 585 and 586 show only their first part; an
// object of another definition keeps its parts.
TEST_F(Lv60, TheFittingsShowTheirFirstPartOnly) {
    PropRecord* object = stillObject();
    ASSERT_NE(object, nullptr);
    const PropRecord saved = *object;
    // The part mask lives in the model that the record points to, so the copy of the record does
    // not cover it.
    const u32 savedMask = object->model->partMask;
    for (const i32 def : {582, 585, 586, 571}) {
        // Bit 0 is clear in 0xF6, so the expected 1 can only come from setting the mask: merely
        // masking the old value with 1 would give 0.
        object->model->partMask = 0xF6;
        object->def = def;
        lv60PropSetup(object, 0);
        EXPECT_EQ(object->model->partMask, def == 571 ? 0xF6u : 1u) << def;
    }
    object->model->partMask = savedMask;
    *object = saved;
}

TEST_F(Lv60, TheChairStopsWhenLiftedAndTurnsBackToItsDesk) {
    PropRecord* chair = stillObject();
    ASSERT_NE(chair, nullptr);
    const PropRecord saved = *chair;
    chair->def = 569;
    // The height decides which chair this is: at 9 it is placed straight at yaw 130 with no
    // health, and at 1 it keeps its yaw, gets health 1 and the two flag bits.
    chair->position[1] = 9.0f;
    lv60PropSetup(chair, 0);
    EXPECT_FLOAT_EQ(chair->yaw, 130.0f) << "a chair up on the gallery stands at its desk";
    EXPECT_FLOAT_EQ(chair->health, 0.0f);
    chair->position[1] = 1.0f;
    chair->yaw = 0.0f;
    // Both bits are cleared beforehand, so finding them set shows that the setup did it.
    chair->flags = saved.flags & ~0x14u;
    lv60PropSetup(chair, 0);
    EXPECT_EQ(chair->flags & 0x14u, 0x14u);
    EXPECT_FLOAT_EQ(chair->health, 1.0f);
    lv60ChairTick(chair, 0);
    EXPECT_FLOAT_EQ(chair->yaw, 0.0f) << "at rest it waits";
    chair->tkStrength = 0.06f;
    lv60ChairTick(chair, 0);
    EXPECT_EQ(chair->flags & 0x10u, 0u) << "lifted: stopped";
    EXPECT_FLOAT_EQ(lv60ChairTurnDelay(chair), 0.0f);
    chair->tkStrength = 0.0f;
    i32 frames = 0;
    // Let go, the chair turns a little each call and this bit stays set until it has arrived. The
    // cap of 1000 keeps a chair that never arrives from hanging the test.
    while ((chair->flags & 0x4000000u) && frames < 1000) {
        lv60ChairTick(chair, 0);
        ++frames;
    }
    EXPECT_NEAR(chair->yaw, 130.0f, 1.0f);
    EXPECT_EQ(chair->flags & 0x4u, 0u) << "its sounds played once";
    EXPECT_GT(frames, 50);
    EXPECT_LT(frames, 200);
    // A turn delay waits for the player's sit animation.
    lv60ChairStopNow(chair, 0.85f);
    chair->yaw = 0.0f;
    lv60ChairTick(chair, 0);
    EXPECT_FLOAT_EQ(chair->yaw, 0.0f);
    EXPECT_FLOAT_EQ(lv60ChairTurnDelay(chair), 0.85f) << "not sitting: the delay does not run";
    *chair = saved;
}

TEST_F(Lv60, TheFanRestsWrapsItsAngleAndItsTickIsNeverLouderThanFull) {
    PropRecord fan{};
    // The fan has no model here, so the call also shows that rate and angle are worked out without
    // one.
    lv60FanSpin(&fan, 0);
    EXPECT_EQ(fan.typeVector[0], 0.0f);
    EXPECT_EQ(fan.typeVector[1], 0.0f);
    fan.typeVector[0] = 20.0f;   // rate
    fan.typeVector[1] = 178.0f;  // angle: 178 + 20 x 0.9 - 0.025 x 178 = 191.55
    lv60FanSpin(&fan, 0);
    EXPECT_NEAR(fan.typeVector[1], 191.55f - 360.0f, 1e-3f) << "past 180 it wraps";
    // The volume follows the size of the value and not its sign: 10 and -10 both give 0.4. For 300
    // it is held at 1.
    EXPECT_FLOAT_EQ(lv60FanVolume(10.0f), 0.4f);
    EXPECT_FLOAT_EQ(lv60FanVolume(-10.0f), 0.4f);
    EXPECT_FLOAT_EQ(lv60FanVolume(300.0f), 1.0f);
}

// The fan turns its blades, the third to the tenth matrices of its model; a model of fewer bones
// (a bad model file) has no blades to turn and nothing past its own matrices is written.
TEST_F(Lv60, TheFanTurnsItsBladeMatricesOnlyWhenItsModelHasThem) {
    static Matrix4 bones[12];
    static ModelHeader header;
    static ModelInstance instance;
    static PropRecord fan;
    struct Case {
        i32 skin;
        i32 turned;  // matrices 2 to turned - 1 turn
    };
    // The blades are matrices 2 to 9, so a model needs at least 10. With 9 none of them turns,
    // rather than the seven that are there, and with 12 the last two stay still.
    for (const Case c : {Case{4, 0}, Case{9, 0}, Case{10, 10}, Case{12, 10}}) {
        header = {};
        header.skin = c.skin;
        instance = {};
        instance.model = &header;
        instance.boneMatrices = bones[0].m;
        fan = {};
        fan.model = &instance;
        // Starting from identity, an untouched matrix reads 1 and 0 in its first two elements,
        // which is what the loop expects outside the blades.
        mtxIdentityArray(bones, 12);
        fan.typeVector[0] = 20.0f;
        fan.typeVector[1] = 30.0f;
        lv60FanSpin(&fan, 0);
        // The angle is read after the spin and turned from degrees to radians: 30 + 18 - 0.75 =
        // 47.25 degrees.
        const f32 angle = fan.typeVector[1] * 0.017453292f;
        for (i32 k = 0; k < 12; ++k) {
            const bool turns = k >= 2 && k < c.turned;
            EXPECT_NEAR(bones[k].m[0], turns ? std::cos(angle) : 1.0f, 1e-5f) << "skin " << c.skin << " matrix " << k;
            // The sine is compared without its sign, so the sense of the turn is left open.
            EXPECT_NEAR(std::fabs(bones[k].m[1]), turns ? std::fabs(std::sin(angle)) : 0.0f, 1e-5f)
                << "skin " << c.skin << " matrix " << k;
        }
    }
}

TEST_F(Lv60, TheCellWatchWaitsForAFreeLevelActionBeforeItLetsGo) {
    lvTickAdd(lv60CellWatch);
    standAt(1081);
    // Starts actions that never end by themselves until one is refused, with the pool's size as
    // the limit on tries.
    for (i32 i = 0; i < LV_ACTION_POOL && lvActionStartSimple(7, LV_ACTION_NEVER, 0, nullptr); ++i) {
    }
    ASSERT_LT(lvActionAllocSlot(), 0) << "every level action in use";
    lv60CellWatch();
    EXPECT_EQ(lvTickHas(lv60CellWatch), 1) << "the pool is full: the heal cutscene waits";
    EXPECT_EQ(lines(p_), (std::vector<u32>{2489, 2490}));
    quiet();
    lv60CellWatch();
    EXPECT_TRUE(lines(p_).empty()) << "the lines are said once";
    // Ends one action and blanks its record, which frees exactly one slot for the watch to use.
    lvActionEnd(&g_lvActions[0], LV_ACTION_END_STOPPED);
    g_lvActions[0] = {};
    // With a slot free the watch starts the cutscene, takes itself off the tick list and hands
    // over to the corridor.
    lv60CellWatch();
    EXPECT_EQ(lvTickHas(lv60CellWatch), 0);
    EXPECT_EQ(lvTickHas(lv60Corridor), 1);
    EXPECT_EQ(aiGlobalFlagTest(0), 0u);
    leavePad();
}

TEST_F(Lv60, TheIntroCutsceneWaitsForAFreeLevelActionToo) {
    for (i32 i = 0; i < LV_ACTION_POOL && lvActionStartSimple(7, LV_ACTION_NEVER, 0, nullptr); ++i) {
    }
    ASSERT_LT(lvActionAllocSlot(), 0);
    // The argument tells a fresh start (0) from a restored checkpoint (1). On a fresh start with
    // the pool full the first objective is shown all the same, and the cutscene is left to a retry
    // on the tick list.
    lv60FirstTick(0);
    EXPECT_EQ(lvTickHas(lv60IntroRetry), 1);
    EXPECT_EQ(objGetState(0), 1u);
    lv60IntroRetry();
    EXPECT_EQ(lvTickHas(lv60IntroRetry), 1) << "still full";
    lvActionEnd(&g_lvActions[0], LV_ACTION_END_STOPPED);
    g_lvActions[0] = {};
    lv60IntroRetry();
    EXPECT_EQ(lvTickHas(lv60IntroRetry), 0);
    // Slot 0 is the one just freed, so the intro's script 45 has to appear there.
    EXPECT_EQ(g_lvActions[0].script, 45u);
    // Restored from a checkpoint: the voice only.
    lvTickClear();
    lv60FirstTick(1);
    EXPECT_EQ(lvTickHas(lv60Weakness), 0);
    EXPECT_EQ(lv60PlayerVoice(), 2603);
}

TEST_F(Lv60, TheExitSwitchUsedWithoutAUserAndThePowerHook) {
    lvTickAdd(lv60Voice);
    // All zero: the switch has no user and names no door, and the hook must still move the level
    // on.
    SwitchRecord sw{};
    lv60SwitchExit(&sw, nullptr);
    // The exit replaces the voice stream with the watch on the cell and sets the phase line to 0,
    // so the stream has no phase left to run to.
    EXPECT_EQ(lvTickHas(lv60Voice), 0);
    EXPECT_EQ(lvTickHas(lv60CellWatch), 1);
    EXPECT_EQ(s_->phaseLine, 0);
    EXPECT_EQ(lines(p_), (std::vector<u32>{2487}));
    EXPECT_EQ(objGetState(0), 2u);
    EXPECT_EQ(aiGlobalFlagTest(11), 1u) << "a switch that names no door stays off";
    // The power hook: the refused press once and only while quiet, running out each time.
    quiet();
    // The argument 1 is a press that is refused, and the second one adds no line. 0 is the power
    // running out, where the second call has a line of its own, 2577 after 2575.
    lv60PowerOut(1);
    lv60PowerOut(1);
    EXPECT_EQ(lines(p_), (std::vector<u32>{2576}));
    EXPECT_EQ(aiGlobalFlagTest(12), 1u);
    quiet();
    lv60PowerOut(0);
    lv60PowerOut(0);
    EXPECT_EQ(lines(p_), (std::vector<u32>{2575, 2577}));
}

}  // namespace
