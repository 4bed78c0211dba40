// Using things on the sample level, run headless from fed keys: sitting on the second room's
// chair, peeking through its store door, hiding in the hall's wardrobe and stepping out again,
// and reading the note beside the door.
#include "player/player_fixture.h"

#include "host/draw_coverage.h"

#include "anim/anim.h"
#include "character/chrmove.h"
#include "world/floor.h"
#include "hud/hud.h"
#include "levels/levels.h"
#include "lv/lvservices.h"
#include "mkdata/sample_leveldata.h"
#include "mkdata/sample_props.h"
#include "player/playeraim.h"
#include "player/playercontext.h"
#include "player/playerstation.h"
#include "player/readable.h"
#include "core/font.h"
#include "core/lang.h"
#include "host/null/null_output.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "props/propuse.h"
#include "core/fonttest.h"
#include "camera/camera.h"
#include "platform/win32_dl.h"
#include "enemy/q7alarm.h"
#include "mkdata/sample_mission.h"
#include "character/chrspeech.h"
#include "lv/lvdesc.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr u8 KEY_E = 0x12, KEY_Q = 0x10, KEY_R = 0x13, KEY_F = 0x21;

class PlayerUseSample : public PlayerSample {
protected:
    void SetUp() override {
        PlayerSample::SetUp();
        startOnePlayer();
        bindMoveKeys(r_);
        bindContextKeys();
        playerLoadControlMap(r_);
        runFrames(2);
    }
    // The context buttons of the profile's scheme: slot 1 (use), 3 (peek), 2 and 4 (pages).
    static void bindContextKeys() {
        ctrlBindKeyToButton(KEY_E, JOY_DOWN2);
        ctrlBindKeyToButton(KEY_Q, JOY_R1);
        ctrlBindKeyToButton(KEY_R, JOY_LEFT2);
        ctrlBindKeyToButton(KEY_F, JOY_RIGHT2);
    }
    // Stands the player at a point facing a yaw (the drawn, steering and record yaws alike).
    void place(f32 x, f32 y, f32 z, f32 yaw) {
        standAt(r_, {x, y, z});
        p_->yaw = p_->yaw2 = r_->facing = r_->turnAngle = yaw;
        const f32 a = yaw * 3.14159265f / 180.0f;
        r_->lookDir = {std::sin(a), 0.0f, std::cos(a)};
        runFrames(2);
    }
    // The first object of a definition; the cycle of objects comes back round to its first.
    static PropRecord* objectOfDef(i32 def) {
        PropRecord* first = propNextOfType(nullptr, -1);
        for (PropRecord* p = first; p; p = propNextOfType(p, -1)) {
            if (p->def == def) return p;
            if (propNextOfType(p, -1) == first) break;
        }
        return nullptr;
    }
    // The note pinned up in the second room.
    static PropRecord* sampleNote() { return objectOfDef(mkdata::SAMPLE_DEF_NOTE); }
    // The draws of one reading-page draw as the HUD makes it in a frame with one tick.
    size_t pageDraws() {
        PlayerRecord* const savedPlayer = currentPlayer;
        CameraRecord* const savedCamera = currentCamera;
        const i32 savedTicks = gameTicks;
        const u32 recording = nullOutputRecording();
        currentPlayer = r_;
        currentCamera = r_->view;
        gameTicks = 1;
        nullOutputRecord(NULL_RECORD_DRAWS);
        nullOutputClearCalls();
        readableDrawPage();
        const size_t n = nullDraws().size();
        nullOutputRecord(recording);
        nullOutputClearCalls();
        currentPlayer = savedPlayer;
        currentCamera = savedCamera;
        gameTicks = savedTicks;
        return n;
    }
    // Walks up to a readable on the second room's front wall and waits until reading begins.
    bool readAt(PropRecord* readable, const float* at) {
        place(at[0], 1.0f, at[2] + 1.6f, 180.0f);
        readableUse(readable, 0);
        return until(150, [&] { return r_->moveMode == PLAYER_MOVE_READING; });
    }
    void press(u8 key) {
        runFrames({flowKeyDown(key)});
        runFrames({flowKeyUp(key)});
    }
    // Frames until the condition holds (at most n); false when it never did.
    template <typename F> bool until(i32 n, F done) {
        for (i32 i = 0; i < n; ++i) {
            if (done()) return true;
            runFrames(1);
        }
        return done();
    }
    // The object of the switch with this id, null when the level has none.
    static PropRecord* switchProp(i32 id) {
        PropRecord* first = propNextOfType(nullptr, -1);
        for (PropRecord* p = first; p; p = propNextOfType(p, -1)) {
            const SwitchRecord* s = switchOf(p);
            if (s && s->id == id) return p;
            if (propNextOfType(p, -1) == first) break;
        }
        return nullptr;
    }
    std::string where() const {
        return "mode " + std::to_string(r_->moveMode) + " at " + std::to_string(r_->pos.x) + ", " +
               std::to_string(r_->pos.z) + " cupboard " + std::to_string(r_->cupboardState) + " peek " +
               std::to_string(r_->peekState) + " anim " + std::to_string(r_->actionAnim) + " slot1 " +
               std::to_string(r_->actionSlots[0]) + " slot3 " + std::to_string(r_->actionSlots[2]);
    }
};

