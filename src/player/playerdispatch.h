// The context actions of a tick: the finder offers up to eleven actions (one per slot), the
// dispatcher picks the one a button (or the automatic slot) starts and runs it, and passes the
// power button's state on to the powers; and the interaction target a use walks the player to.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// Fills the eleven slots for the current player; `mode` is `playerAnyCommandPressed`.
void playerFindActions(u32 mode, u32* s1, u32* s2, u32* s3, u32* s4, u32* s5, u32* s6, u32* s7, u32* s8, u32* s9,
                       u32* s10, u32* s11);
// Whether the automatic slot (10) fires this tick.
u32 playerAutoActionDue(u32* slot10);
// The handler of a context action the player core carries (the finder's own actions).
void playerRunContextAction(u32 action, f32 forward, const f32 dir[2], f32 side);

// The action the dispatcher ran in the last tick and whether it was a held repeat (tests).
u32 playerLastDispatchedAction(u32* held);
// The press the last tick passed to the powers: 0 none, 1 held, 2 a fresh press.
u32 playerLastPowerPress();
// Test hook: a finder that fills the slots and answers the automatic rule in place of the
// player's own (null: the player's own).
typedef void (*PlayerFinderFn)(u32 slots[11], u32* autoDue);
void playerSetActionFinderForTests(PlayerFinderFn fn);

// The use approach to a door, switch or cupboard (the door or object is the target).
void playerPlanUse(PropRecord* object);

void playerSnapshotTargetState();
u32 playerTargetStateChanged();
void playerClearInteractionTarget();
void playerCompleteInteraction();

// The melee requests of the slot-4 actions.
void meleeRequestPistolWhip();
void meleeRequestRifleButt();
void meleeRequestKnife();
void meleeRequestPunch();

// The powers' side of the power button: the check of a target and the update with the press.
u32 psiCheckTarget(PlayerRecord* player, PropRecord* target);
void psiUpdate(PlayerRecord* player, u32 press, u32 select);
u32 playerHasPowerTarget();
