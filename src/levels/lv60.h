// Level 60, the medical facility: the player wakes weak in the isolation cell, learns to heal,
// lift and move unseen, opens the cell with its exit switch, passes the surgery and leaves by
// the lift. The level's state, its watches on the level tick list and every hook the level data,
// the prop table and the other modules reach it through.
#pragma once
#include "core/maths.h"
#include "core/types.h"

#include <cstddef>

struct ChrSpeechBlock;
struct LevelHooks;
struct PropRecord;
struct SwitchRecord;

constexpr i32 LEVEL_MEDICAL = 60;

struct Lv60State {
    i32 voiceTimer;        // ticks
    i32 lastHint;          // the last hint text shown
    i32 voiceLine;         // the next line of the voice stream
    i32 phaseLine;         // the stream moves on below this line; 0 after the surgery
    i32 restartLine;
    i32 voiceInterval;     // ticks
    i32 pad1040Toggle;
    i32 pad1040Timer;      // ticks
    i32 liftTimer;         // ticks
    i32 liftCount;         // indicator steps
    f32 stamina;
    f32 bts1Seen;          // the exit switch's value at the last look
    u32 chair;             // handle of the chair last sat on, 0 none
    u32 spare;
    i32 struggleLine;
    i32 doctorHighest;
    i32 doctorLast;
    i32 doorRemark;
    i32 lastRemark;        // the last line noted by the remark clock
    i32 remarkTicks;       // ticks since that remark
    i32 liftedTicks;       // ticks a lifted target was held with its lifted bit
    i32 keyLine;
    i32 tableHits;         // hits taken on the surgery table
    u32 obj558;            // handle of the animated definition-558 object, 0 none
    Vector3 camStart;      // the player's position when the indicator camera began
    u32 unused;
};
static_assert(sizeof(Lv60State) == 112);
constexpr std::size_t LV60_STATE_CLEARED = 108;  // bytes cleared at every start

Lv60State* lv60State();   // null before the preload
extern const LevelHooks g_lv60Hooks;  // the hooks other modules reach the level by

// ---- The descriptor's callbacks ----------------------------------------------------------------
u32 lv60Setup();
void lv60Preload();
void lv60Start();
void lv60FirstTick(u32 restored);
void lv60Tick();

// ---- Watches of the level tick list --------------------------------------------------------------
void lv60Weakness();
void lv60Voice();
void lv60DoorRemark();
void lv60DoorRemarkWait();
void lv60HealHint();
void lv60HealHintWait();
void lv60CellWatch();
void lv60HealProgress();
void lv60MoveWatch();
void lv60GuardCheck();
void lv60Exit1040();
void lv60Pad1002();
void lv60Pad1004();
void lv60Pad1046();
void lv60Pad1089();
void lv60SurgeryReminder();
void lv60GuardReminder();
void lv60Corridor();
void lv60Lift();
void lv60IndicatorCam();
void lv60IndicatorReturn();
void lv60MarkTick();
void lv60IntroRetry();

// ---- Script command 158: the mark tick on or off ----------------------------------------------------
void lv60CmdMark(u32 on);

// ---- Characters --------------------------------------------------------------------------------------
i32 lv60GuardMsg(PropRecord* chr, i32 code, u32 data, u32* out);
i32 lv60DoctorMsg(PropRecord* chr, i32 code, u32 data, u32* out);
i32 lv60CommonMsg(PropRecord* chr, i32 code, u32 data, u32* out);
u32 lv60Hostile(PropRecord* chr, PropRecord* other);
void lv60CallGuards(i32 order);
void lv60GuardLine(PropRecord* chr);
void lv60DoctorLine(PropRecord* chr);
void lv60Struggle(PropRecord* chr);

// ---- Switches, doors, pickups and the power hook -------------------------------------------------------
void lv60SwitchExit(SwitchRecord* sw, PropRecord* user);
void lv60SwitchLock(SwitchRecord* sw, PropRecord* user);
i32 lv60KeypadHook(SwitchRecord* sw, i32 kind);  // kind 0: 1 the user keys the right digits
void lv60DoorClosed(PropRecord* door);
void lv60LineProp(PropRecord* prop);
void lv60DoorLocked(PropRecord* door, i32 reason, u32* notice);
void lv60SwitchUsed(PropRecord* sw, i32* sound);
void lv60PickupCollected(PropRecord* pickup);
void lv60PowerOut(i32 kind);

// ---- The remark clock (also the level terminal's) -------------------------------------------------------
i32 lv60SayOnce(i32 line, f32 delay, u32 note);
void lv60RemarkReset();
i32 lv60RemarkAfter(f32 seconds);
i32 lv60LineSaid(i32 line);

// ---- Props ---------------------------------------------------------------------------------------------
void lv60ChairUse(PropRecord* chair, i32 userHandle);
void lv60ChairStop(void* damage);
void lv60ChairStopNow(PropRecord* chair, f32 delay);
void lv60ChairTick(PropRecord* chair, i32 arg);
void lv60FanSpin(PropRecord* fan, i32 arg);
f32 lv60ChairTurnDelay(const PropRecord* chair);  // seconds left before the chair turns back
f32 lv60FanVolume(f32 rate);                       // the fan's tick volume: |0.04 x rate|, at most 1

// The level's tags (four characters read from the most significant byte).
constexpr u32 lv60Tag(const char (&s)[5]) {
    return static_cast<u32>(static_cast<u8>(s[0])) << 24 | static_cast<u32>(static_cast<u8>(s[1])) << 16 |
           static_cast<u32>(static_cast<u8>(s[2])) << 8 | static_cast<u32>(static_cast<u8>(s[3]));
}

// Indices of the level's functions in the level data's callback tables (the level data file
// names them by these).
constexpr i32 LV60_HOOK_GUARD = 40, LV60_HOOK_DOCTOR = 41;   // character message hooks
constexpr i32 LV60_HOSTILITY = 20;                           // character hostility test
constexpr i32 LV60_SWITCH_EXIT = 20, LV60_SWITCH_LOCK = 21;  // switch handlers
constexpr i32 LV60_LINE_PROP = 1;                            // animated-prop hook