TEST_F(PlayerUseSample, SitsOnTheChair) {
    using namespace mkdata;
    PropRecord* chair = lvFindTagged(static_cast<i32>(SAMPLE_TAG_CHAIR));
    ASSERT_NE(chair, nullptr);
    ASSERT_TRUE(propHasCallback(chair, PROP_CALLBACK_USE));
    // Beside the chair, looking at it: the use is offered as the object's own (action 38).
    place(18.9f, 1.0f, 4.2f, 200.0f);
    ASSERT_TRUE(until(10, [&] { return r_->actionSlots[0] == 38u; })) << where();
    press(KEY_E);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_WALK_TO) << where();
    const f32 seat[2] = {chair->position[0] + chair->centreOffset[0] + 0.65f,
                         chair->position[2] + chair->centreOffset[2] + 0.4f};
    ASSERT_TRUE(until(240, [&] { return sampleChairCalls(1) + sampleChairCalls(0) > 0; })) << where();
    EXPECT_EQ(sampleChairCalls(1), 1u) << "arrived, not stuck";
    EXPECT_EQ(sampleChairCalls(0), 0u);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    EXPECT_NEAR(r_->pos.x, seat[0], 0.02f);
    EXPECT_NEAR(r_->pos.z, seat[1], 0.02f);
    EXPECT_NEAR(p_->yaw, 270.0f, 0.5f);
    EXPECT_TRUE(until(60, [&] { return animIsCurrent(p_, 513); })) << "sitting down: " << where();
    // The callback ran once, not again on later ticks.
    runFrames(30);
    EXPECT_EQ(sampleChairCalls(1), 1u);
    EXPECT_EQ(sampleChairCalls(0), 0u);
}

TEST_F(PlayerUseSample, PeeksThroughTheStoreDoorAndClosesItAgain) {
    using namespace mkdata;
    PropRecord* door = nullptr;
    for (i32 i = 0; i < doorCount() && !door; ++i)
        if (PropRecord* p = doorGetObject(doorGetByIndex(i)); p && p->def == SAMPLE_DEF_SIDE_DOOR) door = p;
    ASSERT_NE(door, nullptr);
    DoorRecord* d = doorOf(door);
    ASSERT_EQ(d->state, DOOR_CLOSED);
    // In the second room in front of the door's middle, looking at it.
    place(SAMPLE_STORE_DOOR_AT[0] - 0.45f, 1.0f, 1.2f, 180.0f);
    ASSERT_TRUE(until(10, [&] { return r_->actionSlots[2] == PLAYER_ACT_DOOR_PEEK; })) << where();
    press(KEY_Q);
    // The walk to the stand point beside the hinge (0.35 along the leaf, 0.55 in front), the
    // reach that opens the door a crack, then the peek.
    ASSERT_TRUE(until(300, [&] { return r_->peekState == 2u; })) << where();
    EXPECT_NEAR(r_->peekPos.x, SAMPLE_STORE_DOOR_AT[0] - 0.35f, 0.05f);
    EXPECT_NEAR(r_->peekPos.z, SAMPLE_STORE_DOOR_AT[2] + 0.55f, 0.05f);
    EXPECT_EQ(r_->peekDoor.get(), door);
    EXPECT_EQ(d->state, DOOR_CLOSED) << "a peeked door counts as closed";
    runFrames(20);
    EXPECT_EQ(r_->peekState, 2u);
    EXPECT_TRUE(animIsCurrent(p_, r_->peekSide > 0 ? 506 : 510)) << where();
    // The hold follows the head with the eye: at the head's height, not at the floor.
    EXPECT_NEAR(r_->eye.y, chrRecordOf(p_)->headPos[1] + 0.05f, 1e-4f);
    EXPECT_GT(r_->eye.y, r_->pos.y + 1.0f) << where();
    // The peek view off: the hold ends, the door is pulled shut and the peek is over.
    ASSERT_EQ(r_->actionSlots[2], PLAYER_ACT_PEEK_END) << where();
    press(KEY_Q);
    EXPECT_EQ(r_->peekState, 4u) << where();
    EXPECT_EQ(d->state, DOOR_CLOSING);
    ASSERT_TRUE(until(200, [&] { return r_->peekState == 0u && !r_->peekDoor; })) << where();
    EXPECT_EQ(r_->flags & (PLAYER_FLAG_DOOR | PLAYER_FLAG_PEEK_VIEW), 0u);
    ASSERT_TRUE(until(200, [&] { return d->state == DOOR_CLOSED; }));
}

