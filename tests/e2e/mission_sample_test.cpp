// The sample mission played headless on the whole sample data set, from fed host input and the
// game's own calls where no input reaches yet: the boot screens, the title, a new profile typed
// on the keyboard, the main menu, the level select scrolled to the sample level and the
// difficulty question; then level 10 as the menus started it: the pistol by the start, the lever
// and the yard door, the corridor guard's scripted round, the fight, the loudspeaker's line, the
// checkpoint and a retry from it, the exit's scene that ends the level with its statistics, and
// the way back to the main menu. A second case plays the same recorded input twice and compares
// what was drawn and where everything ended up.
#include "e2e/sample_run.h"
#include "frontend/menu_walk.h"

#include "character/chr.h"
#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "character/damage.h"
#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "core/gui.h"
#include "core/rand.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "enemy/aisense.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "game/game.h"
#include "hud/hud.h"
#include "frontend/boot.h"
#include "frontend/frontend.h"
#include "frontend/levelselect.h"
#include "frontend/profilescreen.h"
#include "frontend/screens.h"
#include "frontend/widget.h"
#include "host/null/null_output.h"
#include "game/save.h"
#include "game/stats.h"
#include "host/null/file_null.h"
#include "levels/levels.h"
#include "lv/lvservices.h"
#include "mkdata/sample_mission.h"
#include "platform/win32_profile.h"
#include "player/player.h"
#include "props/door.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/switch.h"
#include "vm/vm.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr i32 PISTOL = 5;     // the held weapon the pickup row by the start gives
constexpr i32 LEVER_ID = 7;   // the hall's lever, which drives the yard door
constexpr auto press = flowKeyDown;
constexpr auto release = flowKeyUp;

PropRecord* findProp(bool (*match)(const PropRecord*)) {
    for (i32 i = 0; i < propCount(); ++i) {
        PropRecord* q = propGetByIndex(i);
        if (q && !(q->flags & PROP_FLAG_FREE) && match(q)) return q;
    }
    return nullptr;
}

// The level's own pickups (placed, not dropped) that lie loose.
std::vector<PropRecord*> loosePlacedPickups() {
    std::vector<PropRecord*> out;
    for (i32 i = 0; i < propCount(); ++i) {
        PropRecord* q = propGetByIndex(i);
        const PickupRecord* r = q && !(q->flags & PROP_FLAG_FREE) ? pickupOf(q) : nullptr;
        if (r && r->droppedSlot < 0 && r->state != PICKUP_TAKEN && r->state != PICKUP_FREED) out.push_back(q);
    }
    return out;
}

// The rounds a character carries: in reserve and loaded.
u32 roundsOf(ChrRecord* c) {
    u32 n = 0;
    for (u32 a : c->ammo) n += a;
    for (i32 t = 0; t < 13; ++t) n += gunLoadedAmmo(c, t);
    return n;
}

ChrRecord* chrTagged(u32 tag) { return chrRecordOf(chrFindByTag(tag)); }

constexpr i32 SAMPLE_LOUDSPEAKER_LINE = 6476;   // the corridor's call to the exit

class SampleMission : public MenuWalk {
protected:
    void SetUp() override {
        MenuWalk::SetUp();
        writeWholeSampleDataSet(".", "mkdata.out");
        ASSERT_FALSE(HasFatalFailure()) << TempDir::read("mkdata.out");
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        statsInit();
        g_frontend.firstEntry = 1;
    }
    void TearDown() override {
        g_gameLevelChange = 0;
        gameFlowDisable();
        MenuWalk::TearDown();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
    }

    // Frames until the running level asks for a change of level, at most `limit`.
    bool runUntilLevelChange(i32 limit, const std::vector<FlowInput>& everySecond = {}) {
        for (i32 f = 0; f < limit; ++f) {
            if (f % 60 == 30 && !everySecond.empty()) runFrames(everySecond);
            else runFrames(1);
            if (g_gameLevelChange) return true;
        }
        return false;
    }

