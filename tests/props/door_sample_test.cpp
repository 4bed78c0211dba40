// Doors and cupboards on the sample level, run headless from the level start: the yard door
// opens for player 0's character walking up to it, the portal and the pad link follow, it
// closes by itself after its four seconds; locked messages, push doors, the hinged-panel
// collision and the wardrobe with the players' characters.
#include "boss/flow_fixture.h"
#include "e2e/sample_run.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/time.h"
#include "host/null/null_output.h"
#include "hud/hud.h"
#include "levels/lvhooks.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "game/save.h"
#include "game/saverecords.h"
#include "props/doorroute.h"
#include "props/prop.h"
#include "props/swing.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 YARD_DOOR = 'Y' | 'D' << 8 | 'R' << 16 | '1' << 24;
constexpr i32 YARD_PORTAL = 3;
constexpr u32 PAD_DOOR_OPEN = 0x800000;
constexpr i32 DEF_DOOR = 30;
constexpr u32 VENT = 'V' | 'N' << 8 | 'T' << 16 | '1' << 24;
constexpr i32 ANIM_PUSH_DOOR_RIGHT = 500, ANIM_GET_IN_CABINET = 523, ANIM_GET_OUT_CABINET = 525, ANIM_OPEN_VENT = 638;

// Recorded draws whose model-view matrix puts its origin within `reach` of a world point.
size_t drawsAt(const Matrix4& view, f32 x, f32 y, f32 z, f32 reach) {
    const f32* v = view.m;
    size_t n = 0;
    for (const NullDraw& d : nullDraws()) {
        const f32* mv = d.floats("modelview");
        if (!mv) continue;
        f32 w[3];
        for (i32 r = 0; r < 3; ++r) {
            w[r] = 0.0f;
            for (i32 c = 0; c < 3; ++c) w[r] += (mv[12 + c] - v[12 + c]) * v[r * 4 + c];
        }
        if (std::fabs(w[0] - x) < reach && std::fabs(w[1] - y) < reach && std::fabs(w[2] - z) < reach) ++n;
    }
    return n;
}

class DoorSample : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
    }
    void start(i32 players) {
        GameSetup s = setupFor(10);
        s.playerCount = s.playerCount2 = players;
        startLevel(s);
        runFrames(2);
    }
    // Puts a player's character (and its record) at a point; given a facing, turns it there too
    // (the drawn, steering and record yaws alike, so the locomotion keeps it).
    static void place(i32 player, f32 x, f32 y, f32 z, f32 facing = -1.0f) {
        PlayerRecord* r = playerGet(player);
        ASSERT_NE(r, nullptr);
        PropRecord* c = r->chrProp.get();
        ASSERT_NE(c, nullptr);
        r->pos = {x, y, z};
        c->position[0] = x, c->position[1] = y, c->position[2] = z;
        if (facing >= 0.0f) c->yaw = c->yaw2 = r->facing = r->turnAngle = facing;
    }
    static void frames(i32 n, i32 player = -1, f32 x = 0, f32 y = 0, f32 z = 0, f32 facing = -1.0f) {
        for (i32 k = 0; k < n; ++k) {
            if (player >= 0) place(player, x, y, z, facing);
            flowInputApply({});
            timeTickApply(1.0 / 60.0, false, false);
            bossFrame();
        }
    }
    // A door row for doors the tests add to the level.
    static std::vector<u32> row(i32 kind, u32 flags) {
        std::vector<u32> w(31, 0);
        w[3] = static_cast<u32>(kind);
        w[5] = static_cast<u32>(-5);
        w[7] = static_cast<u32>(-1);
        w[8] = flags;
        const f32 extent = kind == DOOR_KIND_PUSH ? 90.0f : 1.0f, speed = 0.05f, none = -1.0f;
        std::memcpy(&w[6], &extent, 4);
        std::memcpy(&w[10], &speed, 4);
        std::memcpy(&w[25], &none, 4);
        std::memcpy(&w[26], &none, 4);
        return w;
    }
    static PropRecord* addDoor(const std::vector<u32>& w, f32 x, f32 y, f32 z, f32 yaw = 0.0f) {
        const DoorCreateArg arg = {w.data(), 0};
        const f32 at[3] = {x, y, z}, rot[3] = {0, yaw, 0};
        return propCreateOfType(4, DEF_DOOR, at, rot, &arg, 0, 0);
    }
    static i32 notices() {
        i32 n = 0;
        for (const HudNotice& h : g_hudPlayers[0].notices) n += (h.flags != 0 && h.kind == 2) ? 1 : 0;
        return n;
    }
};