TEST_F(PlayerUseSample, HidesInTheWardrobeAndStepsOut) {
    PropRecord* cab = propNextOfType(nullptr, PROP_TYPE_CUPBOARD);
    ASSERT_NE(cab, nullptr);
    place(cab->position[0] + 0.2f, 1.0f, cab->position[2] - 1.0f, 0.0f);
    press(KEY_E);
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_CUPBOARD && r_->cupboardState == 2; })) << where();
    EXPECT_EQ(cupboardOf(cab)->occupant.get(), p_);
    // Points in the wardrobe's own frame (x across, z out of its door's face): its box reaches
    // from the back at z -0.3 to the inner face of its door at 0.25, 1 wide and 2 high.
    const f32 yaw = cab->yaw * 3.14159265f / 180.0f;
    const auto local = [&](const Vector3& v) {
        const f32 dx = v.x - cab->position[0], dz = v.z - cab->position[2];
        return Vector3{dx * std::cos(yaw) - dz * std::sin(yaw), v.y - cab->position[1], dx * std::sin(yaw) + dz * std::cos(yaw)};
    };
    const auto inBox = [](const Vector3& l) {
        return l.x > -0.5f && l.x < 0.5f && l.z > -0.3f && l.z < 0.25f && l.y > 0.0f && l.y < 2.0f;
    };
    // The way in backed the body into the wardrobe: the hidden eye stands behind the door, and
    // the body with it.
    const Vector3 in = r_->cupboardInsidePoint;
    EXPECT_TRUE(inBox(local(r_->eye))) << "eye in the wardrobe's frame " << local(r_->eye).x << ", "
                                       << local(r_->eye).y << ", " << local(r_->eye).z;
    EXPECT_TRUE(inBox(local({in.x, in.y + 1.0f, in.z}))) << "inside point z " << local(in).z;
    // Leaning out with the peek view on, then stepping out: the lean still takes the eye past
    // the door's outer face, and turns the view.
    r_->flags |= PLAYER_FLAG_PEEK_VIEW;
    runFrames(30);
    EXPECT_NEAR(r_->cupboardPeek[0], 1.0f, 1e-4f);
    EXPECT_GT(std::hypot(r_->pos.x - in.x, r_->pos.z - in.z), 0.5f);
    EXPECT_GT(local(r_->eye).z, 0.3f) << "the peek clears the door";
    EXPECT_NE(r_->peekDir, r_->cupboardInsideHeading);
    r_->flags &= ~PLAYER_FLAG_PEEK_VIEW;
    runFrames(30);
    EXPECT_TRUE(inBox(local(r_->eye))) << "back behind the door, z " << local(r_->eye).z;
    // Inside, the view is first person (the inside idle is no set piece that would refuse it),
    // where the leave action is offered on the use button.
    EXPECT_NE(playerIsFirstPerson(r_), 0u);
    // The view is the eye's (set-up 0, snapped to it), not the hall's zone camera, which the
    // camera choice would otherwise take back every tick.
    const CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->setup.get(), camSetupAddress(0));
    EXPECT_NE(view->flags & CAM_FLAG_SNAP, 0u);
    EXPECT_EQ(r_->actionSlots[PLAYER_SLOT_USE], static_cast<u32>(PLAYER_ACT_CUPBOARD_LEAVE)) << "the leave offered";
    ASSERT_TRUE(playerRunAction(32, 0.0f, 0.0f));
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_NORMAL; })) << where();
    EXPECT_EQ(cupboardOf(cab)->occupant.get(), nullptr);
    EXPECT_EQ(r_->cupboardState, 0);
    // The way out walks him back to where he stood to get in, 0.8 in front of the wardrobe.
    const Vector3 out = local(r_->pos);
    EXPECT_NEAR(out.x, 0.0f, 0.1f) << where();
    EXPECT_NEAR(out.z, 0.8f, 0.1f) << where();
}

