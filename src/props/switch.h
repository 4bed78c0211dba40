// Switches (objects of type 0x20000): wall buttons, levers, cranks, pressure plates, shootable
// and breakable switches and keypads; their records, the use rules, the per-frame update and
// the actions level data can name.
#pragma once
#include "core/types.h"

#include <cstddef>

struct PropRecord;

void switchMake();  // registers the switch actions in the level callback table
void switchResetAfter();
void switchResetAfter2();
constexpr u32 PROP_TYPE_SWITCH = 0x20000;
constexpr i32 SWITCH_MAX = 30;

// flags bits.
constexpr u32 SWITCH_DISABLED = 1u << 0;
constexpr u32 SWITCH_LEVER = 1u << 2;
constexpr u32 SWITCH_SHOOTABLE = 1u << 3;
constexpr u32 SWITCH_PLATE = 1u << 4;
constexpr u32 SWITCH_BREAKABLE = 1u << 5;
constexpr u32 SWITCH_SELF_OFF = 1u << 16;
constexpr u32 SWITCH_CRANK = 1u << 17;
constexpr u32 SWITCH_PLAYER_SHOTS = 1u << 18;
constexpr u32 SWITCH_TIMER_FROZEN = 1u << 21;
constexpr u32 SWITCH_REFUSES = 1u << 25;

struct SwitchRecord;
typedef void (*SwitchActionFn)(SwitchRecord* sw, PropRecord* user);

struct SwitchRecord {
    i32 id;
    i32 pad;                   // -1 none
    Ptr32<PropRecord> prop;
    i32 mode;                  // 0 toggle, 1 one-shot, 2 timed, 3 momentary
    u32 flags;                 // SWITCH_*
    Fn32<SwitchActionFn> action;  // null: the plain toggle
    i32 on;
    Ptr32<PropRecord> user;
    f32 timer;                 // seconds since the last use (modes 2 and 3)
    i32 target;                // door link id, watcher tag, alarm zone or a four-digit code
    f32 delay;
    Ptr32<const void> list;    // -1-ended id list, or a plate's direction vector
    i32 listIndex;
    f32 phaseTime;
    i32 phase;
    f32 travel;                // crank angle in degrees, or plate travel
    f32 phaseLength;
    i32 savedWeapon;
    i32 keyItem;               // -1 anyone; 1000 and above nobody; else the item needed
    i32 textId;
    u32 words20[2];
    i32 linkKind;              // 1 drives a door, 4 follows an alarm zone
    i32 useSound;
    i32 soundHandle;
    Ptr32<const void> row;
};
static_assert(sizeof(SwitchRecord) == 104);
static_assert(offsetof(SwitchRecord, keyItem) == 18 * 4);
static_assert(offsetof(SwitchRecord, row) == 25 * 4);

PropRecord* switchCreate(const void* rowBlock);  // {row, override}; null when 30 exist
void switchReset();
u32 switchActivate(PropRecord* prop, PropRecord* user);  // 0 accepted
void switchUseCallback(PropRecord* prop, i32 userHandle); // per-prop use slot
void switchToggle(SwitchRecord* sw);
bool switchCanUse(SwitchRecord* sw, PropRecord* chrProp);
void switchOnUse(PropRecord* prop);
void switchUpdate(PropRecord* prop, i32 arg);            // per-prop slot 3
void switchOnShot(void* damage);
void switchOnBreak(void* damage);
SwitchRecord* switchOf(const PropRecord* prop);
i32 switchCount();
SwitchRecord* switchGetByIndex(i32 i);
SwitchRecord* switchGetById(i32 id);
SwitchRecord* switchFindNearest(i32 pad, i32 id, f32* outDist);
void switchSetFlagsById(i32 id, u32 mask);
void switchClearFlagsById(i32 id, u32 mask);
void switchSetKeyById(i32 key, i32 id);
void switchKeypadReset(PropRecord* prop);
u32 switchGetFlagsById(i32 id);  // the flags of the switch with that id; 0 when none

// The actions a switch row can name (entries 1..9 of the switch behaviour table).
void switchActDoor(SwitchRecord* sw, PropRecord* user);
void switchActDoorLock(SwitchRecord* sw, PropRecord* user);
void switchActDoors(SwitchRecord* sw, PropRecord* user);
void switchActAlarm(SwitchRecord* sw, PropRecord* user);
void switchActWatcher(SwitchRecord* sw, PropRecord* user);
void switchActKeypad(SwitchRecord* sw, PropRecord* user);
void switchActHeal(SwitchRecord* sw, PropRecord* user);
void switchActLift(SwitchRecord* sw, PropRecord* user);
void switchActWatcherToggle(SwitchRecord* sw, PropRecord* user);
constexpr i32 SWITCH_ACTION_DOOR = 1;  // the table entry of switchActDoor
// The switch flips and the door it names is locked or unlocked by the switch's mode.
void switchLockAction(SwitchRecord* sw);
// Every switch with this switch's id takes anyone; its keypad stops and forgets its user.
void switchClearKey(PropRecord* switchProp);
// Test hook: the sounds the keypad plays, in order (null stops recording).
typedef void (*SwitchSoundFn)(i32 sound);
void switchSetSoundRecorder(SwitchSoundFn fn);