TEST_F(DoorSample, TheWalkerOpensTheYardDoorAndItClosesBehind) {
    start(1);
    PropRecord* p = doorGetPropById(YARD_DOOR);
    ASSERT_NE(p, nullptr);
    DoorRecord* d = doorOf(p);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DOOR_KIND_DOUBLE_SLIDE);
    ASSERT_GE(d->link, 0);
    const PadLink& link = g_pads.links[d->link];
    PadRecord* a = padGetByNumber(link.padA);
    PadRecord* b = padGetByNumber(link.padB);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->flags & 0x1000000u);
    EXPECT_EQ(doorFindByPad(d->link), d);
    ASSERT_NE(bgPortalGet(YARD_PORTAL), nullptr);
    frames(2, 0, 24.0f, 1.0f, 5.0f);
    EXPECT_EQ(d->state, DOOR_CLOSED);
    EXPECT_EQ(bgPortalGet(YARD_PORTAL)->closedMask, 0xFFFFu);
    EXPECT_FALSE(a->flags & PAD_DOOR_OPEN);
    EXPECT_TRUE(link.word & PAD_LINK_DOOR);
    PlayerRecord* r = playerGet(0);
    ASSERT_TRUE(r->view && r->view->view);
    nullOutputClearCalls();
    frames(1, 0, 24.0f, 1.0f, 5.0f);
    const Matrix4 view = *r->view->view;
    const size_t closedAtMiddle = drawsAt(view, 30.0f, 1.0f, 5.0f, 0.2f);
    EXPECT_GE(closedAtMiddle, 3u);  // the lintel and both panels
    EXPECT_EQ(drawsAt(view, 30.0f, 1.0f, 6.0f, 0.2f), 0u);

    // Walking up to the door: it opens all the way within its 40 ticks.
    i32 n = 0;
    for (f32 x = 24.0f; n < 200 && d->fraction < 1.0f; ++n) {
        x = x < 29.0f ? x + 0.1f : 29.0f;
        frames(1, 0, x, 1.0f, 5.0f);
    }
    ASSERT_FLOAT_EQ(d->fraction, 1.0f) << n;
    EXPECT_EQ(d->state, DOOR_OPEN);
    EXPECT_EQ(bgPortalGet(YARD_PORTAL)->closedMask, 0u);
    EXPECT_TRUE(a->flags & PAD_DOOR_OPEN);
    EXPECT_TRUE(b->flags & PAD_DOOR_OPEN);
    EXPECT_FALSE(link.word & PAD_LINK_DOOR);
    // Parts A and B slid one unit each way along the door's line (z, the door turned by 90).
    // The yard's camera looks back into the yard from the door: the player's own eye sees the
    // panels.
    camSetMode(r->view, 0);
    frames(1, 0, 29.0f, 1.0f, 5.0f);
    nullOutputClearCalls();
    frames(1, 0, 29.0f, 1.0f, 5.0f);
    const Matrix4 view2 = *r->view->view;
    EXPECT_GE(drawsAt(view2, 30.0f, 1.0f, 6.0f, 0.2f), 1u);
    EXPECT_GE(drawsAt(view2, 30.0f, 1.0f, 4.0f, 0.2f), 1u);
    EXPECT_LT(drawsAt(view2, 30.0f, 1.0f, 5.0f, 0.2f), closedAtMiddle);

    // Walked away, it stays open for four seconds, then closes.
    frames(1, 0, 24.0f, 1.0f, 5.0f);
    frames(230, 0, 24.0f, 1.0f, 5.0f);
    EXPECT_EQ(d->state, DOOR_OPEN);
    n = 0;
    while (n < 120 && d->state != DOOR_CLOSED) {
        frames(1, 0, 24.0f, 1.0f, 5.0f);
        ++n;
    }
    EXPECT_EQ(d->state, DOOR_CLOSED);
    EXPECT_GT(n, 30);  // 40 ticks of closing after the wait
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
    EXPECT_EQ(bgPortalGet(YARD_PORTAL)->closedMask, 0xFFFFu);
    EXPECT_FALSE(a->flags & PAD_DOOR_OPEN);
    EXPECT_TRUE(link.word & PAD_LINK_DOOR);
}