// Hidden, leaning out with the peek and back in on the peek button, then out on the use button:
// once he stands outside again the wardrobe is drawn as it was before he got in (its draw words,
// its room and the view's draw pass reaching it), the view is the one he had before (not the
// eye's set-up 0) and he stands where he stood to get in.
TEST_F(PlayerUseSample, AfterAPeekInTheWardrobeTheWayOutLeavesItDrawnAndTheViewAsBefore) {
    PropRecord* cab = propNextOfType(nullptr, PROP_TYPE_CUPBOARD);
    ASSERT_NE(cab, nullptr);
    place(cab->position[0] + 0.2f, 1.0f, cab->position[2] - 1.0f, 0.0f);
    runFrames(10);
    struct DrawState {
        u32 flags, frameFlags, drawnInView;
        i32 room;
    };
    constexpr u32 DRAW_FLAGS = PROP_FLAG_VISIBLE | PROP_FLAG_HIDDEN | PROP_FLAG_NOT_DRAWN | PROP_FLAG_CULLED;
    constexpr u32 HIDE_FRAME = PROP_FRAME_HIDE_SLOT0 | PROP_FRAME_HIDE_REFLECTED;
    const auto drawState = [&] {
        return DrawState{cab->flags & DRAW_FLAGS, cab->frameFlags & HIDE_FRAME, (cab->viewMask | cab->prevViewMask) & PROP_VIEW_BITS, cab->room};
    };
    const DrawState before = drawState();
    ASSERT_NE(before.drawnInView, 0u) << "the hall's view draws the wardrobe";
    const CameraSetup* setupBefore = playerGetView(r_)->setup.get();

    press(KEY_E);
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_CUPBOARD && r_->cupboardState == 2; })) << where();
    runFrames(2);
    ASSERT_EQ(r_->actionSlots[PLAYER_SLOT_USE2], static_cast<u32>(PLAYER_ACT_PEEK_VIEW)) << "the peek offered";
    press(KEY_Q);
    ASSERT_TRUE(until(60, [&] { return r_->cupboardPeek[0] >= 1.0f; })) << "leaning out";
    press(KEY_Q);
    ASSERT_TRUE(until(60, [&] { return r_->cupboardPeek[0] <= 0.0f; })) << "back in";
    EXPECT_EQ(r_->flags & PLAYER_FLAG_PEEK_VIEW, 0u);
    ASSERT_EQ(r_->actionSlots[PLAYER_SLOT_USE], static_cast<u32>(PLAYER_ACT_CUPBOARD_LEAVE));
    press(KEY_E);
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_NORMAL; })) << where();
    runFrames(30);

    const DrawState after = drawState();
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.frameFlags, before.frameFlags);
    EXPECT_EQ(after.room, before.room);
    EXPECT_NE(after.drawnInView, 0u) << "the view's draw pass reaches the wardrobe";
    EXPECT_EQ(cupboardOf(cab)->occupant.get(), nullptr);
    EXPECT_EQ(playerIsFirstPerson(r_), 0u);
    EXPECT_EQ(playerGetView(r_)->setup.get(), setupBefore) << "the view he had before";
    EXPECT_NE(playerGetView(r_)->setup.get(), camSetupAddress(0));
    const f32 yaw = cab->yaw * 3.14159265f / 180.0f;
    const f32 dx = r_->pos.x - cab->position[0], dz = r_->pos.z - cab->position[2];
    EXPECT_NEAR(dx * std::cos(yaw) - dz * std::sin(yaw), 0.0f, 0.1f) << where();
    EXPECT_NEAR(dx * std::sin(yaw) + dz * std::cos(yaw), 0.8f, 0.1f) << where();
}

TEST_F(PlayerUseSample, ReadsTheNoteToItsSecondPage) {
    using namespace mkdata;
    PropRecord* note = sampleNote();
    ASSERT_NE(note, nullptr);
    EXPECT_NE(note->flags & 0x80u, 0u) << "unread";
    place(SAMPLE_NOTE_AT[0], 1.0f, SAMPLE_NOTE_AT[2] + 1.6f, 180.0f);
    readableUse(note, 0);  // the prop's use callback, as the use-prop action calls it
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_READING; })) << where();
    EXPECT_EQ(readableActive(), note);
    EXPECT_EQ(note->flags & 0x80u, 0u);
    runFrames(2);
    EXPECT_EQ(r_->actionSlots[3], 59u) << "page forward offered";
    EXPECT_EQ(r_->actionSlots[1], 0u) << "no page back on the first page";
    press(KEY_F);
    EXPECT_EQ(readablePage(), 1);
    runFrames(80);
    EXPECT_EQ(readableFade(), 127);
    EXPECT_EQ(r_->actionSlots[3], 0u) << "the last page";
    EXPECT_EQ(r_->actionSlots[1], 58u);
    press(KEY_E);  // leave
    EXPECT_EQ(readableActive(), nullptr);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
}

// The page stays within the note's pages whatever step is asked, a turn restarts the fade, a
// note of one page offers no page action, and a mode change from elsewhere ends the reading
// when the HUD next draws.
TEST_F(PlayerUseSample, ThePageStaysInRangeAndAPushOutEndsTheReading) {
    using namespace mkdata;
    PropRecord* note = sampleNote();
    ASSERT_NE(note, nullptr);
    u32* def = static_cast<u32*>(note->ext.get());
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def[3], 2u) << "the sample note's two pages";
    place(SAMPLE_NOTE_AT[0], 1.0f, SAMPLE_NOTE_AT[2] + 1.6f, 180.0f);
    readableUse(note, 0);
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_READING; })) << where();
    runFrames(10);
    EXPECT_GT(readableFade(), 0);
    readableTurnPage(5);
    EXPECT_EQ(readablePage(), 1) << "held on the last page";
    EXPECT_EQ(readableFade(), 0) << "a turn restarts the fade";
    readableTurnPage(-9);
    EXPECT_EQ(readablePage(), 0) << "held on the first page";
    def[3] = 1;
    EXPECT_EQ(readableCanPageForward(), 0u) << "one page: no page forward";
    EXPECT_EQ(readableCanPageBack(), 0u);
    def[3] = 2;
    playerSetMovemode(r_, PLAYER_MOVE_NORMAL);  // pushed out by other code
    runFrames(1);
    EXPECT_EQ(readableActive(), nullptr) << "forgotten at the next draw";
}