    static PlayerRecord* player() { return playerGet(0); }
    static PropRecord* me() { return player() ? player()->chrProp.get() : nullptr; }
    static void standAt(f32 x, f32 y, f32 z) {
        const Vector3 at = {x, y, z};
        playerSetPosition(player(), &at, 1);
    }
    static void standAtPad(i32 id) {
        const PadRecord* p = padFindById(id);
        ASSERT_NE(p, nullptr) << "pad " << id;
        standAt(p->x, p->y, p->z);
        chrSetCurrentPad(me(), padGetNumber(p));
    }
};

// The boot screens and the menus up to a level start, then the mission on level 10 to its end.
TEST_F(SampleMission, FromTheBootScreensThroughTheLevelToItsEnd) {
    // ---- The boot screens: the movies, the notice and the logo (Start skips the logo).
    startLevel(setupFor(LEVEL_BOOT));
    ASSERT_TRUE(runUntilLevelChange(3000, {press(KEY_TAB), release(KEY_TAB)}))
        << "step 1: the boot screens end by asking for the menus";
    ASSERT_EQ(g_gameSetupPending.level, LEVEL_MENUS) << "step 1: the boot screens lead to the menus";
    g_gameLevelChange = 0;

    // ---- The title, a profile typed on the keyboard, Play, the sample level and the question.
    startLevel(g_gameSetupPending);
    enterFromTitle();
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_PROFILE]) << "step 2: the profile list after the title";
    newProfile("Mira");
    ASSERT_FALSE(HasFatalFailure()) << "step 2: the name entry of a new profile";
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]) << "step 2: the main menu after the name";
    ASSERT_TRUE(std::filesystem::exists("profiles/Mira/orvane.sav")) << "step 2: the profile was written";
    {
        PlayerProfile copy;
        ASSERT_EQ(saveFileRead("profiles/Mira/", &copy, sizeof copy), static_cast<i32>(sizeof copy))
            << "step 2: the profile file reads back whole";
    }
    choose(1);
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[2]) << "step 3: the level select after Play";
    {
        CarouselEntry entries[CAROUSEL_INDICES];
        i32 scroll[CAROUSEL_INDICES], n = 0;
        const i32 count = carouselContents(entries, scroll, &n);
        ASSERT_EQ(count, 2) << "step 3: the first story level and the sample level are listed";
        EXPECT_EQ(entries[1].level, LEVEL_SAMPLE) << "step 3: the sample level after the story levels";
    }
    runFrames({press(0xCD), release(0xCD)});   // the right arrow scrolls on to the sample level
    runFrames(22);
    ASSERT_EQ(g_frontend.carouselSelection, static_cast<u32>(CAROUSEL_SAMPLE_INDEX)) << "step 3: the sample level on show";
    guiSetCursorPixel(guiLayout.originX + guiLayout.scaleX * 50.5f, guiLayout.originY + guiLayout.scaleY * 50.5f);
    pressReturn();
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendNewGameScreens[0]) << "step 3: the difficulty question after the pick";
    EXPECT_EQ(g_frontend.chosenLevel, LEVEL_SAMPLE) << "step 3: the sample level was picked";
    choose(1);
    ASSERT_EQ(g_frontend.state, FRONTEND_START_GAME) << "step 3: the game starts after the answer";
    g_gameLevelChange = 0;
    runFrames(40);
    ASSERT_NE(g_gameLevelChange, 0) << "step 3: the level change is asked for";
    const GameSetup mission = g_gameSetupPending;
    ASSERT_EQ(mission.level, LEVEL_SAMPLE) << "step 3: the menus start the sample level itself";
    EXPECT_EQ(mission.flags & GAMESETUP_FLAG_CUTSCENE, 0u) << "step 3: without a cutscene before it";
    g_gameLevelChange = 0;

    // ---- The level: the pistol and its rounds lie by the start.
    startLevel(mission);
    runFrames(150);
    ASSERT_EQ(g_gameRunningLevel, LEVEL_SAMPLE) << "step 4: the mission's level runs";
    ASSERT_NE(me(), nullptr) << "step 4: the player is in the level";
    const std::vector<PropRecord*> loose = loosePlacedPickups();
    ASSERT_EQ(loose.size(), 1u) << "step 4: the pickup row by the start made its pickup";
    PropRecord* pistol = loose[0];
    const PadRecord* by = padFindById(1002);
    ASSERT_NE(by, nullptr);
    EXPECT_NEAR(pistol->position[0], by->x, 0.01f) << "step 4: it lies at its pad";
    EXPECT_NEAR(pistol->position[2], by->z, 0.01f) << "step 4: it lies at its pad";
    ChrRecord* mine = chrRecordOf(me());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->gunOwned[PISTOL], 0u) << "step 4: the player starts without it";
    ASSERT_EQ(pickupTryTake(pistol, me()), 1) << "step 4: the player takes it";
    runFrames(2);
    EXPECT_NE(mine->gunOwned[PISTOL], 0u) << "step 4: the pistol went into the inventory";
    EXPECT_GT(roundsOf(mine), 0u) << "step 4: with its rounds";

    // ---- The lever in the hall opens the yard door.
    PropRecord* lever = findProp([](const PropRecord* q) {
        const SwitchRecord* s = switchOf(q);
        return s && s->id == LEVER_ID;
    });
    ASSERT_NE(lever, nullptr) << "step 5: the hall's lever";
    PropRecord* yard = findProp([](const PropRecord* q) {
        const DoorRecord* d = doorOf(q);
        return d && d->kind == DOOR_KIND_DOUBLE_SLIDE;
    });
    ASSERT_NE(yard, nullptr) << "step 5: the yard door";
    ASSERT_EQ(doorOf(yard)->state, DOOR_CLOSED) << "step 5: the yard door starts closed";
    standAt(29.0f, 1.0f, 2.5f);
    runFrames(2);
    EXPECT_EQ(switchActivate(lever, me()), 0u) << "step 5: the lever takes the pull";
    runFrames(60);
    EXPECT_EQ(doorOf(yard)->state, DOOR_OPEN) << "step 5: the door opened after the lever";

    // ---- Up the steps the level action takes its first checkpoint and plays its short scene.
    standAtPad(1003);
    runFrames(3);
    ASSERT_EQ(saveCanRestore(1), 1u) << "step 6: the checkpoint on the steps";
    runFrames(360);

    // ---- The far end's guards are in play, armed.
    ChrRecord* patrol = chrTagged(mkdata::SAMPLE_TAG_PATROL);
    ChrRecord* post = chrTagged(mkdata::SAMPLE_TAG_POST);
    ASSERT_NE(patrol, nullptr) << "step 7: the corridor's guard";
    ASSERT_NE(post, nullptr) << "step 7: the storehall's guard";
    EXPECT_EQ(patrol->weapon, PISTOL) << "step 7: the guards carry the pistol";
    EXPECT_GT(patrol->obj->position[0], mkdata::SAMPLE_CORRIDOR_MIN[0]) << "step 7: in the corridor";
    EXPECT_GT(post->obj->position[0], mkdata::SAMPLE_STOREHALL_MIN[0]) << "step 7: in the storehall";

    // ---- The corridor's guard walks his round under his own script: to the corridor's middle
    // and back to its end.
    ASSERT_NE(sampleMissionPatrolScript(), 0u) << "step 7: the corridor's guard walks his round by script";
    EXPECT_TRUE(aiBehaviourIs(patrol, AIB_RUN_SCRIPTS)) << "step 7: the scripts have him";
    {
        const PadRecord* mid = padFindById(mkdata::SAMPLE_PAD_CORRIDOR_MID);
        const PadRecord* end = padFindById(mkdata::SAMPLE_PAD_CORRIDOR_END);
        ASSERT_TRUE(mid && end);
        auto near = [&](const PadRecord* p) { return std::fabs(patrol->obj->position[0] - p->x) < 0.6f; };
        bool atMid = false, backAtEnd = false;
        for (i32 f = 0; f < 2400 && !backAtEnd; ++f) {
            runFrames(1);
            atMid = atMid || near(mid);
            backAtEnd = atMid && near(end);
        }
        EXPECT_TRUE(atMid) << "step 7: the round reaches the corridor's middle";
        EXPECT_TRUE(backAtEnd) << "step 7: and turns back to its end";
    }

    // ---- In the corridor, under its first light: the guard notices the player, and the level
    // takes his round away so that he fights.
    standAt(44.5f, 1.0f, 5.0f);
    bool noticed = false;
    for (i32 f = 0; f < 1200 && !noticed; ++f) {
        runFrames(1);
        noticed = sampleMissionPatrolScript() == 0;
    }
    ASSERT_TRUE(noticed) << "step 8: the corridor's guard noticed the player and left his round";
    EXPECT_FALSE(aiBehaviourIs(patrol, AIB_RUN_SCRIPTS)) << "step 8: the scripts let him go";

    // ---- The fight: the player's pistol shots until the guard drops.
    PropRecord* enemy = patrol->obj.get();
    i32 shots = 0;
    while (shots < 40 && chrGetHealth(enemy) > 0.0f) {
        DamageRecord shot;
        damageInit(&shot);
        shot.victim = enemy;
        shot.attacker = shot.source = me();
        shot.projType = shot.originType = 1;
        shot.damageType = 8;
        shot.hitZone = 6;
        shot.distance = 6.0f;
        damageApplyWithFalloff(&shot);
        ++shots;
        runFrames(1);
    }
    EXPECT_GT(shots, 1) << "step 9: one shot does not kill";
    ASSERT_EQ(chrGetHealth(enemy), 0.0f) << "step 9: the guard died of the shots";
    EXPECT_TRUE(patrol->moveMode & CHR_MOVE_DYING) << "step 9: and falls";
    runFrames(120);

    // ---- The alarm panel raises the far end's alarm.
    PropRecord* panel = findProp([](const PropRecord* q) {
        const SwitchRecord* s = switchOf(q);
        return s && s->id == 8;
    });
    ASSERT_NE(panel, nullptr) << "step 10: the alarm panel";
    EXPECT_EQ(alarmGroupIsInAlarm(1), 0) << "step 10: the far end is quiet before";
    EXPECT_EQ(switchActivate(panel, me()), 0u);
    runFrames(2);
    EXPECT_EQ(alarmGroupIsInAlarm(1), 1) << "step 10: the panel raised the far end's alarm";
    EXPECT_EQ(switchActivate(panel, me()), 0u);
    runFrames(2);

    // ---- The corridor's entrance: the second checkpoint, the loudspeaker's line with its
    // subtitle and the last objective; then a retry from the checkpoint.
    standAtPad(mkdata::SAMPLE_PAD_CORRIDOR);
    runFrames(3);
    ASSERT_EQ(saveCanRestore(1), 1u) << "step 11: the corridor's checkpoint";
    {
        bool spoken = false;
        for (i32 f = 0; f < 120 && !spoken; ++f) {
            runFrames(1);
            spoken = alarmSpeakerLine() == SAMPLE_LOUDSPEAKER_LINE && std::string(hudSubtitleSpeaker()) == "Tannoy";
        }
        EXPECT_TRUE(spoken) << "step 11: the loudspeaker speaks its line with a subtitle";
        EXPECT_EQ(objGetState(2), 1u) << "step 11: the last objective shows";
    }
    const f32 atX = me()->position[0], atZ = me()->position[2];
    const i32 doorThen = doorOf(yard)->state == DOOR_CLOSED ? 0 : 1;
    const u32 roundsThen = roundsOf(chrRecordOf(me()));
    standAt(60.0f, 1.0f, 5.0f);
    runFrames(30);
    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1) << "step 12: the retry is from the checkpoint";
    restartLevel();
    runFrames(2);
    ASSERT_NE(me(), nullptr);
    EXPECT_NEAR(me()->position[0], atX, 0.05f) << "step 12: the player is back at the checkpoint";
    EXPECT_NEAR(me()->position[2], atZ, 0.05f) << "step 12: the player is back at the checkpoint";
    EXPECT_NE(chrRecordOf(me())->gunOwned[PISTOL], 0u) << "step 12: with the pistol";
    EXPECT_EQ(roundsOf(chrRecordOf(me())), roundsThen) << "step 12: and the rounds it had";
    yard = findProp([](const PropRecord* q) {
        const DoorRecord* d = doorOf(q);
        return d && d->kind == DOOR_KIND_DOUBLE_SLIDE;
    });
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(doorOf(yard)->state == DOOR_CLOSED ? 0 : 1, doorThen) << "step 12: the yard door as it was";
    const ChrRecord* dead = chrTagged(mkdata::SAMPLE_TAG_PATROL);
    EXPECT_TRUE(!dead || aiBehaviourIs(dead, AIB_DEAD)) << "step 12: the corridor's guard stays dead";

    // ---- The exit: the last objective met, a short scene, and the script completes the level;
    // the statistics keep its time.
    standAtPad(mkdata::SAMPLE_PAD_EXIT);
    bool scene = false;
    for (i32 f = 0; f < 600 && !(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED); ++f) {
        runFrames(1);
        scene = scene || vmIsCutsceneRunning() != 0;
    }
    EXPECT_EQ(objGetState(2), 2u) << "step 13: the last objective is met at the exit";
    EXPECT_TRUE(scene) << "step 13: the exit's scene ran";
    ASSERT_NE(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED, 0u) << "step 13: the exit completed the level";
    EXPECT_GT(statsGet(STAT_LEVEL_TIME, 0), 2.0f) << "step 13: the statistics kept the level's time";

    // ---- The level's end: the profile is saved and the game goes back to the main menu.
    ASSERT_TRUE(runUntilLevelChange(1200)) << "step 14: the ended level asks for the next";
    ASSERT_EQ(g_gameSetupPending.level, LEVEL_MENUS) << "step 14: the menus come after the sample level";
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);
    runFrames(40);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]) << "step 14: back at the main menu";
    PlayerProfile copy;
    EXPECT_EQ(saveFileRead("profiles/Mira/", &copy, sizeof copy), static_cast<i32>(sizeof copy))
        << "step 14: the profile saved at the level's end reads back";
}

