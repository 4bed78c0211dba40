// Level 60's switches, doors and lift: the cell's exit switch, the lock switch, the keypad that
// calls the lift, the lift's indicator and its camera, the door and pickup hooks, and the
// entries of the level data's tables and of the hooks by level number.
#include "camera/camera.h"
#include "anim/anim.h"
#include "character/chrspeech.h"
#include "core/time.h"
#include "enemy/ai.h"
#include "hud/hud.h"
#include "levels/lv60int.h"
#include "levels/lvhooks.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/switch.h"
#include "sound/sound.h"

#include <cstring>

namespace {

// Runs the switches, doors and lift of level 60 and registers the level's functions with the
// shared tables. The exit switch and the door "doo1" work together through flag 11, which decides
// whether closing the door calls the guards. A right keypad code puts lv60Lift on the tick list,
// and the first one also lv60IndicatorCam, which hands over to lv60IndicatorReturn. The lift's
// timer and step count are kept in the level state, and each watch takes itself off the list when
// its work is done. Before that state exists, st() gives a local fallback.
Lv60State& st() {
    static Lv60State fallback;
    Lv60State* s = lv60State();
    return s ? *s : fallback;
}

// Placed objects are found by their tags, doors and switches by the ids their rows give them.
PropRecord* tagged(const char (&tag)[5]) { return lvFindTagged(static_cast<i32>(lv60Tag(tag))); }
// Gives null when no door has the id, so callers test the result before using it.
PropRecord* doorNamed(const char (&id)[5]) { return doorGetPropById(lv60Tag(id)); }
SwitchRecord* switchNamed(const char (&id)[5]) { return switchGetById(static_cast<i32>(lv60Tag(id))); }

bool userIsPlayer(const PropRecord* user) { return user && user->ownerPlayer; }

constexpr i32 CELL_DOOR_DEF = 562;
// The first three are ticks. From the first indicator step to the seventh takes six waits of 54,
// or 324 ticks, and the door opens one more wait later.
constexpr i32 LIFT_STEP_TICKS = 54, LIFT_OPEN_TICKS = 300, LIFT_HOLD_TICKS = 120, LIFT_STEPS = 7;
constexpr i32 SOUND_LIFT_ARRIVES = 434;
constexpr i32 ANIM_KEYCARD = 516;

CameraSetup s_indicatorCam;

// Reached from lv60IndicatorReturn and as the end callback given to camApplySetupAt. Removing the
// watch first keeps it from sending the camera back a second time.
void indicatorCamEnd() {
    lvTickRemove(lv60IndicatorReturn);
    PlayerRecord* p = playerGet(0);
    camReturnToPlayer(playerGetView(p), p);
}

void setPartMask(PropRecord* prop, u32 mask) {
    if (ModelInstance* in = prop ? prop->model.get() : nullptr) in->partMask = mask;
}

}  // namespace

// ---- Switches ------------------------------------------------------------------------------------
void lv60SwitchExit(SwitchRecord* sw, PropRecord* user) {
    if (!sw) return;
    Lv60State& s = st();
    // The lv60Voice watch serves as the mark of the first use: it is removed here, so the line and
    // the objective do not repeat when the switch is used again.
    if (lvTickHas(lv60Voice)) {
        lvTickRemove(lv60Voice);
        lvTickAdd(lv60CellWatch);
        s.phaseLine = 0;
        // A script, a terminal or the level's own code uses a switch without a user.
        if (user) chrSpeechStop(user);
        lv60PlayerSay(2487, 0.05f, nullptr);
        hudShowMessage(nullptr, 0);
        objComplete(0);
    }
    // The switch's on value is read after this call, so any change the call makes to it decides
    // the branch below.
    switchLockAction(sw);
    if (sw->on == 0) {
        // Flag 11 lets lv60DoorClosed send order 2000 and makes lv60Hostile compare zones. The
        // other branch sends order 1000 and clears it.
        aiGlobalFlagSet(11);
    } else {
        lv60CallGuards(1000);
        aiGlobalFlagClear(11);
    }
}

void lv60SwitchLock(SwitchRecord* sw, PropRecord*) {
    if (!sw) return;
    sw->textId = 2439;
    switchLockAction(sw);
}