// The page drawn from its kept layout (wrap, size, lines and their widths) lays the same
// triangles in the same order as a page laid out and walked afresh: on each page, after a turn,
// and when the text state changes under it (half-size text). Kept, it is two boxes of a strip
// each, then a draw per line (all passes of a line in one).
TEST_F(PlayerUseSample, TheNotesKeptPageDrawsWhatAFreshlyLaidOutPageDraws) {
    using namespace mkdata;
    const i32 savedLanguage = winLanguage;
    winLanguage = 0;
    textLoadLanguage();  // as the boot does: the note's pages are texts
    PropRecord* note = sampleNote();
    ASSERT_NE(note, nullptr);
    place(SAMPLE_NOTE_AT[0], 1.0f, SAMPLE_NOTE_AT[2] + 1.6f, 180.0f);
    readableUse(note, 0);
    ASSERT_TRUE(until(150, [&] { return r_->moveMode == PLAYER_MOVE_READING; })) << where();
    runFrames(80);
    ASSERT_EQ(readableFade(), 127);
    PlayerRecord* const savedPlayer = currentPlayer;
    CameraRecord* const savedCamera = currentCamera;
    const u32 recording = nullOutputRecording();
    currentPlayer = r_;
    currentCamera = r_->view;
    gameTicks = 1;
    nullOutputRecord(NULL_RECORD_DRAWS);
    size_t draws = 0;
    const auto page = [&] {
        nullOutputClearCalls();
        readableDrawPage();
        draws = nullDraws().size();
        std::vector<u8> v;
        for (const NullDraw& n : nullDraws()) v.insert(v.end(), n.vertices.begin(), n.vertices.end());
        return v;
    };
    const auto fresh = [&] {
        textKeepWalksForTests(false);
        const std::vector<u8> v = page();
        textKeepWalksForTests(true);
        return v;
    };
    const std::vector<u8> one = page();  // laid out and kept
    EXPECT_EQ(draws, 2u + 3u) << "two boxes and three lines";
    EXPECT_EQ(page(), one);  // from the kept layout
    EXPECT_EQ(draws, 5u);
    EXPECT_EQ(fresh(), one);
    readableTurnPage(1);
    for (i32 i = 0; i < 64; ++i) readableDrawPage();  // faded in again
    ASSERT_EQ(readableFade(), 127);
    const std::vector<u8> two = page();
    EXPECT_NE(two, one);
    EXPECT_EQ(page(), two);
    EXPECT_EQ(fresh(), two);
    textFlags |= TEXT_FLAG_HALF_SIZE;
    const std::vector<u8> half = page();
    EXPECT_NE(half, two);
    EXPECT_EQ(fresh(), half);
    textFlags &= ~TEXT_FLAG_HALF_SIZE;
    EXPECT_EQ(page(), two);
    nullOutputRecord(recording);
    nullOutputClearCalls();
    currentPlayer = savedPlayer;
    currentCamera = savedCamera;
    winLanguage = savedLanguage;
    readableExit();
    EXPECT_EQ(readableActive(), nullptr);
}

// The roster's three sheets each call the level's on-show function once as they come into view,
// again after every turn; its blank third sheet draws nothing, though it fades in and is shown.
TEST_F(PlayerUseSample, EachRosterSheetTellsTheLevelAsItComesIntoViewAndTheBlankOneDrawsNothing) {
    using namespace mkdata;
    static_assert(mkdata::SAMPLE_READABLE_SHOWN == static_cast<u32>(::SAMPLE_READABLE_SHOWN));
    const i32 savedLanguage = winLanguage;
    winLanguage = 0;
    textLoadLanguage();  // the sheets are texts; the blank one is empty
    // The process's first language load reads the key bindings from the configuration, as the
    // game's start does before anything is bound: the page keys are bound again after it.
    bindContextKeys();
    PropRecord* roster = objectOfDef(SAMPLE_DEF_ROSTER);
    ASSERT_NE(roster, nullptr);
    const u32* def = static_cast<const u32*>(roster->ext.get());
    ASSERT_NE(def, nullptr);
    ASSERT_TRUE(lvTableIsFunction(LVTAB_READABLE, def[14])) << "the level's function, resolved at load";
    EXPECT_NE(roster->flags & 0x80u, 0u) << "unread";
    const u32 before = sampleReadableShownCount();
    ASSERT_TRUE(readAt(roster, SAMPLE_ROSTER_AT)) << where();
    ASSERT_TRUE(until(4, [&] { return sampleReadableShownCount() == before + 1; })) << "page 0 shown";
    EXPECT_EQ(sampleReadableLastShown(), roster);
    EXPECT_EQ(sampleReadableLastShownPage(), 0);
    runFrames(80);
    EXPECT_EQ(readableFade(), 127);
    EXPECT_EQ(sampleReadableShownCount(), before + 1) << "once a page, not each frame";
    EXPECT_GT(pageDraws(), 2u) << "two boxes and the sheet's lines";
    // Each turn restarts the fade: the new sheet is shown to the level again once visible.
    const struct {
        i32 step;
        i32 page;
        bool drawn;
    } turns[] = {{1, 1, true}, {1, 2, false}, {-1, 1, true}};
    u32 shown = before + 1;
    for (const auto& t : turns) {
        press(t.step > 0 ? KEY_F : KEY_R);  // the page actions of slots 4 and 2
        ASSERT_EQ(readablePage(), t.page);
        EXPECT_LE(readableFade(), 8) << "the fade starts again";
        ASSERT_TRUE(until(4, [&] { return sampleReadableShownCount() == shown + 1; })) << "page " << t.page;
        ++shown;
        EXPECT_EQ(sampleReadableLastShownPage(), t.page);
        runFrames(70);
        EXPECT_EQ(readableFade(), 127) << "page " << t.page;
        EXPECT_EQ(sampleReadableShownCount(), shown);
        if (t.drawn) EXPECT_GT(pageDraws(), 2u) << "page " << t.page;
        else EXPECT_EQ(pageDraws(), 0u) << "the blank sheet draws no box and no text";
    }
    readableExit();
    EXPECT_EQ(readableActive(), nullptr);
    winLanguage = savedLanguage;
}

