// The context actions of a tick: the finder (player/playercontext.h) offers up to eleven
// actions (one per slot), the dispatcher picks the one a button (or the automatic slot) starts
// and runs it, and passes the power button's state on to the powers; and the interaction target
// a use walks the player to.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

// The action the dispatcher ran in the last tick and whether it was a held repeat (tests).
u32 playerLastDispatchedAction(u32* held);
// The press the last tick passed to the powers: 0 none, 1 held, 2 a fresh press.
u32 playerLastPowerPress();
// Test hook: a finder that fills the slots and answers the automatic rule in place of the
// player's own (null: the player's own).
typedef void (*PlayerFinderFn)(u32 slots[11], u32* autoDue);
void playerSetActionFinderForTests(PlayerFinderFn fn);

void playerSnapshotTargetState();
u32 playerTargetStateChanged();
void playerClearInteractionTarget();
void playerCompleteInteraction();

// The melee requests of the slot-4 actions.
void meleeRequestPistolWhip();
void meleeRequestRifleButt();
void meleeRequestKnife();
void meleeRequestPunch();