// The locked message shows once for attempts within four ticks, on any door.
TEST_F(DoorSample, OneLockedMessageWithinFourTicksAcrossTwoDoors) {
    start(1);
    PropRecord* c = playerGet(0)->chrProp.get();
    ASSERT_NE(c, nullptr);
    PropRecord* first = addDoor(row(0, DOOR_LOCKED), 15.0f, 1.0f, 3.0f);
    PropRecord* second = addDoor(row(0, DOOR_LOCKED), 15.0f, 1.0f, 7.0f);
    ASSERT_TRUE(first && second);
    hudResetNotices(0);
    EXPECT_EQ(doorActivate(first, c), 0);
    EXPECT_EQ(notices(), 1);
    frames(2);
    EXPECT_EQ(doorActivate(second, c), 0);
    EXPECT_EQ(notices(), 1);
    frames(4);
    EXPECT_EQ(doorActivate(first, c), 0);  // four ticks after the last attempt: still quiet
    EXPECT_EQ(notices(), 1);
    frames(5);
    EXPECT_EQ(doorActivate(second, c), 0);
    EXPECT_EQ(notices(), 2);
    // Without a hud message the attempt still counts.
    doorSetFlags(first, DOOR_NOHUDMESSAGES);
    frames(5);
    doorActivate(first, c);
    EXPECT_EQ(notices(), 2);
}

// The level may change or silence a locked door's default notice; a door's own text holds.
TEST_F(DoorSample, TheLevelsHookChangesTheDefaultLockedNoticeOnly) {
    start(1);
    PropRecord* c = playerGet(0)->chrProp.get();
    ASSERT_NE(c, nullptr);
    static i32 asked;
    asked = 0;
    LevelHooks hooks{};
    hooks.level = 10;
    hooks.doorLockedNotice = [](PropRecord*, i32, u32* notice) {
        ++asked;
        EXPECT_EQ(*notice, DOOR_NOTICE_LOCKED);
        *notice = 0;
    };
    levelHooksOverride(&hooks);
    PropRecord* plain = addDoor(row(0, DOOR_LOCKED), 15.0f, 1.0f, 3.0f);
    PropRecord* own = addDoor(row(0, DOOR_LOCKED), 15.0f, 1.0f, 7.0f);
    ASSERT_TRUE(plain && own);
    doorSetLockedText(own, static_cast<i32>(DOOR_NOTICE_REASON_2));
    hudResetNotices(0);
    EXPECT_EQ(doorActivate(plain, c), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(notices(), 0) << "the level silenced it";
    frames(5);
    EXPECT_EQ(doorActivate(own, c), 0);
    EXPECT_EQ(asked, 1) << "a door with its own text does not ask";
    EXPECT_EQ(notices(), 1);
    levelHooksOverride(nullptr);
}

// A push door shoved by one character swings and springs back; two on its two sides hold it.
TEST_F(DoorSample, PushDoors) {
    start(2);
    ASSERT_NE(playerGet(1)->chrProp.get(), nullptr);
    std::vector<u32> w = row(DOOR_KIND_PUSH, DOOR_PUSHOPEN);
    const f32 range = 1.0f;
    std::memcpy(&w[16], &range, 4);
    w[12] = 0;  // no sounds: the slam stays silent
    PropRecord* p = addDoor(w, 14.0f, 1.0f, 5.0f);
    DoorRecord* d = doorOf(p);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state, DOOR_OPEN);
    place(1, 12.0f, 1.0f, 9.0f);
    // One pusher behind the face (along -z), a little to the side.
    frames(3, 0, 14.3f, 1.0f, 4.6f);
    EXPECT_LT(d->fraction, -0.3f);
    EXPECT_GE(d->fraction, -1.0f);
    // Let go: the spring brings it back through 0.
    bool crossed = false;
    for (i32 k = 0; k < 300 && !crossed; ++k) {
        frames(1, 0, 11.0f, 1.0f, 1.0f);
        crossed = d->fraction > 0.0f;
    }
    EXPECT_TRUE(crossed);
    // Two pushers on the two sides of the hinge hold it still.
    d->fraction = 0.0f;
    d->speed = 0.0f;
    for (i32 k = 0; k < 10; ++k) {
        place(1, 13.7f, 1.0f, 4.6f);
        frames(1, 0, 14.3f, 1.0f, 4.6f);
    }
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
}