i32 lv60KeypadHook(SwitchRecord* sw, i32 kind) {
    if (!sw) return 0;
    PropRecord* user = sw->user.get();
    Lv60State& s = st();
    switch (kind) {
    // Only the player without flag 17 gets 0; any other user, or none, gets 1.
    case 0: return userIsPlayer(user) && !aiGlobalFlagTest(17) ? 0 : 1;
    case 1:
        // Flag 2 limits the camera and the new text to the first right code. Later codes still
        // restart the lift.
        if (!aiGlobalFlagTest(2)) {
            lvTickAdd(lv60IndicatorCam);
            aiGlobalFlagSet(2);
            sw->textId = 2437;
        }
        lvTickAdd(lv60Lift);
        switchClearKey(sw->prop.get());
        return 1;
    case 2:
        if (userIsPlayer(user)) {
            objShow(2);
            if (playerIsSpeechIdle(playerGet(0))) {
                // Despite its name this is an upper limit. With lastRemark below 2582, a keyLine
                // of 2597 is cut to 2596, spoken, and stored as 2597 again, so 2596 repeats; from
                // 2582 on, the repeated line is 2597.
                const i32 floor = s.lastRemark >= 2582 ? 2597 : 2596;
                if (s.keyLine > floor) s.keyLine = floor;
                lv60PlayerSay(s.keyLine, 0.2f, nullptr);
                ++s.keyLine;
            }
        }
        switchClearKey(sw->prop.get());
        return 0;
    default: return 0;
    }
}

// ---- Doors, pickups and animated props -------------------------------------------------------------
void lv60DoorClosed(PropRecord* door) {
    // The test for a null door comes first, because doorNamed may also give null and the two would
    // compare equal.
    if (door && door == doorNamed("doo1") && aiGlobalFlagTest(11)) lv60CallGuards(2000);
}

void lv60DoorLocked(PropRecord* door, i32, u32*) {
    Lv60State& s = st();
    // Moving phaseLine on to 2486 makes this work once: a second try at the door fails the test,
    // as does any try after the exit switch has set it to 0.
    if (!door || door->def != CELL_DOOR_DEF || s.phaseLine != 2475) return;
    s.voiceInterval = 90;
    s.phaseLine = 2486;
    s.voiceLine = 2475;
    s.voiceTimer = 12;
    hudShowMessage(nullptr, 0);
}

// Neither this hook nor the pickup hook looks at its prop: any reported switch use shows objective
// 1 and any reported pickup completes it.
void lv60SwitchUsed(PropRecord*, i32*) { objShow(1); }

void lv60PickupCollected(PropRecord*) { objComplete(1); }

// The animated prop's line word is its row's argument word.
void lv60LineProp(PropRecord* prop) {
    const LvType512Row* row = prop ? static_cast<const LvType512Row*>(prop->placement.get()) : nullptr;
    if (!row) return;
    const i32 line = row->i(4);
    if (line != 2500 && line != 2503 && line != 2504) return;
    const u32 flag = line == 2500 ? 4 : 3;
    if (aiGlobalFlagTest(flag)) return;
    aiGlobalFlagSet(flag);
    lv60PlayerSay(line == 2500 ? 2501 : 2507, 0.1f, nullptr);
}

// ---- The lift ----------------------------------------------------------------------------------------
void lv60Lift() {
    Lv60State& s = st();
    PropRecord* door = doorNamed("lift");
    if (!door) return;
    // A closed door means the lift is still on its way; otherwise it stands open and the same
    // timer counts down to closing.
    if (doorIsClosed(door)) {
        s.liftTimer -= gameTicks;
        if (s.liftTimer > 0) return;
        // lv60Lift never lowers liftCount. Once it is 7, a later call skips the indicator steps
        // and opens the door as soon as the timer has run out.
        if (s.liftCount < LIFT_STEPS) {
            ++s.liftCount;
            // One bit is lit per step: step 1 gives mask 2 and step 7 gives mask 128.
            setPartMask(tagged("indi"), 1u << s.liftCount);
            s.liftTimer = LIFT_STEP_TICKS;
            if (s.liftCount == LIFT_STEPS) {
                const Vector3 at = {door->position[0], door->position[1], door->position[2]};
                soundPlayAt(SOUND_LIFT_ARRIVES, &at);
            }
            return;
        }
        if (SwitchRecord* call = switchNamed("IL_B")) call->textId = 2438;
        doorOpen(door, 1);
        s.liftTimer = LIFT_OPEN_TICKS;
        return;
    }
    // Standing at either pad sets the timer to 120 again each tick, so the door closes 120 ticks
    // after the player leaves them. If the player never gets there, it closes after the first 300.
    if (lv60PlayerAtPad(1003) || lv60PlayerAtPad(1040)) {
        s.liftTimer = LIFT_HOLD_TICKS;
        return;
    }
    s.liftTimer -= gameTicks;
    if (s.liftTimer > 0) return;
    doorClose(door);
    if (SwitchRecord* call = switchNamed("IL_B")) {
        // The keypad is freed only once the door has been told to close, so the lift can be called
        // again when this watch ends.
        call->flags &= ~SWITCH_DISABLED;
        call->on = 0;
    }
    lvTickRemove(lv60Lift);
}

