// Level 60 on the sample data set, played from the main menu: a new profile, Play, the first
// level, the opening cutscene, then the medical facility from the weak start in the cell through
// the heal, the surgery and the lift to its completion and back to the menus, walked by the move
// keys of the sample configuration.
#include "frontend/menu_walk.h"

#include "anim/anim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "core/gui.h"
#include "core/maths.h"
#include "core/ctrl.h"
#include "core/time.h"
#include "cutscene/cscamera.h"
#include "e2e/key_walk.h"
#include "e2e/pad_input.h"
#include "e2e/sample_run.h"
#include "enemy/ai.h"
#include "enemy/aiscript.h"
#include "enemy/chrscriptreact.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "game/stats.h"
#include "platform/win32_profile.h"
#include "frontend/screens.h"
#include "host/file.h"
#include "host/null/file_null.h"
#include "hud/hudinventory.h"
#include "hud/terminals/term.h"
#include "levels/lv60.h"
#include "levels/lv60int.h"
#include "levels/lvprops.h"
#include "lv/lvservices.h"
#include "model/obinstance.h"
#include "platform/win32_cfg.h"
#include "platform/win32_main.h"
#include "player/player.h"
#include "player/playeraim.h"
#include "player/playercontext.h"
#include "player/psi.h"
#include "props/prop.h"
#include "character/damage.h"
#include "props/door.h"
#include "props/motion.h"
#include "props/propaction.h"
#include "props/switch.h"
#include "vm/vm.h"
#include "vm/vmcutscene.h"
#include "world/pad.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Level60 : public MenuWalk {
protected:
    void SetUp() override {
        MenuWalk::SetUp();
        writeSampleStrings();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        savedLanguage_ = winLanguage;
        statsInit();
        g_frontend.firstEntry = 1;
    }
    void TearDown() override {
        g_gameLevelChange = 0;
        MenuWalk::TearDown();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        winLanguage = savedLanguage_;
    }
    bool runUntilLevelChange(i32 limit) {
        for (i32 f = 0; f < limit && !g_gameLevelChange; ++f) {
            if (f % 60 == 30) runFrames({flowKeyDown(KEY_TAB), flowKeyUp(KEY_TAB)});
            else runFrames(1);
        }
        return g_gameLevelChange != 0;
    }
    // Frames until the test holds, at most `limit`.
    template <class F> bool runUntil(F done, i32 limit) {
        for (i32 f = 0; f < limit; ++f) {
            if (done()) return true;
            runFrames(1);
        }
        return done();
    }
    // The sample configuration's controls (W, A, S, D the move stick, E the use), as the
    // data set writes them, on the profile's control scheme 1.
    static void sampleControls() {
        cfgLoad("orvane.cfg");
        ctrlReadBindings();
        statsGetProfileControls(0)->version = 1;
        if (PlayerRecord* p = playerGet(0)) playerLoadControlMap(p);
    }
    // The player walked by the move keys to a pad of the level.
    bool walkToPad(i32 padId, f32 reach = 0.4f, i32 limit = 1200) {
        const PadRecord* pad = padFindById(padId);
        return pad && keys_.walkTo(pad->x, pad->z, reach, limit);
    }
    // A frame in which a mouse button goes down or up: the first ("MOUSE_BUT0", the fire and the
    // power) or the second ("MOUSE_BUT1", the aim).
    static FlowInput mouseButton(u32 button, bool down) {
        FlowInput in;
        (down ? in.buttonsDown : in.buttonsUp) = {button};
        return in;
    }
    // The degrees the player's look is turned away from `o`, about the vertical.
    static f32 lookOff(const PropRecord* o) {
        const PlayerRecord* p = playerGet(0);
        const PropRecord* me = p->chrProp.get();
        const f32 want = std::atan2(o->position[0] - me->position[0], o->position[2] - me->position[2]);
        f32 d = (want - std::atan2(p->lookDir.x, p->lookDir.z)) * 57.29578f;
        while (d > 180.0f) d -= 360.0f;
        while (d < -180.0f) d += 360.0f;
        return d;
    }
    static constexpr u8 KEY_Z = 0x2C;  // the powers' list of the sample configuration
    static constexpr u8 KEY_E = 0x12;  // the use button
    i32 savedLanguage_ = 0;
    KeyWalk keys_{[this](const FlowInput& in) { runFrames({in}); }};
};