// The porter's recorder is heard, not shown: each page is said by the player's character
// 0.4 s after it begins, no box or text is drawn, yet each page still fades in and tells the level.
TEST_F(PlayerUseSample, TheRecorderSpeaksEachPageAndFadesInWithNoBox) {
    using namespace mkdata;
    PropRecord* recorder = objectOfDef(SAMPLE_DEF_RECORDER);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->flags & 0x80u, 0u) << "no unread marker";
    ChrSpeechBlock* speech = chrSpeechBlockOf(r_->chrProp);
    ASSERT_NE(speech, nullptr);
    const u32 before = sampleReadableShownCount();
    ASSERT_TRUE(readAt(recorder, SAMPLE_RECORDER_AT)) << where();
    const ChrSpeechLine* first = chrSpeechFindQueued(speech, SAMPLE_TEXT_RECORDER);
    ASSERT_NE(first, nullptr) << "the first message is said on arrival";
    EXPECT_NEAR(first->delay, 0.4f, 1.0f / 60.0f + 1e-5f) << "0.4 s, less the frame since arrival";
    EXPECT_GT(first->delay, 0.35f);
    EXPECT_EQ(pageDraws(), 0u) << "no box, no text";
    ASSERT_TRUE(until(4, [&] { return sampleReadableShownCount() == before + 1; }));
    EXPECT_EQ(sampleReadableLastShown(), recorder);
    for (i32 i = 0; i < 70; ++i) {
        EXPECT_EQ(pageDraws(), 0u);
        if (readableFade() == 127) break;
    }
    EXPECT_EQ(readableFade(), 127) << "the fade runs without a box";
    press(KEY_F);
    EXPECT_EQ(readablePage(), 1);
    EXPECT_TRUE(chrSpeechHasText(speech, SAMPLE_TEXT_RECORDER + 1)) << "the second message is said";
    ASSERT_TRUE(until(4, [&] { return sampleReadableShownCount() == before + 2; }));
    EXPECT_EQ(sampleReadableLastShownPage(), 1);
    press(KEY_E);
    EXPECT_EQ(readableActive(), nullptr);
}

}  // namespace

namespace {
// The use button at the hall's lever: the player walks to its stand point, pulls it by hand
// ("lever_on"), stays on its own side of the wall, and the lever drives the yard door open.
TEST_F(PlayerUseSample, PullsTheHallLeverWithTheUseButton) {
    PropRecord* lever = switchProp(7);
    ASSERT_NE(lever, nullptr);
    SwitchRecord* sw = switchOf(lever);
    ASSERT_EQ(sw->on, 0);
    PropRecord* yard = doorGetPropById(static_cast<u32>(sw->target));
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(doorOf(yard)->state, DOOR_CLOSED);
    place(lever->position[0] - 0.8f, 1.0f, lever->position[2], 90.0f);
    ASSERT_TRUE(until(10, [&] { return r_->actionSlots[0] == PLAYER_ACT_USE; })) << where();
    press(KEY_E);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_WALK_TO) << where();
    bool pulled = false, reached = false;
    f32 furthest = r_->pos.x;
    for (i32 f = 0; f < 200 && !(pulled && r_->moveMode == PLAYER_MOVE_NORMAL && !animIsCurrent(p_, 521)); ++f) {
        runFrames(1);
        reached = reached || animIsCurrent(p_, 521);
        pulled = pulled || sw->on == 1;
        furthest = std::max(furthest, r_->pos.x);
    }
    EXPECT_TRUE(reached) << "the hand pulls it";
    EXPECT_TRUE(pulled) << where();
    EXPECT_LT(furthest, lever->position[0] - 0.3f) << "the body stays in front of the lever";
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_NORMAL);
    bool opened = false;
    for (i32 f = 0; f < 120 && !opened; ++f) {
        runFrames(1);
        opened = doorOf(yard)->state == DOOR_OPEN;
    }
    EXPECT_TRUE(opened);
}
}  // namespace