void lv60IndicatorCam() {
    PlayerRecord* p = playerGet(0);
    PropRecord* me = p ? p->chrProp.get() : nullptr;
    // The watch stays on the list and tries again each tick until the keycard animation is over.
    if (!me || animIsCurrent(me, ANIM_KEYCARD)) return;
    Lv60State& s = st();
    s.camStart = {me->position[0], me->position[1], me->position[2]};
    // Removed before the indicator is looked up, so a level without it gives up instead of
    // searching each tick.
    lvTickRemove(lv60IndicatorCam);
    PropRecord* indi = tagged("indi");
    if (!indi) return;
    lvTickAdd(lv60IndicatorReturn);
    std::memset(&s_indicatorCam, 0, sizeof s_indicatorCam);
    s_indicatorCam.mode = 4;
    // The camera point lies beside the indicator, 2.5 units off along the first and third axes and
    // 0.4 down the second.
    s_indicatorCam.point[0] = {indi->position[0] - 2.5f, indi->position[1] - 0.4f, indi->position[2] - 2.5f};
    camApplySetupAt(playerGetView(p), &s_indicatorCam, indi, indicatorCamEnd);
}

void lv60IndicatorReturn() {
    Lv60State& s = st();
    PlayerRecord* p = playerGet(0);
    PropRecord* me = p ? p->chrProp.get() : nullptr;
    if (!me) return;
    const f32 dx = me->position[0] - s.camStart.x, dy = me->position[1] - s.camStart.y,
              dz = me->position[2] - s.camStart.z;
    // The distance is compared squared, so the limit is about 1.41 units: 1.5 along one axis gives
    // 2.25 and ends the view. Otherwise it ends at step 6, one step before the lift arrives.
    if (dx * dx + dy * dy + dz * dz > 2.0f || s.liftCount >= 6) indicatorCamEnd();
}

// ---- Tables and hooks ------------------------------------------------------------------------------------
namespace {

i32 keypadHook(void* sw, u32 event) { return lv60KeypadHook(static_cast<SwitchRecord*>(sw), static_cast<i32>(event)); }

// A nonzero ask tries to say the line and notes it for the remark clock; zero only asks whether it
// has been said.
i32 terminalLine(i32 line, u32 ask) { return ask ? lv60SayOnce(line, 0.0f, 1) : lv60LineSaid(line); }
void terminalCall(PropRecord*, i32) { lv60RemarkReset(); }
constexpr f32 TERMINAL_REMARK_SECONDS = 10.0f;
i32 terminalTimer() { return lv60RemarkAfter(TERMINAL_REMARK_SECONDS); }

}  // namespace

// The entries are matched by position, and each nullptr keeps the place of a hook this level does
// not use, so the order must follow LevelHooks.
const LevelHooks g_lv60Hooks = {
    LEVEL_MEDICAL, lv60DoorLocked, nullptr, lv60SwitchUsed, keypadHook, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,       terminalLine,   terminalCall, terminalTimer, lv60DoorClosed, lv60PickupCollected,
};

void lv60InstallFunctions() {
    // The cast to void* drops the function's type, so the compiler cannot check it: each function
    // must keep the signature that callers of its table expect.
    lvTableSet(LVTAB_CHR_MESSAGE_HOOK, LV60_HOOK_GUARD, reinterpret_cast<void*>(&lv60GuardMsg), true);
    lvTableSet(LVTAB_CHR_MESSAGE_HOOK, LV60_HOOK_DOCTOR, reinterpret_cast<void*>(&lv60DoctorMsg), true);
    lvTableSet(LVTAB_CHR_HOSTILITY, LV60_HOSTILITY, reinterpret_cast<void*>(&lv60Hostile), true);
    lvTableSet(LVTAB_SWITCH_HANDLER, LV60_SWITCH_EXIT, reinterpret_cast<void*>(&lv60SwitchExit), true);
    lvTableSet(LVTAB_SWITCH_HANDLER, LV60_SWITCH_LOCK, reinterpret_cast<void*>(&lv60SwitchLock), true);
    lvTableSet(LVTAB_ANIM_PROP_HOOK, LV60_LINE_PROP, reinterpret_cast<void*>(&lv60LineProp), true);
}