// A checkpoint's door record carries its flags with STARTOPEN added for an open door, so that the
// retry makes it open again, but never for a push door (kind 7), whose swing is its own.
TEST_F(DoorSample, ACheckpointStartsAnOpenDoorOpenButNeverAPushDoor) {
    start(1);
    std::vector<u32> pushRow = row(DOOR_KIND_PUSH, DOOR_PUSHOPEN), plainRow = row(0, 0), shutRow = row(0, 0);
    PropRecord* push = addDoor(pushRow, 14.0f, 1.0f, 5.0f);
    PropRecord* plain = addDoor(plainRow, 15.0f, 1.0f, 3.0f);
    PropRecord* shut = addDoor(shutRow, 15.0f, 1.0f, 7.0f);
    ASSERT_TRUE(push && plain && shut);
    doorOpen(plain, 0);
    frames(60);
    ASSERT_NE(doorOf(push)->state, DOOR_CLOSED) << "a push door stands open";
    ASSERT_NE(doorOf(plain)->state, DOOR_CLOSED);
    ASSERT_EQ(doorOf(shut)->state, DOOR_CLOSED);
    static u8 stream[4096];
    SaveContext ctx = {1, stream, 0, sizeof stream, 0};
    saveSyncPropsOfType(&ctx, 4);
    u32 count = 0;
    std::memcpy(&count, stream, 4);
    ASSERT_EQ(ctx.bytes, 4 + 12 * count) << "a door is three words: its object, its flags, its row";
    const auto flagsOf = [&](const PropRecord* door) -> i64 {
        for (u32 i = 0; i < count; ++i) {
            u32 w[3];
            std::memcpy(w, stream + 4 + 12 * i, sizeof w);
            if (w[0] == doorOf(door)->prop) return w[1];
        }
        return -1;
    };
    ASSERT_GE(flagsOf(plain), 0);
    ASSERT_GE(flagsOf(push), 0);
    ASSERT_GE(flagsOf(shut), 0);
    EXPECT_NE(flagsOf(plain) & DOOR_STARTOPEN, 0) << "open: it starts open";
    EXPECT_EQ(flagsOf(shut) & DOOR_STARTOPEN, 0);
    EXPECT_EQ(flagsOf(push) & DOOR_STARTOPEN, 0) << "a push door never";
}

// The hinged panel of a held door keeps out of a character: a correction is at most 0.04 rad
// a frame and the panel never turns faster than 0.05 per tick.
TEST_F(DoorSample, TheHingedPanelCollisionIsLimited) {
    start(1);
    PropRecord* c = playerGet(0)->chrProp.get();
    ASSERT_NE(c, nullptr);
    c->flags |= 0x40;
    PropRecord* p = addDoor(row(DOOR_KIND_HELD, 0), 15.0f, 1.0f, 5.0f);
    DoorRecord* d = doorOf(p);
    ASSERT_NE(d, nullptr);
    d->state = DOOR_OPEN;
    d->fraction = 0.0f;
    d->maxSpeed = 0.05f;
    bool corrected = false;
    for (i32 k = 0; k < 40; ++k) {
        const f32 before = d->fraction;
        // Someone stands right where the panel swings, 0.8 out from the hinge.
        frames(1, 0, 15.0f + 0.8f * std::cos(0.3f), 1.0f, 5.0f - 0.8f * std::sin(0.3f));
        EXPECT_LE(std::fabs(d->maxSpeed), 0.05f + 1e-6f) << k;
        EXPECT_LE(std::fabs(d->fraction - before), 0.05f + 0.04f + 1e-5f) << k;
        corrected = corrected || d->fraction < before;
    }
    EXPECT_TRUE(corrected);
}

