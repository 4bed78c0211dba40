// Switches on a model fixture: the modes, partners sharing an id, key items, levers, pressure
// plates, player-only shots, the door action and the keypad's digits.
#include "props/proplevel_fixture.h"

#include "character/damage.h"
#include "core/time.h"
#include "lv/lvdesc.h"
#include "props/door.h"
#include "props/propuse.h"
#include "props/switch.h"

#include <cstring>
#include <vector>

namespace {

// The numbers under which the rows look up their object definitions. SetUp gives both definitions
// their type before a test creates anything from them.
constexpr i32 DEF_SWITCH = 20;
constexpr i32 DEF_DOOR = 30;

// One placement row as 24 raw words in which integers and floats share the same slots. The
// constructor fills the id, definition, mode and flags; words 14 and 17 start at -1 rather than 0,
// and for word 17, the key item, -1 means that anyone may use the switch.
struct SwitchRow {
    u32 w[24] = {};
    SwitchRow(i32 id, i32 mode, u32 flags) {
        w[0] = static_cast<u32>(id);
        w[2] = DEF_SWITCH;
        w[7] = static_cast<u32>(mode);
        w[8] = flags;
        w[14] = static_cast<u32>(-1);
        w[17] = static_cast<u32>(-1);
    }
    // Copies the bits of the float into the word. A plain assignment would convert the value
    // instead, so a delay of 0.5 would be stored as 0. The row is returned so that calls can be
    // chained.
    SwitchRow& f(i32 i, f32 v) {
        std::memcpy(&w[i], &v, 4);
        return *this;
    }
    SwitchRow& i(i32 i, u32 v) {
        w[i] = v;
        return *this;
    }
};

// The sound numbers recorded in the running test. The recorder lambda captures nothing, so the
// list has to be reachable through a function. It outlives a single test, which is why SetUp
// empties it.
std::vector<i32>& sounds() {
    static std::vector<i32> s;
    return s;
}

class Switches : public PropLevelFixture {
protected:
    void SetUp() override {
        PropLevelFixture::SetUp();
        switchMake();
        switchReset();
        doorMake();
        doorPoolAlloc();
        propGetDef(DEF_SWITCH)->type = PROP_TYPE_SWITCH;
        propGetDef(DEF_DOOR)->type = 4;
        // Each update now counts as one tick of 1/60 s. The frame counts in the tests rest on
        // this: 30 frames are half a second.
        gameTicks = 1;
        gameTicksF = 1.0f;
        sounds().clear();
        switchSetSoundRecorder([](i32 s) { sounds().push_back(s); });
    }
    void TearDown() override {
        switchSetSoundRecorder(nullptr);
        PropLevelFixture::TearDown();
    }
    // Builds a switch from a row as the level loader's block would present it. Callers mostly pass
    // temporaries, so the row is copied into memory that outlasts the call.
    static PropRecord* make(const SwitchRow& row, bool startsOn = false) {
        // Rows live in level memory, as the level data does.
        u32* copy = static_cast<u32*>(memAlloc(sizeof row.w, MEM_LEVEL));
        std::memcpy(copy, row.w, sizeof row.w);
        // The second word is the state the switch starts in: 1 puts it on from the beginning.
        const u32 override[2] = {0, startsOn ? 1u : 0u};
        const void* block[2] = {copy, override};
        PropRecord* p = switchCreate(block);
        EXPECT_NE(p, nullptr);
        return p;
    }
    static PropRecord* chr(f32 x, f32 y, f32 z) {
        const f32 at[3] = {x, y, z};
        return propCreateOfType(8, 40, at, nullptr, nullptr, 0, 0);
    }
    // Advances this one switch only, by gameTicks on each call. No other object moves and no late
    // tick runs.
    static void frames(PropRecord* p, i32 n) {
        for (i32 k = 0; k < n; ++k) switchUpdate(p, 0);
    }
};

TEST_F(Switches, ModesAsATable) {
    // 0 toggles on every use; 1 works once, then is disabled; 2 goes off after its delay;
    // 3 springs back 0.15 s after use.
    PropRecord* toggle = make(SwitchRow(1, 0, 0));
    EXPECT_EQ(switchOf(toggle)->prop.get(), toggle);
    EXPECT_EQ(toggle->type, PROP_TYPE_SWITCH);
    for (i32 k = 1; k <= 3; ++k) {
        EXPECT_EQ(switchActivate(toggle, nullptr), 0u);
        // Uses 1, 2 and 3 leave the switch at 1, 0 and 1.
        EXPECT_EQ(switchOf(toggle)->on, k % 2) << k;
    }
    PropRecord* once = make(SwitchRow(2, 1, 0));
    switchActivate(once, nullptr);
    EXPECT_EQ(switchOf(once)->on, 1);
    EXPECT_TRUE(switchOf(once)->flags & SWITCH_DISABLED);
    EXPECT_FALSE(switchCanUse(switchOf(once), nullptr));
    // The switch is disabled by now, so this use must change nothing; a toggle would have gone
    // back to 0.
    switchActivate(once, nullptr);
    EXPECT_EQ(switchOf(once)->on, 1);
    // Word 12 is the delay, here in seconds: 0.5 s is 30 ticks, so the switch is still on after 29
    // frames and goes off on the 30th.
    PropRecord* timed = make(SwitchRow(3, 2, 0).f(12, 0.5f));
    switchActivate(timed, nullptr);
    frames(timed, 29);
    EXPECT_EQ(switchOf(timed)->on, 1);
    frames(timed, 1);
    EXPECT_EQ(switchOf(timed)->on, 0);
    EXPECT_TRUE(switchOf(timed)->flags & SWITCH_SELF_OFF);
    PropRecord* momentary = make(SwitchRow(4, 3, 0));
    switchActivate(momentary, nullptr);
    switchActivate(momentary, nullptr);  // ignored while on
    EXPECT_EQ(switchOf(momentary)->on, 1);
    frames(momentary, 8);
    EXPECT_EQ(switchOf(momentary)->on, 1);
    frames(momentary, 1);  // 9 ticks = 0.15 s
    EXPECT_EQ(switchOf(momentary)->on, 0);
    // A switch that refuses every use answers 1 and changes nothing.
    PropRecord* refusing = make(SwitchRow(5, 0, SWITCH_REFUSES));
    EXPECT_EQ(switchActivate(refusing, nullptr), 1u);
    EXPECT_EQ(switchOf(refusing)->on, 0);
}

TEST_F(Switches, PartnersSharingAnIdFlipOnce) {
    PropRecord* a = make(SwitchRow(9, 0, 0));
    PropRecord* b = make(SwitchRow(9, 0, 0));
    PropRecord* c = make(SwitchRow(9, 0, 0));
    PropRecord* other = make(SwitchRow(10, 0, 0));
    // Using one partner must bring all three to the same state, each flipped a single time. The
    // later use of b shows that any partner can drive the group, while the switch with id 10 stays
    // out of it.
    switchActivate(a, nullptr);
    EXPECT_EQ(switchOf(a)->on, 1);
    EXPECT_EQ(switchOf(b)->on, 1);
    EXPECT_EQ(switchOf(c)->on, 1);
    EXPECT_EQ(switchOf(other)->on, 0);
    switchActivate(b, nullptr);
    EXPECT_EQ(switchOf(a)->on, 0);
    EXPECT_EQ(switchOf(c)->on, 0);
    EXPECT_EQ(switchGetById(10), switchOf(other));
    EXPECT_EQ(switchCount(), 4);
    switchSetFlagsById(9, SWITCH_DISABLED);
    EXPECT_TRUE(switchOf(c)->flags & SWITCH_DISABLED);
    switchClearFlagsById(9, SWITCH_DISABLED);
    EXPECT_FALSE(switchOf(b)->flags & SWITCH_DISABLED);
}

TEST_F(Switches, KeyItems) {
    PropRecord* anyone = make(SwitchRow(1, 0, 0));
    // In word 17 the value 1000 shuts everyone out, and another number such as 55 is the item a
    // character must carry. The character here carries nothing.
    PropRecord* nobody = make(SwitchRow(2, 0, 0).i(17, 1000));
    PropRecord* keyed = make(SwitchRow(3, 0, 0).i(17, 55));
    PropRecord* c = chr(0, 0, 0);
    EXPECT_TRUE(switchCanUse(switchOf(anyone), c));
    EXPECT_FALSE(switchCanUse(switchOf(nobody), c));
    EXPECT_FALSE(switchCanUse(switchOf(keyed), c));
    // The debug setting overrides a missing item but not the 1000 that bars everybody. It is a
    // global, so it is set back below before anything else is checked.
    g_doorDebugOpenAll = true;
    EXPECT_TRUE(switchCanUse(switchOf(keyed), c));
    EXPECT_FALSE(switchCanUse(switchOf(nobody), c));
    g_doorDebugOpenAll = false;
    // The key comes first and the id second: switch 3 now asks for -1, which is no key at all.
    switchSetKeyById(-1, 3);
    EXPECT_TRUE(switchCanUse(switchOf(keyed), c));
}

TEST_F(Switches, LeversSwingThirtyDegreesEachWay) {
    PropRecord* p = make(SwitchRow(1, 0, SWITCH_LEVER));
    EXPECT_EQ(p->rotationMode, 2);
    EXPECT_FLOAT_EQ(p->pitch, 30.0f);
    switchActivate(p, nullptr);
    EXPECT_EQ(switchOf(p)->on, 1);
    // The state changes at the moment of use, while the swing itself is still running in phase 2.
    EXPECT_EQ(switchOf(p)->phase, 2);
    // The lever turns one degree a tick, from 30 when off to -30 when on. After 30 frames it is
    // level; the next 40 are more than the 30 it still needs, so they also show that it stops at
    // its end.
    frames(p, 30);
    EXPECT_FLOAT_EQ(p->pitch, 0.0f);
    frames(p, 40);
    EXPECT_FLOAT_EQ(p->pitch, -30.0f);
    EXPECT_EQ(switchOf(p)->phase, 0);
    switchActivate(p, nullptr);
    EXPECT_EQ(switchOf(p)->on, 0);
    frames(p, 70);
    EXPECT_FLOAT_EQ(p->pitch, 30.0f);
    // A lever placed on starts down.
    PropRecord* q = make(SwitchRow(2, 0, SWITCH_LEVER), true);
    EXPECT_EQ(switchOf(q)->on, 1);
    EXPECT_FLOAT_EQ(q->pitch, -30.0f);
}

// A plate presses after delay x 0.1 s, holds while someone stands on it, releases when left;
// a plate without a delay moves at once.
TEST_F(Switches, PressurePlates) {
    for (f32 delay : {1.0f, 0.0f}) {
        switchReset();
        PropRecord* p = make(SwitchRow(1, 0, SWITCH_PLATE).f(12, delay));
        SwitchRecord* s = switchOf(p);
        p->halfExtents[0] = p->halfExtents[2] = 0.5f;
        p->halfExtents[1] = 0.05f;
        // The plate sinks by 0.8 of its half height, 0.8 x 0.05 = 0.04, which is the -0.04
        // expected once it is pressed.
        s->travel = -0.8f * 0.05f;
        frames(p, 3);
        EXPECT_EQ(s->phase, 0);
        PropRecord* c = chr(0.2f, 0.0f, 0.1f);
        // The fixture has no player list: stand the character in through the list's players.
        ASSERT_NE(c, nullptr);
        s->user = c;
        // Phase 0 is at rest, 1 waits out the delay with someone on the plate, 2 is held down and
        // 3 waits to release. The test enters phase 1 by hand with the full delay still to run.
        s->phase = 1;
        s->phaseLength = s->phaseTime = s->delay * 0.1f;
        // The half rounds to the nearest tick: a delay of 1 gives 0.1 x 60 + 0.5 = 6.5, cut to 6.
        // The plate is then still off after 5 frames and pressed by the 6th. A delay of 0 gives 0
        // ticks, and the first frame presses it.
        const i32 pressTicks = static_cast<i32>(delay * 0.1f * 60.0f + 0.5f);
        frames(p, pressTicks > 0 ? pressTicks - 1 : 0);
        if (pressTicks > 1) {
            EXPECT_EQ(s->on, 0) << delay;
        }
        frames(p, 1);
        EXPECT_EQ(s->phase, 2) << delay;
        EXPECT_EQ(s->on, 1) << delay;
        EXPECT_NEAR(p->position[1], -0.04f, 1e-5f) << delay;
        // The character is freed while the plate still has it as its user, so the plate must
        // notice by itself that nobody is left.
        propFree(c);
        frames(p, 1);  // nobody on it: releasing
        EXPECT_EQ(s->phase, 3) << delay;
        frames(p, pressTicks + 1);
        EXPECT_EQ(s->phase, 0) << delay;
        EXPECT_EQ(s->on, 0) << delay;
        EXPECT_NEAR(p->position[1], 0.0f, 1e-5f) << delay;
    }
}

TEST_F(Switches, PlayerOnlyShotsIgnoreGuards) {
    PropRecord* p = make(SwitchRow(1, 0, SWITCH_SHOOTABLE | SWITCH_PLAYER_SHOTS));
    PropRecord* guard = chr(0, 0, 3);
    DamageRecord r;
    damageInit(&r);
    r.victim = p;
    r.attacker = guard;
    switchOnShot(&r);
    EXPECT_EQ(switchOf(p)->on, 0);
    // The same guard and the same damage record, but without the player-only flag: now the shot
    // counts.
    PropRecord* q = make(SwitchRow(2, 0, SWITCH_SHOOTABLE));
    r.victim = q;
    switchOnShot(&r);
    EXPECT_EQ(switchOf(q)->on, 1);
    // A breakable switch that breaks turns off once and takes no more hits.
    PropRecord* b = make(SwitchRow(3, 0, SWITCH_BREAKABLE), true);
    EXPECT_FLOAT_EQ(b->health, 1.0f);
    r.victim = b;
    // Health goes from 1.0 to 0.4 on the first hit, which leaves the switch on. The second would
    // take it to -0.2; it is held at 0 and the switch goes off.
    r.amount = 0.6f;
    switchOnBreak(&r);
    EXPECT_EQ(switchOf(b)->on, 1);
    switchOnBreak(&r);
    EXPECT_EQ(switchOf(b)->on, 0);
    EXPECT_FLOAT_EQ(b->health, 0.0f);
}

TEST_F(Switches, TheDoorActionOpensAndClosesItsDoor) {
    u32 row[31] = {};
    row[0] = 0x444F4F52;
    row[3] = 8;
    row[5] = static_cast<u32>(-5);
    row[7] = static_cast<u32>(-1);
    const f32 one = 1.0f, speed = 0.05f, none = -1.0f;
    std::memcpy(&row[6], &one, 4);
    std::memcpy(&row[10], &speed, 4);
    std::memcpy(&row[25], &none, 4);
    std::memcpy(&row[26], &none, 4);
    const DoorCreateArg arg = {row, 0};
    PropRecord* door = propCreateOfType(4, DEF_DOOR, nullptr, nullptr, &arg, 0, 0);
    ASSERT_NE(doorOf(door), nullptr);
    // The row names the action by its entry in the behaviour table, resolved at load.
    PropRecord* p = make(SwitchRow(1, 0, SWITCH_LEVER).i(9, 0).i(11, 0x444F4F52).i(21, 1));
    switchOf(p)->action = switchActDoor;
    switchActivate(p, nullptr);
    EXPECT_EQ(doorOf(door)->state, DOOR_OPENING);
    // No frame has run since the first use, so the door is still opening; a second use reverses it
    // without waiting for it to open fully.
    switchActivate(p, nullptr);
    EXPECT_EQ(doorOf(door)->state, DOOR_CLOSING);
    // Not linked to a door: nothing.
    PropRecord* loose = make(SwitchRow(2, 0, 0).i(11, 0x444F4F52));
    switchOf(loose)->action = switchActDoor;
    switchActivate(loose, nullptr);
    // This row has the same word 11 as the linked one but leaves word 21 at 0. The action then
    // does nothing, and the switch does not even change its own state.
    EXPECT_EQ(switchOf(loose)->on, 0);
    EXPECT_TRUE(lvTableIsFunction(LVTAB_SWITCH_BEHAVIOUR, static_cast<u32>(reinterpret_cast<uptr>(&switchActDoor))));
}

TEST_F(Switches, TheKeypadPlaysItsCodeThousandsFirst) {
    PropRecord* p = make(SwitchRow(1, 0, 0).i(11, 4071));
    switchOf(p)->action = switchActKeypad;
    PropRecord* user = chr(0, 0, 1);
    switchActivate(p, user);
    // The value 1000 bars everyone, so nobody can use the keypad again while its code plays. The
    // reset at the end puts back -1.
    EXPECT_EQ(switchOf(p)->keyItem, 1000);
    auto tick = propGetCallback(p, PROP_CALLBACK_LATE_TICK);
    ASSERT_NE(tick, nullptr);
    // Its late tick runs only for an active object: the keypad keeps itself active while it
    // plays (the frame pass clears the mark each frame).
    constexpr u32 PROP_FLAG_ACTIVE = 0x4000000;
    EXPECT_NE(p->flags & PROP_FLAG_ACTIVE, 0u);
    // The callback removes itself after the last digit, which ends the loop. The limit of 60 makes
    // a keypad that never finishes fail the test instead of hanging it.
    for (i32 k = 0; k < 60 && propGetCallback(p, PROP_CALLBACK_LATE_TICK); ++k) {
        p->flags &= ~PROP_FLAG_ACTIVE;
        tick(p, 0);
        if (propGetCallback(p, PROP_CALLBACK_LATE_TICK)) EXPECT_NE(p->flags & PROP_FLAG_ACTIVE, 0u) << k;
    }
    // Each digit plays sound 365 plus its value. 4071 gives 369, 365, 372 and 366, so a zero
    // inside the code is heard too.
    EXPECT_EQ(sounds(), (std::vector<i32>{365 + 4, 365 + 0, 365 + 7, 365 + 1}));
    switchKeypadReset(p);
    EXPECT_EQ(switchOf(p)->keyItem, -1);
}

TEST_F(Switches, TheThirtyFirstIsRefused) {
    for (i32 k = 0; k < SWITCH_MAX; ++k) ASSERT_NE(make(SwitchRow(k, 0, 0)), nullptr);
    // Built by hand because make reports a failure when it gets null, and null is the right answer
    // here.
    static const SwitchRow row(99, 0, 0);
    const void* block[2] = {row.w, nullptr};
    EXPECT_EQ(switchCreate(block), nullptr);
    EXPECT_EQ(switchCount(), SWITCH_MAX);
}

}  // namespace