TEST_F(Level60, FromTheMainMenuThroughTheFacilityToItsEndAndBack) {
    writeWholeSampleDataSet(".", "mkdata.out");
    ASSERT_FALSE(HasFatalFailure());
    // The menus: a new profile, Play, the first picture, the harder answer.
    enterMenus();
    newProfile("Ada");
    runFrames(30);
    ASSERT_EQ(shownRow(), &frontendScreenTable[SCREEN_MAIN_MENU]);
    choose(1);
    runFrames(30);
    guiSetCursorPixel(guiLayout.originX + guiLayout.scaleX * 50.5f, guiLayout.originY + guiLayout.scaleY * 50.5f);
    pressReturn();
    runFrames(30);
    ASSERT_EQ(g_frontend.chosenLevel, 60);
    choose(2);
    g_gameLevelChange = 0;
    runFrames(40);
    ASSERT_NE(g_gameLevelChange, 0);
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);   // the opening cutscene
    ASSERT_TRUE(runUntilLevelChange(60 * 120));
    ASSERT_EQ(g_gameSetupPending.level, 60);
    g_gameLevelChange = 0;
    startLevel(g_gameSetupPending);
    ASSERT_EQ(g_gameRunningLevel, 60);
    ASSERT_TRUE(runUntil([] { return g_gameState == GAME_STATE_PLAYING; }, 600));
    runFrames(3);
    // The level's own animations are loaded with it: the two scenes' camera and player parts,
    // the bed's clamps and their rest.
    for (i32 id : {702, 703, 704, 705, 706, 707}) EXPECT_NE(animGetData(id), nullptr) << "animation " << id;
    // The two scenes' camera parts are the level's camera tracks, in the order of their ids:
    // the first key of the waking's is the eye over the cell's door, looking down at the bed.
    EXPECT_EQ(csCameraTrackAnim(0), animGetData(702));
    EXPECT_EQ(csCameraTrackAnim(1), animGetData(706));
    EXPECT_EQ(csCameraTrackAnim(2), nullptr);
    EXPECT_EQ(csCameraTrackFrames(0), 300);
    {
        f32 key[8] = {};
        csCameraTrackSample(0, 0, key);
        EXPECT_FLOAT_EQ(key[0], 5.4f);
        EXPECT_FLOAT_EQ(key[1], 2.6f);
        EXPECT_FLOAT_EQ(key[2], 5.6f);
        EXPECT_FLOAT_EQ(key[7], 18.0f) << "the lens";
        const Quaternion q = {key[3], key[4], key[5], key[6]};
        Matrix4 m;
        quatToMtx(&m, &q);
        const f32 to[3] = {2.5f - 5.4f, 0.6f - 2.6f, 1.8f - 5.6f};
        const f32 len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        for (i32 k = 0; k < 3; ++k) EXPECT_NEAR(m.m[k], to[k] / len, 1e-5f) << "the look, axis " << k;
        EXPECT_GT(m.m[5], 0.0f) << "the up stays up";
    }
    PropRecord* bed = lvFindTagged(static_cast<i32>(lv60Tag("bed1")));
    ASSERT_NE(bed, nullptr);
    EXPECT_TRUE(animIsCurrent(bed, 705)) << "the surgery's bed shows its clamps at rest";
    const AnimTrack* clamps = animCurrentTrack(bed);
    ASSERT_NE(clamps, nullptr);
    EXPECT_GT(clamps->time, 0.0f) << "the clamps come to rest out of sight";
    // The surgery's furnishings, each set up by the level's installer for its definition: the
    // drip stand, the trolley and the small things on it move on their motion, the small things
    // are left out of the aim's scans, the fittings show their first part only.
    const auto objectOfDef = [](i32 def) -> PropRecord* {
        PropRecord* props = propGetArray();
        for (i32 i = 0; i < PROP_MAX; ++i)
            if (props[i].def == def && props[i].type == 1 && !(props[i].flags & PROP_FLAG_FREE)) return &props[i];
        return nullptr;
    };
    for (const i32 def : {580, 582, 584, 585, 586, 587, 588, 589, 590, 591}) {
        PropRecord* o = objectOfDef(def);
        ASSERT_NE(o, nullptr) << "definition " << def;
        const bool fitting = def == 582 || def == 585 || def == 586;
        EXPECT_EQ(o->motion != 0, !fitting) << def;
        if (!fitting) EXPECT_NE(o->flags & 0x10u, 0u) << def << ": moved by its motion";
        if (def >= 587) EXPECT_EQ(o->flags & PROP_FLAG_VISIBLE, 0u) << def << ": not offered to the aim";
        if (fitting) {
            ASSERT_NE(o->model.get(), nullptr) << def;
            EXPECT_EQ(o->model->partMask, 1u) << def;
        }
    }

    // The weak start in the cell.
    PlayerRecord* p = playerGet(0);
    ASSERT_NE(p, nullptr);
    PropRecord* me = p->chrProp.get();
    ASSERT_NE(me, nullptr);
    Lv60State* s = lv60State();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(objGetState(0), 1u) << "out of the cell: shown";
    EXPECT_EQ(aiGlobalFlagTest(11), 1u);
    EXPECT_NEAR(me->health, me->maxHealth * 0.1f, 1e-4f);
    EXPECT_EQ(lvTickHas(lv60Weakness), 1);
    EXPECT_EQ(lvTickHas(lv60Voice), 1);
    EXPECT_EQ(lv60PlayerVoice(), 2603);
    // The waking scene plays first; the weakness waits for it. The player's part is played by
    // its double, which wakes in the cell (703) while the player is out of sight; the player
    // then stands where the double ended.
    EXPECT_TRUE(vmIsCutsceneRunning());
    EXPECT_FLOAT_EQ(s->stamina, 0.1f);
    const f32 wokeAt[3] = {me->position[0], me->position[1], me->position[2]};
    ASSERT_TRUE(runUntil([] { return vmCutsceneState()->doubleHandle != 0 && !vmCutsceneStarting(); }, 60))
        << "the double takes the player's place";
    PropRecord* wakeDouble = vmPropFromHandle(vmCutsceneState()->doubleHandle);
    ASSERT_NE(wakeDouble, nullptr);
    ASSERT_TRUE(runUntil([&] { return animIsCurrent(wakeDouble, 703) != 0; }, 30)) << "it wakes in the cell";
    EXPECT_TRUE(me->flags & PROP_FLAG_HIDDEN) << "the player is out of sight";
    EXPECT_NEAR(wakeDouble->position[0], wokeAt[0], 1e-3f) << "where the player lay";
    EXPECT_NEAR(wakeDouble->position[2], wokeAt[2], 1e-3f);
    f32 endAt[3] = {};
    ASSERT_TRUE(runUntil(
        [&] {
            if (const PropRecord* d = vmPropFromHandle(vmCutsceneState()->doubleHandle))
                for (i32 k = 0; k < 3; ++k) endAt[k] = d->position[k];
            return !vmIsCutsceneRunning();
        },
        60 * 10))
        << "the waking scene ends";
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u) << "the double is gone";
    EXPECT_FALSE(me->flags & PROP_FLAG_HIDDEN);
    EXPECT_NEAR(me->position[0], endAt[0], 1e-3f) << "the player stands where the double ended";
    EXPECT_NEAR(me->position[2], endAt[2], 1e-3f);
    runFrames(2);
    EXPECT_GE(s->stamina, 0.6f) << "the weakness watch ran";
    EXPECT_LT(p->walkSpeed, 4.75f + 1e-4f);
    EXPECT_TRUE(animIsCurrent(bed, 705));
    EXPECT_FLOAT_EQ(clamps->time, animGetData(705)->duration) << "played to its last frame and held there";
    EXPECT_EQ(clamps->endReached, 1u);

    // The locked cell door: the voice runs on to 2486 and the player must act.
    PropRecord* cellDoor = doorGetPropById(lv60Tag("CELL"));
    ASSERT_NE(cellDoor, nullptr);
    EXPECT_EQ(cellDoor->def, 562);
    ASSERT_NE(doorOf(cellDoor)->flags & DOOR_LOCKED, 0u);
    u32 notice = 566;
    lv60DoorLocked(cellDoor, 0, &notice);
    ASSERT_TRUE(runUntil([] { return aiGlobalFlagTest(1) != 0; }, 60 * 120)) << "line " << s->voiceLine;
    EXPECT_EQ(s->voiceLine, 2473) << "back to the restart line";

    // The exit switch, worked by a power: the power target scan offers it (telekinesis is the
    // level's first power); used, it frees the cell door, adds the cell door watch and calls the
    // guards.
    SwitchRecord* exit = switchGetById(static_cast<i32>(lv60Tag("Bts1")));
    ASSERT_NE(exit, nullptr);
    ASSERT_EQ(p->psi.power, PSI_TELEKINESIS);
    currentPlayer = p;  // as the scan does, from the player's tick
    EXPECT_EQ(playerIsTargetCandidate(exit->prop.get()), 1u) << "a switch the powers reach";
    currentPlayer = nullptr;
    // From here on the player is played by the keys and the mouse of the sample configuration:
    // without its bindings the aim button means nothing.
    sampleControls();
    PropRecord* exitProp = exit->prop.get();
    // The aim held (the second mouse button) with telekinesis chosen, the mouse turns the look
    // round to the switch behind the player (a step of the mouse under a tenth of the look axis
    // does not turn the aimed body).
    runFrames({mouseButton(1, true)});
    const f32 offAtFirst = lookOff(exitProp);
    EXPECT_GT(std::fabs(offAtFirst), 90.0f) << "the switch is behind the waking player";
    i32 turned = 0;
    for (; turned < 60 * 30 && std::fabs(lookOff(exitProp)) > 10.0f; ++turned) {
        FlowInput turn;
        const f32 off = lookOff(exitProp);
        turn.dx = static_cast<i32>(std::clamp(-2.0f * off, -40.0f, 40.0f));
        if (std::abs(turn.dx) < 12) turn.dx = off > 0.0f ? -12 : 12;
        runFrames({turn});
    }
    EXPECT_EQ(p->aiming, 1u) << "the aim button holds the aim";
    ASSERT_LE(std::fabs(lookOff(exitProp)), 10.0f) << "the mouse turns the aimed look to the switch";
    // The view swings round with the aimed body, so the switch is drawn and the scan marks it;
    // a flick of the mouse towards the marker (a step long enough to take the look axis past
    // its flick reach) takes it as the power's target.
    runFrames(30);
    ASSERT_EQ(playerTargetMarkerCount(), 1) << "the switch is marked";
    const PlayerTargetMarker marker = playerTargetMarkers()[0];
    EXPECT_EQ(marker.handle, exitProp->handle);
    FlowInput flick;
    flick.dx = static_cast<i32>(std::lround(120.0f * marker.dirX));
    flick.dy = static_cast<i32>(std::lround(-120.0f * marker.dirY));
    runFrames({flick});
    runFrames(1);
    ASSERT_TRUE(runUntil([&] { return p->powerTarget == exitProp->handle; }, 10))
        << "the switch is the power's target, not " << p->powerTarget;
    // The power held on it (the first mouse button): the telekinesis grips it until it is used.
    runFrames({mouseButton(0, true)});
    bool gripped = false;
    ASSERT_TRUE(runUntil(
        [&] {
            gripped = gripped || (exitProp->tkStrength > 0.0f && (exitProp->frameFlags & PROP_FRAME_POWER_HELD));
            return exit->on != 0;
        },
        60 * 3))
        << "the held power works the switch, strength " << exitProp->tkStrength;
    EXPECT_TRUE(gripped) << "the switch is held by the power, its grip growing";
    runFrames({mouseButton(0, false)});
    runFrames({mouseButton(1, false)});
    EXPECT_EQ(exit->on, 1);
    EXPECT_EQ(doorOf(cellDoor)->flags & DOOR_LOCKED, 0u) << "the switch frees the cell door";
    EXPECT_EQ(objGetState(0), 2u);
    EXPECT_EQ(lvTickHas(lv60CellWatch), 1);
    EXPECT_EQ(aiGlobalFlagTest(11), 0u) << "the guards are called";
    // Each called character starts its patrol of the call, whose script it now runs.
    struct Called {
        const char* name;
        u32 tag;
        i32 patrol;
    };
    for (const Called& c : {Called{"GUAR", lv60Tag("GUAR"), 1002}, Called{"FATG", lv60Tag("FATG"), 1003},
                            Called{"DOC1", lv60Tag("DOC1"), 1001}, Called{"DOC2", lv60Tag("DOC2"), 1000}}) {
        PropRecord* who = chrFindByTag(c.tag);
        ASSERT_NE(who, nullptr) << c.name;
        EXPECT_EQ(aiPatrolOf(who), c.patrol) << c.name;
        EXPECT_NE(vmChrScriptCurrent(aiScriptLists(chrRecordOf(who))), 0u) << c.name << " runs its patrol's script";
    }
    runFrames(2);
    // Out of the cell to pad 1081: the heal cutscene, then the heal. The scene starts once the
    // player's pad is 1081, while the keys still walk it on; it has the player in it too: its
    // double gathers itself in the corridor (707) while the player is out of sight, and the
    // player then stands where it ended.
    bool gathered = false, hidden = false;
    i32 healEndPad = -1;
    const auto watchDouble = [&] {
        PropRecord* d = vmPropFromHandle(vmCutsceneState()->doubleHandle);
        if (!d || vmCutsceneStarting()) return;
        gathered = gathered || animIsCurrent(d, 707) != 0;
        hidden = hidden || (me->flags & PROP_FLAG_HIDDEN) != 0;
        for (i32 k = 0; k < 3; ++k) endAt[k] = d->position[k];
        healEndPad = chrRecordOf(d)->curPad;
    };
    keys_.everyFrame = watchDouble;
    ASSERT_TRUE(walkToPad(1081)) << "the walk out of the cell" << KeyWalk::at();
    keys_.everyFrame = nullptr;
    ASSERT_TRUE(runUntil([] { return lvTickHas(lv60CellWatch) == 0; }, 120));
    EXPECT_EQ(lvTickHas(lv60Corridor), 1);
    ASSERT_TRUE(runUntil(
        [&] {
            watchDouble();
            return lvTickHas(lv60HealProgress) != 0;
        },
        60 * 60))
        << "the cutscene ends";
    EXPECT_TRUE(gathered) << "the double gathers itself";
    EXPECT_TRUE(hidden) << "the player is out of sight";
    EXPECT_EQ(vmCutsceneState()->doubleHandle, 0u) << "the double is gone";
    EXPECT_FALSE(me->flags & PROP_FLAG_HIDDEN);
    // The keys had the player walking when the scene took it: it steps on a little from where
    // the double ended in the frame it gets its place back.
    EXPECT_NEAR(me->position[0], endAt[0], 0.25f) << "the player stands where the double ended";
    EXPECT_NEAR(me->position[2], endAt[2], 0.25f);
    EXPECT_EQ(healEndPad, padFindIndexById(1081)) << "the double stood on the pad that started the scene";
    // The healing chosen through the quick-select overlay: Z opens it on the powers, a second
    // Z steps to the next one; let go, the overlay closes and applies the choice.
    ASSERT_GT(p->psi.level[PSI_HEALING], 0) << "the heal scene teaches the healing";
    runFrames({flowKeyDown(KEY_Z), flowKeyUp(KEY_Z)});
    EXPECT_TRUE(ingamemenuIsInventoryOpen());
    runFrames(20);
    runFrames({flowKeyDown(KEY_Z), flowKeyUp(KEY_Z)});
    ASSERT_TRUE(runUntil([] { return !ingamemenuIsInventoryOpen(); }, 60 * 3)) << "the overlay closes by itself";
    ASSERT_EQ(p->psi.power, PSI_HEALING) << "the healing chosen";
    // The power button held heals the player to full.
    const f32 weak = me->health;
    runFrames({mouseButton(0, true)});
    runFrames(60);
    EXPECT_GT(me->health, weak) << "the health rises while the power is held";
    EXPECT_LT(p->psi.energy, 1.0f) << "and the reserve falls";
    ASSERT_TRUE(runUntil([&] { return me->maxHealth - me->health < 0.001f; }, 60 * 60))
        << "healed from " << weak << " to " << me->health << " of " << me->maxHealth;
    runFrames({mouseButton(0, false)});
    ASSERT_TRUE(runUntil([] { return lvTickHas(lv60MoveWatch) != 0; }, 10));
    EXPECT_EQ(lvTickHas(lv60Weakness), 0);
    EXPECT_FLOAT_EQ(p->walkSpeed, 4.75f);
    // The surgery's hanging monitors: each wobbles, is knocked into motion, moves, swings and
    // creaks when a power touches it; a shot at its rope starts its motion at once.
    PropRecord* monitor = lvFindTagged(static_cast<i32>(lv60Tag("MON1")));
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(propActionBlockOf(monitor), nullptr);
    PropAction* knock = propActionFind(monitor, propActionKnock);
    ASSERT_NE(knock, nullptr);
    EXPECT_EQ(knock, propActionBlockOf(monitor)->firstAction->next.get()) << "the second action";
    EXPECT_EQ(knock->state[1], lv60Tag("MONI"));
    ASSERT_EQ(knock->prereqCount, 1);
    EXPECT_EQ(knock->prereqs[0].get(), propActionFind(monitor, propActionWobble));
    i32 actions = 0;
    for (PropAction* a = propActionBlockOf(monitor)->firstAction.get(); a; a = a->next.get()) ++actions;
    EXPECT_EQ(actions, 5);
    DamageRecord hit{};
    hit.victim = monitor;
    hit.amount = 0.5f;
    lv60RopeDamage(&hit);
    EXPECT_NE(monitor->motion, 0u) << "the rope's hit sets the monitor swinging";
    EXPECT_EQ(knock->actionFlags & 0x6u, 0x6u) << "its knock done and finished";
    EXPECT_FLOAT_EQ(monitor->health, 3.5f);
    // The other monitor, held by the player's power for two seconds: it wobbles until it has
    // stayed half a second at the full touch, then is knocked into motion.
    PropRecord* other = lvFindTagged(static_cast<i32>(lv60Tag("MON2")));
    ASSERT_NE(other, nullptr);
    PropAction* wobble = propActionFind(other, propActionWobble);
    PropAction* otherKnock = propActionFind(other, propActionKnock);
    ASSERT_NE(otherKnock, nullptr);
    EXPECT_EQ(other->motion, 0u);
    propActionSetHold(other, 2.0f, me);
    ASSERT_TRUE(runUntil([&] { return (wobble->actionFlags & 0x6u) == 0x6u; }, 90)) << "the wobble ends";
    EXPECT_FLOAT_EQ(other->touchLevel, 0.03f);
    ASSERT_TRUE(runUntil([&] { return otherKnock->state[0] == 1u; }, 5)) << "the knock follows";
    EXPECT_NE(motionGetProp(other->motion), nullptr) << "moving on the monitors' row";
    ASSERT_TRUE(runUntil([&] { return (otherKnock->actionFlags & 0x6u) == 0x6u; }, 40)) << "and ends after half a second";
    // The corridor, the surgery and its doctors.
    // The pads of players are looked up every few frames.
    ASSERT_TRUE(walkToPad(1002)) << "the walk into the corridor" << KeyWalk::at();
    EXPECT_TRUE(runUntil([] { return lvTickHas(lv60Pad1004) != 0; }, 30)) << "the corridor's pad 1002";
    ASSERT_TRUE(walkToPad(1065)) << "the walk along the corridor" << KeyWalk::at();
    EXPECT_TRUE(runUntil([] { return aiGlobalFlagTest(23) != 0; }, 30)) << "the corridor's pad 1065";
    // The keypad's key lies at the corridor's end: walking onto it takes it and meets objective 1.
    SwitchRecord* keypadSwitch = switchGetById(static_cast<i32>(lv60Tag("Kpd1")));
    ASSERT_NE(keypadSwitch, nullptr);
    const i32 keypadKey = keypadSwitch->keyItem;
    ASSERT_GE(keypadKey, 0) << "the keypad wants its key";
    ChrRecord* carrier = chrRecordOf(me);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(chrInventoryFind(&carrier->inventory, 512, static_cast<u32>(keypadKey)), nullptr);
    EXPECT_FALSE(switchCanUse(keypadSwitch, me)) << "without the key nobody keys the code";
    ASSERT_TRUE(walkToPad(1066)) << "the walk to the corridor's end" << KeyWalk::at();
    ASSERT_TRUE(runUntil([&] { return chrInventoryFind(&carrier->inventory, 512, static_cast<u32>(keypadKey)) != nullptr; }, 30))
        << "the key is taken by walking onto it";
    EXPECT_EQ(objGetState(1), 2u) << "the key found";
    EXPECT_TRUE(switchCanUse(keypadSwitch, me)) << "the key's carrier may key the code";
    ASSERT_TRUE(walkToPad(1004)) << "the walk through the surgery's door" << KeyWalk::at();
    ASSERT_TRUE(runUntil([] { return aiGlobalFlagTest(18) != 0; }, 60))
        << "the surgery talk; the player's pad " << padGetIdByNumber(playerGetPad(p)) << KeyWalk::at();
    // The surgery's terminal, used from a step away: its map opens on the surgery wing.
    PropRecord* terminal = lvFindTagged(static_cast<i32>(lv60Tag("TRM6")));
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(keys_.walkTo(7.6f, 22.4f, 0.3f)) << "the walk to the terminal" << KeyWalk::at();
    runFrames(2);
    currentPlayer = p;  // as the player's use does, from the player's tick
    termActivate(terminal, static_cast<i32>(me->handle));
    currentPlayer = nullptr;
    ASSERT_TRUE(runUntil([&] { return termGetActive() == terminal; }, 300))
        << "the player walks to the terminal, at " << p->pos.x << " " << p->pos.z;
    ASSERT_EQ(termMapShow(terminal), 1u) << "the terminal stands on the facility's map";
    TermMapState* map = termMapState();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->location, 3) << "the surgery wing";
    ASSERT_NE(termMapObject(0), nullptr) << "the map's model is made with the level";
    EXPECT_EQ(termMapObject(0)->def, 92);
    ASSERT_EQ(map->neighbourCount, 1);
    EXPECT_EQ(map->neighbours[0].location, 2) << "the records room next to it";
    auto idle = [&](i32 frames) {  // the controller let go
        padHold(0);
        runFrames(frames);
    };
    // The player muses on each place the map shows; once the remarks have run past line 2590,
    // the records room gives the keypad's digits. The map is walked to and fro between the
    // records room and the office (the stick's walk is the sample level's terminal test's),
    // each remark let play.
    idle(12);
    termMapSelect(2);
    EXPECT_EQ(map->location, 2) << "the records room";
    for (i32 visit = 0; visit < 16 && !lv60LineSaid(2590); ++visit) {
        termMapSelect(map->location == 2 ? 1 : 2);
        idle(30);
        runUntil([&] { return playerIsSpeechIdle(p) != 0; }, 60 * 6);
        idle(60);
    }
    ASSERT_EQ(lv60LineSaid(2590), 1);
    EXPECT_EQ(aiGlobalFlagTest(17), 0u) << "only the map's menu at the records room gives the digits";
    if (map->location != 2) termMapSelect(2);
    idle(30);
    padHold(INPUT_PAD_A);  // the map's menu button
    runFrames(1);
    idle(2);
    EXPECT_EQ(map->input, 0) << "the menu is open";
    EXPECT_EQ(aiGlobalFlagTest(17), 1u) << "the records room gives the digits";
    EXPECT_EQ(objGetState(2), 2u) << "the lift's objective met";
    termModeClose(0, 0);
    termExit(0);
    runFrames(30);
    // The keypad by the lift, keyed by hand: out of the surgery to the lift's corridor, up to
    // the keypad to face it, and E, the use button; with the records room's digits known it
    // plays them and calls the lift.
    SwitchRecord* keypad = switchGetById(static_cast<i32>(lv60Tag("Kpd1")));
    ASSERT_NE(keypad, nullptr);
    const PropRecord* keys = keypad->prop.get();
    ASSERT_TRUE(walkToPad(1004)) << "the walk back out of the surgery" << KeyWalk::at();
    ASSERT_TRUE(walkToPad(1066)) << KeyWalk::at();
    ASSERT_TRUE(walkToPad(1089)) << "the walk to the lift" << KeyWalk::at();
    ASSERT_TRUE(keys_.walkTo(keys->position[0] + 2.0f, keys->position[2], 0.3f)) << "the walk to the keypad" << KeyWalk::at();
    ASSERT_TRUE(keys_.walkTo(keys->position[0] + 0.8f, keys->position[2], 0.2f)) << "the walk to the keypad" << KeyWalk::at();
    runFrames(10);
    EXPECT_EQ(p->actionSlots[0], static_cast<u32>(PLAYER_ACT_USE)) << "the use is offered at the keypad";
    runFrames({flowKeyDown(KEY_E), flowKeyUp(KEY_E)});
    ASSERT_TRUE(runUntil([] { return lvTickHas(lv60Lift) != 0; }, 60 * 10)) << "the keypad takes the digits" << KeyWalk::at();
    EXPECT_EQ(keypad->keyItem, -1) << "the right digits free the keypad of its key";
    // The lift comes down: the indicator steps its lamps, then the lift's door opens.
    PropRecord* liftDoor = doorGetPropById(lv60Tag("lift"));
    ASSERT_NE(liftDoor, nullptr);
    PropRecord* indicator = lvFindTagged(static_cast<i32>(lv60Tag("indi")));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(doorIsClosed(liftDoor));
    ASSERT_TRUE(runUntil([&] { return !doorIsClosed(liftDoor); }, 60 * 12)) << "the lift arrives";
    EXPECT_EQ(s->liftCount, 7);
    EXPECT_EQ(indicator->model->partMask, 1u << 7);
    // Walking on: the guards quiet down, the player's remark, then the lift pad ends the level.
    ASSERT_TRUE(runUntil([] { return lvTickHas(lv60Exit1040) != 0; }, 60 * 90)) << "the remarks end";
    ASSERT_TRUE(walkToPad(1089)) << "the walk to the lift" << KeyWalk::at();
    ASSERT_TRUE(walkToPad(1003)) << "the walk into the lift" << KeyWalk::at();
    ASSERT_TRUE(walkToPad(1040)) << "the walk to the lift's back" << KeyWalk::at();
    runFrames(2);
    ASSERT_TRUE(runUntil([] { return (g_gameSetupCurrent.result & GAME_RESULT_COMPLETED) != 0; }, 60));
    EXPECT_EQ(lvTickHas(lv60Exit1040), 0);
    // The completed level hands over to the story's next step: the cutscene of the next flow
    // row, leading to level 67; the profile keeps level 60 as completed.
    ASSERT_TRUE(runUntilLevelChange(60 * 60)) << "the completed level hands over";
    EXPECT_NE(g_gameSetupPending.flags & GAMESETUP_FLAG_CUTSCENE, 0u);
    EXPECT_EQ(g_gameSetupPending.flowRow, 1);
    EXPECT_EQ(g_gameSetupPending.storyLevel, 67);
    EXPECT_NE(g_profiles[0].stats.progress[PROFILE_MASK_COMPLETED] & (1u << gameProgressRowIndex(60)), 0u);
}

}  // namespace
