// The power target: one object per player record, kept as a handle and checked on every read.
// The gun's aim target is the same object.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct PropRecord;

PropRecord* playerGetPowerTarget(PlayerRecord* player);  // null; a stale handle is cleared
PropRecord* playerGetActivePowerTarget();                // the same for the active player
u32 playerHasPowerTarget();                              // the current player has a live target
u32 playerIsTargeting();                                 // a target, or the target search running
void playerSetPowerTarget(PropRecord* object);           // the current player takes the object
void playerClearPowerTargetOf(PlayerRecord* player);
void playerClearPowerTarget();                           // the current player's
// The power in use with that power selected, at that level (level < 0: any).
u32 playerIsUsingPower(const PlayerRecord* player, i32 power, i32 level);
struct PsiState;
// The power button was pressed in this very frame.
u32 psiPressedThisFrame(const PsiState* psi);
// The target's power test: bit 1 set when the selected power may take the object.
u32 psiCheckTarget(PlayerRecord* player, PropRecord* target);

// Bits of the player record's second flag word.
constexpr u32 PLAYER_FLAG2_TARGET_SEARCH = 0x8000;      // the last target point is still aimed at
// The object's flag that the dispatcher sets on a valid telekinesis target.
constexpr u32 PROP_FLAG_TARGET_HIGHLIGHT = 0x8000000;