namespace {

// An empty use callback for the doors, so that the state a test has set cannot be changed through
// it.
void useNothing(PropRecord*, i32) {}

// The third-person use choice on real doors and switches, the user at the origin facing +z:
// which door records offer themselves, and a door that a switch operates yields the switch.
TEST_F(Switches, TheUseChoiceAmongRealDoors) {
    // One door and whether it should be offered. The switch id is 0 in each of these cases, so no
    // switch operates the door and the choice rests on its kind, state and flags.
    struct Case {
        const char* what;
        i32 kind, state;
        u32 flags;
        i32 switchId;
        bool offered;
    };
    const Case cases[] = {
        {"a handle door, closed", 20, DOOR_CLOSED, 0, 0, true},
        {"a handle door, open", 20, DOOR_OPEN, 0, 0, true},
        {"a handle door on the move", 20, DOOR_OPENING, 0, 0, false},
        {"a vent, closed", DOOR_KIND_VENT, DOOR_CLOSED, 0, 0, true},
        {"a vent, open", DOOR_KIND_VENT, DOOR_OPEN, 0, 0, false},
        {"a sliding door of its own", 8, DOOR_CLOSED, 0, 0, false},
        {"a handle door no hand opens", 20, DOOR_CLOSED, DOOR_NOMANUALACTIVATE, 0, false},
        {"a disabled handle door", 20, DOOR_CLOSED, DOOR_DISABLED, 0, false},
    };
    for (const Case& c : cases) {
        // Clears the objects of the previous case, leaving one user and one door, so an earlier
        // door cannot be the one found.
        propReset();
        doorPoolAlloc();
        PropRecord* user = chr(0, 0, 0);
        u32 row[31] = {};
        row[3] = static_cast<u32>(c.kind);
        row[5] = static_cast<u32>(-5);
        row[7] = static_cast<u32>(-1);
        row[8] = c.flags;
        row[23] = static_cast<u32>(c.switchId);
        const DoorCreateArg arg = {row, 0};
        const f32 at[3] = {0, 0, 1};
        PropRecord* door = propCreateOfType(4, DEF_DOOR, at, nullptr, &arg, 0, 0);
        ASSERT_NE(doorOf(door), nullptr) << c.what;
        propSetCallback(door, PROP_CALLBACK_USE, useNothing);
        // Written into the record after creation, since the row has no part in it here.
        doorOf(door)->state = c.state;
        EXPECT_EQ(propFindUsable(user), c.offered ? door : nullptr) << c.what;
    }
    // Operated by the switch with its id: chosen whatever its kind and state, and the switch
    // is what the user works.
    propReset();
    doorPoolAlloc();
    switchReset();
    PropRecord* user = chr(0, 0, 0);
    PropRecord* lever = make(SwitchRow(7, 0, SWITCH_LEVER));
    lever->position[0] = 30.0f;  // far away: only the door is in reach
    u32 row[31] = {};
    row[3] = 8;
    row[5] = static_cast<u32>(-5);
    row[7] = static_cast<u32>(-1);
    // The flag and the id in word 23 together tie the door to the lever, which was made with id 7.
    row[8] = DOOR_Q7_KNOWBUTTON;
    row[23] = 7;
    const DoorCreateArg arg = {row, 0};
    const f32 at[3] = {0, 0, 1};
    PropRecord* door = propCreateOfType(4, DEF_DOOR, at, nullptr, &arg, 0, 0);
    propSetCallback(door, PROP_CALLBACK_USE, useNothing);
    // Kind 8 and a moving door were each turned down in the table above, so only the link to the
    // switch can make this door count.
    doorOf(door)->state = DOOR_OPENING;
    EXPECT_EQ(propFindUsable(user), lever);
}

}  // namespace