// The wardrobe: a player using it keeps another player out; a user that goes leaves it to
// swing shut by itself.
TEST_F(DoorSample, TheWardrobeOpensForOneAndClosesByItsUpdate) {
    start(2);
    PropRecord* cab = propNextOfType(nullptr, PROP_TYPE_CUPBOARD);
    ASSERT_NE(cab, nullptr);
    CupboardRecord* r = cupboardOf(cab);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(propGetCallback(cab, PROP_CALLBACK_USE), cupboardOpen);
    PropRecord* c0 = playerGet(0)->chrProp.get();
    PropRecord* c1 = playerGet(1)->chrProp.get();
    ASSERT_TRUE(c0 && c1);
    EXPECT_TRUE(cupboardCanUse(cab));
    cupboardOpen(cab, static_cast<i32>(c0->handle));
    EXPECT_EQ(r->state, CUPBOARD_OPENING);
    EXPECT_EQ(r->user, c0->handle);
    cupboardOpen(cab, static_cast<i32>(c1->handle));
    EXPECT_EQ(r->user, c0->handle);  // refused: in use
    // Its user plays no cupboard animation: dropped, the cupboard released; the door, left
    // swinging shut by the hand, closes by its update and the wardrobe is idle again.
    r->angle = -1.0f;
    r->speed = 0.02f;
    i32 n = 0;
    while (n < 200 && propGetCallback(cab, PROP_CALLBACK_EARLY_UPDATE) != cupboardIdleTick) {
        frames(1);
        ++n;
        EXPECT_GE(r->angle, -1.5707964f);
    }
    EXPECT_EQ(propGetCallback(cab, PROP_CALLBACK_EARLY_UPDATE), cupboardIdleTick);
    EXPECT_EQ(r->state, CUPBOARD_IDLE);
    EXPECT_FLOAT_EQ(r->angle, 0.0f);
    EXPECT_TRUE(cupboardCanUse(cab));
}

// The lever beside the yard door: a pull opens the door and swings the lever up, another
// closes it and swings it back down.
TEST_F(DoorSample, TheLeverDrivesTheYardDoor) {
    start(1);
    SwitchRecord* s = switchGetById(7);
    ASSERT_NE(s, nullptr);
    PropRecord* lever = s->prop.get();
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->type, PROP_TYPE_SWITCH);
    EXPECT_EQ(s->action.get(), switchActDoor);  // resolved from the row's behaviour entry
    EXPECT_EQ(s->linkKind, 1);
    EXPECT_TRUE(s->flags & SWITCH_LEVER);
    DoorRecord* d = doorOf(doorGetPropById(YARD_DOOR));
    ASSERT_NE(d, nullptr);
    PropRecord* walker = playerGet(0)->chrProp.get();
    frames(2, 0, 29.0f, 1.0f, 2.3f);
    EXPECT_EQ(d->state, DOOR_CLOSED);
    EXPECT_FLOAT_EQ(lever->pitch, 30.0f);
    ASSERT_EQ(propCallSlot(lever, PROP_CALLBACK_USE, static_cast<i32>(walker->handle)), 1u);
    EXPECT_EQ(s->on, 1);
    frames(61, 0, 29.0f, 1.0f, 2.3f);
    EXPECT_EQ(d->state, DOOR_OPEN);
    EXPECT_FLOAT_EQ(lever->pitch, -30.0f);
    EXPECT_EQ(bgPortalGet(YARD_PORTAL)->closedMask, 0u);
    propCallSlot(lever, PROP_CALLBACK_USE, static_cast<i32>(walker->handle));
    EXPECT_EQ(s->on, 0);
    EXPECT_EQ(d->state, DOOR_CLOSING);
    frames(61, 0, 29.0f, 1.0f, 2.3f);
    EXPECT_EQ(d->state, DOOR_CLOSED);
    EXPECT_FLOAT_EQ(lever->pitch, 30.0f);
    EXPECT_EQ(bgPortalGet(YARD_PORTAL)->closedMask, 0xFFFFu);
}

