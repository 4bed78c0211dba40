// What the character commands of the script machine share among their files.
#pragma once
#include "vm/vm.h"

struct ChrRecord;
struct PropRecord;

constexpr f32 VM_FLT_MAX = 3.4028235e38f;
constexpr f32 VM_DEG_PER_RAD = 57.295776f;
constexpr f32 VM_RAD_PER_DEG = 0.017453292f;

constexpr u32 VM_STEP_ROUTE = 0x2;            // walking a scripted route
constexpr u32 VM_STEP_ROUTE_BACK = 0x20;      // completing an interrupted walk
constexpr u32 VM_STEP_SHOOTING = 0x100;
constexpr u32 VM_STEP_SCRIPTED_ANIM = 0x200;
constexpr u32 VM_STEP_TURNING = 0x800;
constexpr u32 VM_STEP_ANIM_PLACED = 0x2000;

constexpr u64 VM_WAIT_SQUAD = 1ull << 26;          // the squad (word 137) is gone or no longer busy
constexpr u64 VM_WAIT_SQUAD_MEMBER_ANIM = 1ull << 35;

ChrRecord* vmChrOf(PropRecord* chrProp);
// The degrees from one point to another in [0, 360): atan2 of dx over dz.
f32 vmAngleBetween(const f32* from, const f32* to);
f32 vmWrapDegrees(f32 a);
// A four-character tag as messages print it: bytes 0..9 as digits, 0xFF as '?'.
void vmTagText(u32 tag, char out[5]);
// The behaviour word is exactly the script-driven one (both halves).
bool vmChrInRunScripts(const ChrRecord* chr);
bool vmChrBehaviourIs(const ChrRecord* chr, i32 bit);
u64 vmChrBehaviourWord(const ChrRecord* chr);
// The character stops walking the route a script started.
void vmChrStopScriptedMovement(PropRecord* chrProp);
// The character's current pad index turned into its pad id; -1 none.
i32 vmPadIdOf(i32 padIndex);
// The current player's character (the player record the player functions name).
PropRecord* vmPlayerChrProp();
PropRecord* vmPrimaryPlayerChrProp();
// A character handle stored in a record: null once that character is gone or dead.
PropRecord* vmLiveChrFromHandle(u32 handle);

// The end tests of the squad wait and of the squad member's animation wait.
bool vmSquadWaitDone(const lvVm* vm);
bool vmSquadMemberAnimDone(const lvVm* vm);
// The route of the timed goto stops where the character stands.
void vmChrStopRouteHere(PropRecord* chrProp);

void vmChrMoveCommandsInstall();
void vmChrStateCommandsInstall();
void vmSquadCommandsInstall();
void vmChrAnimCommandsInstall();