namespace {
// The use button at the storehall's alarm panel: the hand presses its button ("bigbutri") from
// in front of it and the far end goes into alarm.
TEST_F(PlayerUseSample, PressesTheAlarmPanelWithTheUseButton) {
    PropRecord* panel = switchProp(8);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(alarmGroupIsInAlarm(1), 0);
    const f32 floor = mkdata::SAMPLE_STOREHALL_MIN[1];
    place(panel->position[0] - 0.8f, floor, panel->position[2], 90.0f);
    ASSERT_TRUE(until(10, [&] { return r_->actionSlots[0] == PLAYER_ACT_USE; })) << where();
    press(KEY_E);
    EXPECT_EQ(r_->moveMode, PLAYER_MOVE_WALK_TO) << where();
    bool pressed = false;
    f32 furthest = r_->pos.x;
    for (i32 f = 0; f < 200 && alarmGroupIsInAlarm(1) == 0; ++f) {
        runFrames(1);
        pressed = pressed || animIsCurrent(p_, 514);
        furthest = std::max(furthest, r_->pos.x);
    }
    EXPECT_TRUE(pressed) << "the hand presses it";
    EXPECT_EQ(alarmGroupIsInAlarm(1), 1) << where();
    EXPECT_LT(furthest, panel->position[0] - 0.3f) << "the body stays in front of the panel";
}
}  // namespace

namespace {
// The hall's camera console beside the yard door: the player presses it and watches the yard
// through its working camera, the HUD laying the monitor picture over the view (the status
// text and blinking dot of an active camera, the corners, the scan lines); pressing again
// hands the view back.
TEST_F(PlayerUseSample, WatchesTheYardThroughTheHallsCameraConsoleAndComesBack) {
    PropRecord* console = switchProp(static_cast<i32>(mkdata::SAMPLE_CAMERA_CONSOLE_ID));
    ASSERT_NE(console, nullptr);
    SwitchRecord* sw = switchOf(console);
    PropRecord* camera = propWatcherFindById(mkdata::SAMPLE_YARD_CAMERA_ID);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(propWatcherOf(camera)->state, WATCHER_ACTIVE) << "its model carries the head's pivot";
    PropRecord* dead = propWatcherFindById(mkdata::SAMPLE_CAMERA_ID);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(propWatcherOf(dead)->state, WATCHER_OFF) << "the second room's camera stays dead";
    CameraRecord* view = playerGetView(r_);
    ASSERT_NE(view, nullptr);
    place(console->position[0] - 0.8f, 1.0f, console->position[2], 90.0f);
    ASSERT_TRUE(until(10, [&] { return r_->actionSlots[0] == PLAYER_ACT_USE; })) << where();
    ASSERT_EQ(propFindUsable(p_), console) << "the console, not the lever beside it";
    press(KEY_E);
    ASSERT_TRUE(until(200, [&] { return r_->moveMode == PLAYER_MOVE_CONSOLE; })) << where();
    EXPECT_EQ(sw->on, 1);
    EXPECT_EQ(propWatcherHeldBy(p_), camera);
    EXPECT_EQ(view->setup.get(), camSetupAddress(5)) << "the view goes to the camera";
    EXPECT_EQ(view->followObject.get(), camera);
    runFrames(2);
    const f32 dx = view->position.x - camera->position[0], dy = view->position.y - camera->position[1],
              dz = view->position.z - camera->position[2];
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.5f) << "the eye at the camera in the yard's corner";
    EXPECT_EQ(hudStateOf(r_)->reticleKind, HUD_KIND_REMOTE_CAMERA);
    EXPECT_FALSE(hudRemoteCameraWatching(r_)) << "an active camera shows no interference";