// A lever that a body must work is offered to the player beside it, but not while the player
// is out of its body.
TEST_F(DoorSample, ALeverABodyMustWorkIsNotOfferedToAPlayerOutOfItsBody) {
    start(1);
    SwitchRecord* s = switchGetById(7);
    ASSERT_NE(s, nullptr);
    PlayerRecord* r = playerGet(0);
    PropRecord* walker = r->chrProp.get();
    place(0, 29.0f, 1.0f, 2.4f, 90.0f);
    ASSERT_EQ(propFindUsable(walker), s->prop.get()) << "the lever ahead, in reach";
    s->flags |= 1u << 22;
    EXPECT_EQ(propFindUsable(walker), s->prop.get()) << "in its body";
    r->flags2 |= PLAYER_FLAG2_SPIRIT;
    EXPECT_NE(propFindUsable(walker), s->prop.get()) << "out of its body";
    r->flags2 &= ~PLAYER_FLAG2_SPIRIT;
    s->flags &= ~(1u << 22);
}

// The hand animations: the one getting into the wardrobe, standing in its doorway facing out,
// draws its door open with the hand between the animation's markers; getting out closes it.
TEST_F(DoorSample, TheWardrobeDoorFollowsTheHandOfTheOneGettingIn) {
    start(1);
    PropRecord* cab = propNextOfType(nullptr, PROP_TYPE_CUPBOARD);
    CupboardRecord* r = cupboardOf(cab);
    ASSERT_NE(r, nullptr);
    PropRecord* c = playerGet(0)->chrProp.get();
    ASSERT_NE(c, nullptr);
    constexpr f32 X = 27.1f, Z = 9.42f;  // in the doorway, beside the hinge
    frames(1, 0, X, 1.0f, Z, 180.0f);
    ASSERT_FLOAT_EQ(c->yaw, 180.0f);
    // Using the wardrobe puts the player in its move mode, in which the locomotion plays nothing
    // over the cupboard animations (in the normal mode it stands once the getting in has ended).
    PlayerRecord* pr = playerGet(0);
    playerSetMovemode(pr, PLAYER_MOVE_CUPBOARD);
    pr->cupboardProp = cab;
    pr->cupboardKind = 1;
    pr->cupboardState = 1;
    pr->reachAnim = ANIM_GET_IN_CABINET;
    cupboardOpen(cab, static_cast<i32>(c->handle));
    ASSERT_EQ(animPlay(c, ANIM_GET_IN_CABINET, 0.0f, 1.0f), 1);
    ASSERT_EQ(animMarkerFrame(ANIM_GET_IN_CABINET, 32, 1), 12);
    ASSERT_EQ(animMarkerFrame(ANIM_GET_IN_CABINET, 64, 1), 48);
    f32 last = 0.0f;
    for (i32 k = 0; k < 70; ++k) {
        frames(1, 0, X, 1.0f, Z, 180.0f);
        // Inside, the player stands in the cupboard's idle: the door stays where the hand left it.
        if (!animIsCurrent(c, ANIM_GET_IN_CABINET)) {
            EXPECT_FLOAT_EQ(r->angle, last);
            continue;
        }
        const i32 f = animCurrentFrame(c);
        if (f <= 12) {
            EXPECT_FLOAT_EQ(r->angle, 0.0f) << f;
        }
        EXPECT_LE(r->angle, last + 1e-6f) << f;  // drawn one way only
        EXPECT_GE(r->angle, -1.5707964f) << f;
        if (f > 48) {
            EXPECT_FLOAT_EQ(r->angle, last) << "past the end marker the hand lets go";
        }
        last = r->angle;
        if (f == 30) {
            EXPECT_LT(r->angle, -0.4f);
        }
    }
    EXPECT_FLOAT_EQ(r->angle, -1.5707964f);
    EXPECT_TRUE(r->flags & CUPBOARD_SOUND_PLAYED);
    EXPECT_EQ(r->occupant.get(), c);
    EXPECT_EQ(r->user, c->handle);
    // Getting out swings it back; it shuts and the wardrobe is idle with its user still in front.
    pr->cupboardState = 3;  // the player's getting out, which waits for the animation
    ASSERT_EQ(animPlay(c, ANIM_GET_OUT_CABINET, 0.0f, 1.0f), 1);
    i32 n = 0;
    while (n < 120 && r->angle < 0.0f) {
        frames(1, 0, X, 1.0f, Z, 180.0f);
        ++n;
    }
    EXPECT_FLOAT_EQ(r->angle, 0.0f);
    EXPECT_GT(n, 12);
    EXPECT_EQ(r->state, CUPBOARD_IDLE);
    EXPECT_EQ(r->occupancy, 1);
}