// ---- The determinism twin ------------------------------------------------------------------------

constexpr u8 KEY_W = 0x11, KEY_S = 0x1F, KEY_D = 0x20, KEY_A = 0x1E;

u64 mix(u64 h, const void* data, size_t n) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
template <class T> u64 mixValue(u64 h, const T& v) { return mix(h, &v, sizeof v); }

// What was drawn in a frame: each draw's primitive, vertices, indices, program, constants and
// states (the texture objects are left out: they are the device's own).
u64 drawStreamHash() {
    u64 h = 14695981039346656037ull;
    for (const NullDraw& d : nullDraws()) {
        h = mixValue(h, d.primitive);
        h = mixValue(h, d.primitiveCount);
        h = mixValue(h, d.vertexCount);
        h = mix(h, d.vertices.data(), d.vertices.size());
        h = mix(h, d.indices.data(), d.indices.size() * sizeof(u32));
        h = mix(h, d.program.data(), d.program.size());
        h = mix(h, d.constants.data(), d.constants.size());
        h = mix(h, d.renderStates, sizeof d.renderStates);
        h = mixValue(h, d.viewport);
    }
    return h;
}

// Where everything ended up: the generator, the level's time, every character's place, health
// and behaviour, every prop's place and flags, and the doors' states.
u64 worldStateHash() {
    u64 h = mixValue(14695981039346656037ull, randState);
    h = mixValue(h, gameLevelTicks);
    for (i32 i = 0; chrRecords() && i < chrRecordCount(); ++i) {
        const ChrRecord& c = chrRecords()[i];
        if (!c.obj) continue;
        h = mix(h, c.obj->position, sizeof c.obj->position);
        h = mixValue(h, c.obj->yaw);
        h = mixValue(h, c.obj->health);
        h = mix(h, c.behaviour, sizeof c.behaviour);
        h = mixValue(h, c.moveMode);
    }
    for (i32 i = 0; i < propCount(); ++i) {
        const PropRecord* q = propGetByIndex(i);
        if (!q || (q->flags & PROP_FLAG_FREE)) continue;
        h = mix(h, q->position, sizeof q->position);
        h = mixValue(h, q->yaw);
        h = mixValue(h, q->flags);
        if (const DoorRecord* d = doorOf(q)) h = mixValue(h, d->state);
    }
    return h;
}

