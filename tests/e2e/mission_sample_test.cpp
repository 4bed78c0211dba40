// The sample mission played headless on the whole sample data set from fed host input: the boot
// screens, the title, a new profile typed on the keyboard, the main menu, the level select
// scrolled to the sample level and the difficulty question; then level 10 as the menus started
// it, walked and played by the keys and the mouse of the sample configuration (the trigger
// through the test's fire button): the pistol by the start, the checkpoint on the steps, the
// lever and the yard door, the corridor guard's scripted round, the fight, the loudspeaker's
// line, the checkpoint and a retry from it, the storehall's guard and the alarm panel, the
// exit's scene that ends the level with its statistics, and the way back to the main menu. A
// second case plays the same recorded input twice and compares what was drawn and where
// everything ended up.
#include "e2e/key_walk.h"
#include "e2e/sample_run.h"
#include "frontend/menu_walk.h"

#include "camera/camera.h"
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
#include "platform/win32_cfg.h"
#include "platform/win32_profile.h"
#include "player/player.h"
#include "player/playergun.h"
#include "player/playercontext.h"
#include "player/playergunhands.h"
#include "props/door.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/switch.h"
#include "vm/vm.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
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

constexpr i32 SAMPLE_LOUDSPEAKER_LINE = 6096;   // the corridor's call to the exit
constexpr u8 KEY_E = 0x12, KEY_2 = 0x03;
constexpr u8 KEY_W = KeyWalk::KEY_W, KEY_S = KeyWalk::KEY_S, KEY_A = KeyWalk::KEY_A, KEY_D = KeyWalk::KEY_D;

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
        // Minutes of frames: what they drew is not kept (the twin records its own).
        recording_ = nullOutputRecording();
        nullOutputRecord(0);
        nullOutputClearCalls();
    }
    void TearDown() override {
        nullOutputRecord(recording_);
        playerSetFireForTests(0, 0);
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

    // The sample configuration's controls, as the data set writes them: W, S, A and D the move
    // stick, E the use button, the second mouse button the aim and the first the fire; the
    // profile's control scheme 1.
    static void sampleControls() {
        cfgLoad("orvane.cfg");
        ctrlReadBindings();
        statsGetProfileControls(0)->version = 1;
        if (player()) playerLoadControlMap(player());
    }

    // The walks by the move keys; each frame of a walk, the look of `everyFrame_`.
    bool walkTo(f32 x, f32 z, f32 reach = 0.5f, i32 limit = 1200) {
        keys_.everyFrame = everyFrame_;
        return keys_.walkTo(x, z, reach, limit);
    }
    static std::string at() { return KeyWalk::at(); }
    bool walkToPad(i32 id, f32 reach = 0.5f, i32 limit = 1200) {
        const PadRecord* p = padFindById(id);
        return p && walkTo(p->x, p->z, reach, limit);
    }

    // The degrees the player's look is turned away from `guard`'s middle, about the vertical.
    static f32 lookOff(const PropRecord* guard) {
        const Vector3& l = player()->lookDir;
        const f32 want = std::atan2(guard->position[0] - me()->position[0], guard->position[2] - me()->position[2]);
        f32 d = (want - std::atan2(l.x, l.z)) * 57.29578f;
        while (d > 180.0f) d -= 360.0f;
        while (d < -180.0f) d += 360.0f;
        return d;
    }
    // The player raises the pistol with the aim held (the aim takes the guard he faces), turns
    // the look the rest of the way onto `guard` with the mouse and fires at him until he falls
    // (at most `limit` presses), each once the look is within half a degree of him or after 60
    // frames of turning. The mouse to the right turns the look to the right and the look follows
    // it with a lag, so the loop moves it a little at a time. The presses are 30 frames apart,
    // past the pistol's interval. The presses.
    i32 shootAt(PropRecord* guard, i32 limit) {
        runFrames({aimDown()});
        const std::vector<std::string> passes = hudPassesOver(40);
        EXPECT_TRUE(drew(passes, "hudDrawWeaponDisplay(right)"))
            << "the HUD shows the raised pistol's rounds: " << testing::PrintToString(passes) << " aiming "
            << player()->aiming << " weapon " << chrRecordOf(me())->weapon << " hand " << player()->gunHand[1].state;
        EXPECT_TRUE(drew(passes, "hudDrawMeter")) << "the HUD shows the player's meter";
        i32 presses = 0;
        while (presses < limit && chrGetHealth(guard) > 0.0f) {
            for (i32 f = 0; f < 60 && std::fabs(lookOff(guard)) > 0.5f; ++f) {
                FlowInput turn;
                turn.dx = static_cast<i32>(std::clamp(-lookOff(guard), -15.0f, 15.0f));
                if (turn.dx == 0) turn.dx = lookOff(guard) > 0.0f ? -1 : 1;
                runFrames({turn});
            }
            runFrames({fireDown(), fireUp()});
            ++presses;
            runFrames(30);
        }
        runFrames({aimUp()});
        return presses;
    }
    // A frame in which a mouse button goes down or up.
    static FlowInput mouseButton(u32 button, bool down) {
        FlowInput in;
        (down ? in.buttonsDown : in.buttonsUp) = {button};
        return in;
    }
    // The first mouse button, "MOUSE_BUT0" of the configuration: fire while aiming.
    static FlowInput fireDown() { return mouseButton(0, true); }
    static FlowInput fireUp() { return mouseButton(0, false); }
    // The second mouse button, "MOUSE_BUT1" of the configuration.
    static FlowInput aimDown() { return mouseButton(1, true); }
    static FlowInput aimUp() { return mouseButton(1, false); }

    // The HUD's passes drawn over the next `frames` frames, each once, in their first order.
    std::vector<std::string> hudPassesOver(i32 frames) {
        hudPasses().clear();
        hudSetTrace([](const char* pass) {
            if (std::find(hudPasses().begin(), hudPasses().end(), pass) == hudPasses().end()) hudPasses().push_back(pass);
        });
        runFrames(frames);
        hudSetTrace(nullptr);
        return hudPasses();
    }
    static std::vector<std::string>& hudPasses() {
        static std::vector<std::string> passes;
        return passes;
    }
    static bool drew(const std::vector<std::string>& passes, const char* pass) {
        return std::find(passes.begin(), passes.end(), pass) != passes.end();
    }
    // The texts of the notices player 0's HUD shows of `kind`.
    static std::vector<std::string> noticesShown(i32 kind) {
        std::vector<std::string> out;
        for (const HudNotice& n : g_hudPlayers[0].notices)
            if ((n.flags & HUD_NOTICE_SHOWN) && n.kind == kind) out.push_back(n.text);
        return out;
    }

    KeyWalk keys_{[this](const FlowInput& in) { runFrames({in}); }};
    u32 recording_ = 0;
    std::function<void()> everyFrame_;   // a look at the game after each frame of a walk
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

    // ---- The level, played from here on by the keys and the mouse of the sample configuration
    // (the trigger through the test's fire button): the pistol and its rounds lie by the start,
    // and walking over them takes them.
    startLevel(mission);
    sampleControls();
    runFrames(150);
    ASSERT_EQ(g_gameRunningLevel, LEVEL_SAMPLE) << "step 4: the mission's level runs";
    ASSERT_NE(me(), nullptr) << "step 4: the player is in the level";
    std::vector<PropRecord*> loose = loosePlacedPickups();
    ASSERT_EQ(loose.size(), 2u) << "step 4: the pickup rows made the pistol and a box of its rounds";
    if (pickupOf(loose[0])->kind != PICKUP_KIND_WEAPON) std::swap(loose[0], loose[1]);
    PropRecord* pistol = loose[0];
    ASSERT_EQ(pickupOf(pistol)->kind, PICKUP_KIND_WEAPON) << "step 4: the pistol by the start";
    const PadRecord* by = padFindById(1002);
    ASSERT_NE(by, nullptr);
    EXPECT_NEAR(pistol->position[0], by->x, 0.01f) << "step 4: it lies at its pad";
    EXPECT_NEAR(pistol->position[2], by->z, 0.01f) << "step 4: it lies at its pad";
    ChrRecord* mine = chrRecordOf(me());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->gunOwned[PISTOL], 0u) << "step 4: the player starts without it";
    ASSERT_TRUE(walkTo(pistol->position[0], pistol->position[2], 0.3f)) << "step 4: the walk to the pistol" << at();
    runFrames(2);
    EXPECT_NE(mine->gunOwned[PISTOL], 0u) << "step 4: the pistol went into the inventory";
    EXPECT_GT(roundsOf(mine), 0u) << "step 4: with its rounds";
    EXPECT_FALSE(noticesShown(HUD_NOTICE_PICKUP).empty()) << "step 4: the HUD tells of the pickup";
    // The pistol taken into the hand by its hot key, 2 (the pistols' class).
    runFrames({press(KEY_2)});
    runFrames({release(KEY_2)});
    EXPECT_EQ(mine->weapon, PISTOL) << "step 4: the pistol is the weapon in hand";

    // ---- Up the steps the level action takes its first checkpoint and plays its short scene.
    ASSERT_TRUE(walkToPad(1003)) << "step 5: the walk up the steps" << at();
    for (i32 f = 0; f < 600 && !saveCanRestore(1); ++f) runFrames(1);   // once the level action waits there
    ASSERT_EQ(saveCanRestore(1), 1u) << "step 5: the checkpoint on the steps";
    {
        const std::vector<std::string> lines = noticesShown(HUD_NOTICE_PICKUP);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Checkpoint reached"), lines.end())
            << "step 5: the HUD tells of the checkpoint: " << testing::PrintToString(lines);
    }
    runFrames(360);

    // ---- The lever in the hall opens the yard door.
    PropRecord* lever = findProp([](const PropRecord* q) {
        const SwitchRecord* s = switchOf(q);
        return s && s->id == LEVER_ID;
    });
    ASSERT_NE(lever, nullptr) << "step 6: the hall's lever";
    PropRecord* yard = findProp([](const PropRecord* q) {
        const DoorRecord* d = doorOf(q);
        return d && d->kind == DOOR_KIND_DOUBLE_SLIDE;
    });
    ASSERT_NE(yard, nullptr) << "step 6: the yard door";
    ASSERT_EQ(doorOf(yard)->state, DOOR_CLOSED) << "step 6: the yard door starts closed";
    ASSERT_TRUE(walkToPad(1006)) << "step 6: the walk into the hall" << at();
    // Along the wall to the lever, to face it.
    ASSERT_TRUE(walkTo(lever->position[0] - 2.5f, lever->position[2], 0.3f)) << "step 6: the walk to the lever" << at();
    ASSERT_TRUE(walkTo(lever->position[0] - 0.8f, lever->position[2], 0.2f)) << "step 6: the walk to the lever" << at();
    runFrames(10);
    EXPECT_EQ(player()->actionSlots[0], static_cast<u32>(PLAYER_ACT_USE)) << "step 6: the use is offered at the lever";
    // E, the use button: the player steps up to the lever and pulls it by hand.
    runFrames({press(KEY_E), release(KEY_E)});
    for (i32 f = 0; f < 120 && switchOf(lever)->on == 0; ++f) runFrames(1);
    EXPECT_EQ(switchOf(lever)->on, 1) << "step 6: the lever takes the pull" << at();
    for (i32 f = 0; f < 120 && doorOf(yard)->state != DOOR_OPEN; ++f) runFrames(1);
    EXPECT_EQ(doorOf(yard)->state, DOOR_OPEN) << "step 6: the door opened after the lever";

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

    // ---- Through the door into the yard, in line with the corridor: the guard notices the
    // player, and the level takes his round away so that he fights.
    ASSERT_TRUE(walkToPad(1008)) << "step 8: the walk through the yard door" << at();
    ASSERT_TRUE(walkToPad(1009)) << "step 8: the walk across the yard" << at();
    bool noticed = false;
    for (i32 f = 0; f < 1200 && !noticed; ++f) {
        runFrames(1);
        noticed = sampleMissionPatrolScript() == 0;
    }
    ASSERT_TRUE(noticed) << "step 8: the corridor's guard noticed the player and left his round";
    EXPECT_FALSE(aiBehaviourIs(patrol, AIB_RUN_SCRIPTS)) << "step 8: the scripts let him go";

    // ---- He turns on the player: his alert goes out as an event, he reports to the far end's
    // alarm by radio, and he shoots at the player.
    {
        PropRecord* guard = patrol->obj.get();
        const u32 roundsBefore = roundsOf(patrol);
        const f32 myHealthBefore = chrGetHealth(me());
        bool fought = false, eventLive = false, alarmRaised = false, fired = false;
        for (i32 f = 0; f < 900 && !(fought && eventLive && alarmRaised && fired && chrGetHealth(me()) < myHealthBefore); ++f) {
            runFrames(1);
            fought = fought || aiBehaviourIs(patrol, AIB_FIGHT);
            eventLive = eventLive || eventFindBySource(guard, 0x800010) != EVENT_NONE;
            alarmRaised = alarmRaised || alarmIsRaised(alarmGetChrZone(guard));
            fired = fired || roundsOf(patrol) < roundsBefore;
        }
        EXPECT_TRUE(fought) << "step 8: the guard fights" << at();
        EXPECT_TRUE(eventLive) << "step 8: his alert is a live event" << at();
        EXPECT_TRUE(alarmRaised) << "step 8: his zone went into alarm" << at();
        EXPECT_TRUE(fired) << "step 8: he fired at the player" << at();
        EXPECT_LT(chrGetHealth(me()), myHealthBefore) << "step 8: and hurt him" << " (behaviour " << patrol->behaviour[0]
                                                        << " step " << patrol->step << ")";
        ASSERT_GT(chrGetHealth(me()), 0.0f) << "step 8: the player is still standing";
    }

    // ---- The fight: the pistol raised and fired at the guard until he drops.
    PropRecord* enemy = patrol->obj.get();
    walkTo(mkdata::SAMPLE_CORRIDOR_MIN[0] - 0.6f, 5.0f, 0.3f, 300);   // at the opening, on the yard's side
    for (i32 f = 0; f < 400 && std::hypot(enemy->position[0] - me()->position[0], enemy->position[2] - me()->position[2]) > 6.0f; ++f)
        runFrames(1);
    const f32 shotsBefore = statsGet(STAT_SHOTS, 0), hitsBefore = statsGet(STAT_SHOTS_HIT, 0);
    const f32 killsBefore = statsGet(STAT_KILLS, 0);
    const f32 healthBefore = chrGetHealth(enemy);
    const i32 shots = shootAt(enemy, 12);
    EXPECT_EQ(statsGet(STAT_SHOTS, 0) - shotsBefore, static_cast<f32>(shots)) << "step 9: the statistics count the shots";
    EXPECT_GT(shots, 1) << "step 9: one shot does not kill";
    EXPECT_GT(healthBefore, 0.0f) << "step 9: the guard was alive";
    ASSERT_EQ(chrGetHealth(enemy), 0.0f) << "step 9: the player's shots killed the guard after " << shots << " presses" << at();
    EXPECT_GE(statsGet(STAT_SHOTS_HIT, 0) - hitsBefore, 2.0f) << "step 9: the statistics count the hits";
    EXPECT_EQ(statsGet(STAT_KILLS, 0) - killsBefore, 1.0f) << "step 9: and the kill";
    EXPECT_TRUE(patrol->moveMode & CHR_MOVE_DYING) << "step 9: and falls";
    runFrames(120);

    // ---- The corridor's entrance: the second checkpoint, the loudspeaker's line with its
    // subtitle and the last objective; then a retry from the checkpoint.
    // Just past the opening, at the entrance's pad: the body stops by the pad it stands at.
    // The level action takes the checkpoint as it enters its corridor stage: where the player
    // was then is where a retry puts him.
    f32 atX = 0.0f, atZ = 0.0f;
    bool taken = false;
    const auto mark = [&] {
        if (taken || lvVarGetInt(0) != 3) return;
        taken = true;
        atX = me()->position[0], atZ = me()->position[2];
    };
    everyFrame_ = mark;
    ASSERT_TRUE(walkTo(41.2f, 5.0f, 0.1f)) << "step 10: the walk into the corridor" << at();
    everyFrame_ = nullptr;
    for (i32 f = 0; f < 120 && !taken; ++f) {
        runFrames(1);
        mark();
    }
    ASSERT_TRUE(taken) << "step 10: the level action reaches its corridor stage" << at();
    runFrames(1);
    ASSERT_EQ(saveCanRestore(1), 1u) << "step 10: the corridor's checkpoint";
    {
        bool spoken = false;
        for (i32 f = 0; f < 120 && !spoken; ++f) {
            runFrames(1);
            spoken = alarmSpeakerLine() == SAMPLE_LOUDSPEAKER_LINE && std::string(hudSubtitleSpeaker()) == "Tannoy";
        }
        EXPECT_TRUE(spoken) << "step 10: the loudspeaker speaks its line with a subtitle";
        EXPECT_TRUE(drew(hudPassesOver(2), "hudDrawSubtitle")) << "step 10: the HUD draws the subtitle";
        EXPECT_EQ(objGetState(2), 1u) << "step 10: the last objective shows";
    }
    const i32 doorThen = doorOf(yard)->state == DOOR_CLOSED ? 0 : 1;
    const u32 roundsThen = roundsOf(chrRecordOf(me()));
    walkToPad(mkdata::SAMPLE_PAD_CORRIDOR_MID, 0.5f, 120);
    runFrames(30);
    gameRetryLevel(1);
    ASSERT_EQ(g_gameRetryFromCheckpoint, 1) << "step 11: the retry is from the checkpoint";
    restartLevel();
    sampleControls();
    runFrames(2);
    ASSERT_NE(me(), nullptr);
    // Where the walk was when the level action took it, a few steps before it stopped.
    EXPECT_NEAR(me()->position[0], atX, 0.25f) << "step 11: the player is back at the checkpoint";
    EXPECT_NEAR(me()->position[2], atZ, 0.25f) << "step 11: the player is back at the checkpoint";
    EXPECT_NE(chrRecordOf(me())->gunOwned[PISTOL], 0u) << "step 11: with the pistol";
    EXPECT_EQ(roundsOf(chrRecordOf(me())), roundsThen) << "step 11: and the rounds it had";
    yard = findProp([](const PropRecord* q) {
        const DoorRecord* d = doorOf(q);
        return d && d->kind == DOOR_KIND_DOUBLE_SLIDE;
    });
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(doorOf(yard)->state == DOOR_CLOSED ? 0 : 1, doorThen) << "step 11: the yard door as it was";
    const ChrRecord* dead = chrTagged(mkdata::SAMPLE_TAG_PATROL);
    EXPECT_TRUE(!dead || aiBehaviourIs(dead, AIB_DEAD)) << "step 11: the corridor's guard stays dead";

    // ---- Down the corridor into the storehall: its guard at his post and the one who came
    // down off the ledge by its door are fought too; the alarm panel on the far wall raises
    // the far end's alarm.
    post = chrTagged(mkdata::SAMPLE_TAG_POST);
    ChrRecord* ledge = chrTagged(mkdata::SAMPLE_TAG_LEDGE);
    ASSERT_NE(post, nullptr) << "step 12: the storehall's guard";
    ASSERT_NE(ledge, nullptr) << "step 12: the ledge's guard";
    PropRecord* panel = findProp([](const PropRecord* q) {
        const SwitchRecord* s = switchOf(q);
        return s && s->id == 8;
    });
    ASSERT_NE(panel, nullptr) << "step 12: the alarm panel";
    EXPECT_EQ(alarmGroupIsInAlarm(1), 0) << "step 12: the far end is quiet before";
    ASSERT_TRUE(walkToPad(mkdata::SAMPLE_PAD_CORRIDOR_END)) << "step 12: the walk down the corridor" << at();
    ASSERT_TRUE(walkToPad(mkdata::SAMPLE_PAD_STOREHALL)) << "step 12: the walk into the storehall" << at();
    {
        // Walked in facing the guard at his post, the aim takes him; then the player steps
        // towards the other by the door, to face him, and fires again.
        i32 presses = shootAt(post->obj.get(), 12);
        ASSERT_EQ(chrGetHealth(post->obj.get()), 0.0f)
            << "step 12: the storehall's guard died of the player's shots after " << presses << " presses" << at();
        runFrames(60);
        const PropRecord* l = ledge->obj.get();
        const f32 dx = l->position[0] - me()->position[0], dz = l->position[2] - me()->position[2];
        const f32 d = std::hypot(dx, dz);
        ASSERT_GT(d, 1.5f) << "step 12: the ledge's guard keeps his distance" << at();
        walkTo(me()->position[0] + dx * 0.6f / d, me()->position[2] + dz * 0.6f / d, 0.2f, 120);
        presses = shootAt(ledge->obj.get(), 12);
        ASSERT_EQ(chrGetHealth(ledge->obj.get()), 0.0f)
            << "step 12: the ledge's guard died of the player's shots after " << presses << " presses" << at();
    }
    EXPECT_GT(chrGetHealth(me()), 0.0f) << "step 12: the player came through the fight";
    ASSERT_TRUE(walkTo(panel->position[0] - 0.9f, panel->position[2], 0.3f)) << "step 12: the walk to the panel" << at();
    runFrames(10);
    EXPECT_EQ(player()->actionSlots[0], static_cast<u32>(PLAYER_ACT_USE)) << "step 12: the use is offered at the panel";
    runFrames({press(KEY_E), release(KEY_E)});
    runFrames(120);
    EXPECT_EQ(alarmGroupIsInAlarm(1), 1) << "step 12: the panel raised the far end's alarm";

    // ---- The exit: the last objective met, a short scene, and the script completes the level;
    // the statistics keep its time.
    bool scene = false;
    everyFrame_ = [&scene] { scene = scene || vmIsCutsceneRunning() != 0; };
    ASSERT_TRUE(walkToPad(mkdata::SAMPLE_PAD_EXIT)) << "step 13: the walk to the exit" << at();
    everyFrame_ = nullptr;
    for (i32 f = 0; f < 600 && !(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED); ++f) {
        runFrames(1);
        scene = scene || vmIsCutsceneRunning() != 0;
    }
    EXPECT_EQ(objGetState(2), 2u) << "step 13: the last objective is met at the exit";
    EXPECT_TRUE(scene) << "step 13: the exit's scene ran";
    ASSERT_NE(g_gameSetupCurrent.result & GAME_RESULT_COMPLETED, 0u) << "step 13: the exit completed the level";
    EXPECT_GT(statsGet(STAT_LEVEL_TIME, 0), 2.0f) << "step 13: the statistics kept the level's time";
    EXPECT_EQ(statsGet(STAT_KILLS, 0), 3.0f) << "step 13: and the three kills, the first kept through the retry";
    EXPECT_GE(statsGet(STAT_SHOTS, 0), 12.0f) << "step 13: and the shots";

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