// A held door pushed open by the hand: it follows the hand only between the animation's
// markers; past the end marker the hand lets go and the door swings back at 0.5 rad/s, shuts
// and locks.
TEST_F(DoorSample, AHeldDoorFollowsTheHandBetweenTheMarkers) {
    start(1);
    PropRecord* c = playerGet(0)->chrProp.get();
    ASSERT_NE(c, nullptr);
    PropRecord* p = addDoor(row(DOOR_KIND_HELD, DOOR_LOCKWHENSHUT), 15.0f, 1.0f, 5.0f);
    DoorRecord* d = doorOf(p);
    ASSERT_NE(d, nullptr);
    constexpr f32 X = 14.6f, Z = 5.1f;  // beside the hinge, facing the way it opens
    frames(1, 0, X, 1.0f, Z, 180.0f);
    ASSERT_EQ(doorActivate(p, c), 1);
    ASSERT_EQ(animPlay(c, ANIM_PUSH_DOOR_RIGHT, 0.0f, 1.0f), 1);
    f32 last = 0.0f;
    i32 f = 0;
    while (f < 48) {
        frames(1, 0, X, 1.0f, Z, 180.0f);
        f = animCurrentFrame(c);
        EXPECT_EQ((d->flags & DOOR_GRABBED) != 0, f >= 12 && f < 48) << f;
        if (f < 12) {
            EXPECT_FLOAT_EQ(d->fraction, 0.0f) << f;
        } else if (f < 48) {
            EXPECT_GE(d->fraction, last - 1e-6f) << f;
        }
        EXPECT_LE(d->fraction, 1.5707964f) << f;
        last = d->fraction;
    }
    EXPECT_GT(last, 1.2f);
    EXPECT_EQ(d->state, DOOR_OPENING);
    // Let go: back toward shut at 1/120 rad a tick, then shut and locked.
    const f32 before = d->fraction;
    frames(12, 0, X, 1.0f, Z, 180.0f);
    EXPECT_NEAR(before - d->fraction, 12.0f / 120.0f, 1e-4f);
    // The push over, the player stands and walks on, out of the panel's way (left beside the
    // hinge, the returning panel would bump into the player and swing open again).
    i32 n = 0;
    while (n < 200 && d->state != DOOR_CLOSED) {
        frames(1, 0, 12.0f, 1.0f, 8.0f);
        ++n;
    }
    EXPECT_EQ(d->state, DOOR_CLOSED);
    EXPECT_FLOAT_EQ(d->fraction, 0.0f);
    EXPECT_TRUE(d->flags & DOOR_LOCKED);
}

// The vent in the second room's back wall flips open with the player's "open_vent" reach and
// stays open.
TEST_F(DoorSample, TheVentFlipsWithThePlayersReach) {
    start(1);
    PropRecord* v = doorGetPropById(VENT);
    DoorRecord* d = doorOf(v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DOOR_KIND_VENT);
    EXPECT_EQ(propGetCallback(v, PROP_CALLBACK_USE) != nullptr, true);
    PropRecord* c = playerGet(0)->chrProp.get();
    frames(1, 0, 15.0f, 1.0f, 9.2f, 180.0f);
    ASSERT_EQ(animPlay(c, ANIM_OPEN_VENT, 0.0f, 1.0f), 1);
    ASSERT_EQ(doorActivate(v, c), 1);
    for (i32 k = 0; k < 60 && d->state != DOOR_OPEN; ++k) {
        frames(1, 0, 15.0f, 1.0f, 9.2f, 180.0f);
        const i32 f = animCurrentFrame(c);
        const f32 progress = f <= 12 ? 0.0f : (f >= 48 ? 1.0f : static_cast<f32>(f - 12) / 36.0f);
        EXPECT_NEAR(d->fraction, progress, 1e-5f) << f;
    }
    EXPECT_EQ(d->state, DOOR_OPEN);
    EXPECT_FLOAT_EQ(d->fraction, 1.0f);
    frames(300, 0, 12.0f, 1.0f, 8.0f);  // past its open time
    EXPECT_EQ(d->state, DOOR_OPEN);
}

}  // namespace