// The recorded input: a second of nothing, a walk ahead, a turn of the mouse, a walk sideways and
// back, and a few clicks of the fire button.
std::vector<FlowInput> missionRecording() {
    std::vector<FlowInput> r(60);
    auto key = [&](u8 k, i32 frames) {
        r.push_back(flowKeyDown(k));
        r.resize(r.size() + static_cast<size_t>(frames));
        r.push_back(flowKeyUp(k));
    };
    key(KEY_W, 180);
    for (i32 i = 0; i < 30; ++i) {
        FlowInput turn;
        turn.dx = 12;
        r.push_back(turn);
    }
    key(KEY_D, 60);
    key(KEY_W, 120);
    key(KEY_A, 40);
    for (i32 i = 0; i < 4; ++i) {
        FlowInput down, up;
        down.buttonsDown = {0};
        up.buttonsUp = {0};
        r.push_back(down);
        r.resize(r.size() + 10);
        r.push_back(up);
        r.resize(r.size() + 20);
    }
    key(KEY_S, 90);
    r.resize(r.size() + 120);
    return r;
}

struct MissionRun {
    std::vector<u64> frames;   // the draw stream's hash, frame by frame
    u64 state = 0;
    f32 walked = 0.0f;
};

// TEST_F bodies are members of a subclass; the twin's runner lives in the fixture.
class SampleMissionTwin : public SampleMission {
protected:
    void TearDown() override {
        nullOutputRecord(0);
        ctrlKeyInit();
        SampleMission::TearDown();
    }
    MissionRun play() {
        MissionRun run;
        randSeed(83);
        statsInit();
        inputReset();
        startLevel(setupFor(LEVEL_SAMPLE));
        ctrlBindKeyToAxis(KEY_W, 2);
        ctrlBindKeyToAxis(KEY_S, -2);
        ctrlBindKeyToAxis(KEY_D, 1);
        ctrlBindKeyToAxis(KEY_A, -1);
        statsGetProfileControls(0)->version = 1;   // the profile's controls: scheme 1
        if (player()) playerLoadControlMap(player());
        const f32 fromX = me() ? me()->position[0] : 0.0f, fromZ = me() ? me()->position[2] : 0.0f;
        nullOutputRecord(NULL_RECORD_DRAWS);
        nullOutputClearCalls();
        for (const FlowInput& in : missionRecording()) {
            runFrames({in});
            run.frames.push_back(drawStreamHash());
            nullOutputClearCalls();
        }
        nullOutputRecord(0);
        run.state = worldStateHash();
        if (me()) run.walked = std::hypot(me()->position[0] - fromX, me()->position[2] - fromZ);
        return run;
    }
};

// The same recorded input played twice from the level's start gives the same draws in every
// frame and the same world at the end.
TEST_F(SampleMissionTwin, TheRecordedInputPlaysTheSameTwice) {
    const MissionRun first = play();
    const MissionRun second = play();
    ASSERT_EQ(first.frames.size(), second.frames.size());
    // The device keeps its states and shader registers from one frame to the next: the level's
    // first frame draws over what the frame before it left, which was the first run's last frame
    // for the second run. From the second frame on each run draws over its own.
    std::string differs;
    for (size_t i = 1; i < first.frames.size(); ++i)
        if (first.frames[i] != second.frames[i]) differs += " " + std::to_string(i);
    EXPECT_EQ(differs, "") << "the draws of these frames differ";
    EXPECT_EQ(first.state, second.state) << "the world ended up differently";
    EXPECT_GT(first.walked, 1.0f) << "the recording moved the player";
    EXPECT_NE(first.frames.front(), first.frames.back()) << "the frames drew something that changed";
}

}  // namespace