    // One frame's draws: the monitor's screen tint, its scan lines, four 42-pixel corner
    // pieces, the status text in the monitor's green and the blinking dot.
    winLanguage = 0;
    textLoadLanguage();  // the data set's strings: the status texts
    ASSERT_STREQ(textGet(237), "LIVE");
    const u32 recording = nullOutputRecording();
    nullOutputRecord(NULL_RECORD_DRAWS);
    nullOutputClearCalls();
    runFrames(1);
    const u32 tint = dlRgbaToArgb(0x1e3c1e28u), scan = dlRgbaToArgb(0x0Au), green = dlRgbaToArgb(0x144b1464u);
    size_t tints = 0, scans = 0, corners = 0, dots = 0;
    u32 status = 0;
    std::vector<std::string> texts;
    // Each quad (a strip of four vertices, or six of a triangle list as its indices take them)
    // by its box and colour.
    const auto quad = [&](const NullDraw& d, const DrawCoverage::Vtx* v, u32 n) {
        f32 x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (u32 k = 0; k < n; ++k) {
            x0 = std::min(x0, v[k].x), x1 = std::max(x1, v[k].x);
            y0 = std::min(y0, v[k].y), y1 = std::max(y1, v[k].y);
        }
        const u32 c = v[0].colour;
        if (!d.textures[0]) {
            tints += c == tint;
            scans += c == scan && y1 - y0 == 1.0f;
        } else {
            corners += (x1 - x0 == 42.0f || x1 - x0 == 40.0f) && y1 - y0 == 42.0f && c == dlRgbaToArgb(0x7Fu);
            dots += x1 - x0 == 10.0f && y1 - y0 == 10.0f;
        }
    };
    for (const NullDraw& d : nullDraws()) {
        if (d.primitive == GFXPT_TRIANGLELIST && d.stride == 28)
            for (u32 row = 0; row < u32(FONT_TEXTURE_COUNT); ++row)
                for (const GlyphPass& pass : glyphDrawPasses(d, row))
                {
                    texts.push_back(pass.text);
                    if (pass.text == textGet(237)) status = pass.argb;
                }
        const std::vector<DrawCoverage::Vtx> v = DrawCoverage::listed(d);
        if (d.primitive == GFXPT_TRIANGLESTRIP && v.size() == 4) quad(d, v.data(), 4);
        if (d.primitive == GFXPT_TRIANGLELIST && v.size() % 6 == 0)
            for (size_t q = 0; q < v.size(); q += 6) quad(d, v.data() + q, 6);
    }
    nullOutputRecord(recording);
    nullOutputClearCalls();
    EXPECT_EQ(tints, 1u);
    const Viewport& v = view->viewport;
    const i32 top = v.y0 + static_cast<i32>(v.height * 0.15f), bottom = v.y1 - static_cast<i32>(v.height * 0.15f);
    EXPECT_EQ(scans, static_cast<size_t>((bottom - top + 2) / 3));
    EXPECT_EQ(corners, 4u);
    EXPECT_EQ(dots, 1u) << "the blinking dot";
    EXPECT_EQ(status, green) << "the status text of an active camera, \"" << textGet(237) << "\" among " << ::testing::PrintToString(texts);

    // The green cross-hair's four strokes about the view's centre show only for a camera whose
    // flags hold bits 0 and 2; the yard's camera has neither.
    const auto strokes = [&] {
        nullOutputRecord(NULL_RECORD_DRAWS);
        nullOutputClearCalls();
        runFrames(1);
        size_t n = 0;
        for (const NullDraw& d : nullDraws())
            n += d.primitive == GFXPT_LINELIST && d.vertexCount == 2 && d.vertexWord(d.firstVertex, 16) == green &&
                 std::fabs(d.vertexFloat(d.firstVertex, 0) - static_cast<f32>(v.x0 + v.halfWidth)) <= 18.0f &&
                 std::fabs(d.vertexFloat(d.firstVertex, 4) - static_cast<f32>(v.y0 + v.halfHeight)) <= 19.0f;
        nullOutputRecord(recording);
        nullOutputClearCalls();
        return n;
    };
    u32& flags = propWatcherOf(camera)->watchFlags;
    const u32 placed = flags;
    EXPECT_EQ(placed & (WATCHER_ARMED | WATCHER_POSE_PART), 0u);
    EXPECT_EQ(strokes(), 0u) << "no cross-hair over the yard camera's picture";
    flags = placed | WATCHER_ARMED;
    EXPECT_EQ(strokes(), 0u) << "bit 0 alone";
    flags = placed | WATCHER_ARMED | WATCHER_POSE_PART;
    EXPECT_EQ(strokes(), 4u) << "bits 0 and 2";
    flags = placed;

    // Switched off from outside ("CAMERA OFF"), the picture rolls with interference: the HUD
    // update steps it each frame; switched on again, the bands stand still.
    const auto rows = [] { return std::vector<i32>(hudNoiseRowSums(), hudNoiseRowSums() + 2048); };
    const std::vector<i32> still = rows();
    runFrames(2);
    EXPECT_EQ(rows(), still) << "an active camera's picture has no interference";
    propWatcherSwitchOff(camera, 1);
    EXPECT_TRUE(hudRemoteCameraWatching(r_));
    runFrames(2);
    const std::vector<i32> rolled = rows();
    EXPECT_NE(rolled, still);
    propWatcherSwitchOn(camera, 1);
    EXPECT_FALSE(hudRemoteCameraWatching(r_));
    runFrames(2);
    EXPECT_EQ(rows(), rolled);

    // Pressed again: the view comes back to the player.
    const u32 confirm = r_->controlMap.action[2];
    ASSERT_NE(confirm, 0u) << "the console's confirm control";
    ctrlBindKeyToButton(KEY_F, confirm & (0u - confirm));
    playerLoadControlMap(r_);
    press(KEY_F);
    ASSERT_TRUE(until(10, [&] { return r_->moveMode == PLAYER_MOVE_NORMAL; })) << where();
    EXPECT_EQ(sw->on, 0);
    EXPECT_EQ(propWatcherHeldBy(p_), nullptr);
    EXPECT_NE(view->setup.get(), camSetupAddress(5));
    runFrames(2);
    EXPECT_EQ(hudStateOf(r_)->reticleKind, 1);
}
}  // namespace
