// Psychic powers: the power state of each player record and what other modules ask of it.
#pragma once
#include "core/types.h"

struct PlayerRecord;

struct PsiState {  // 25 words
    Ptr32<PlayerRecord> owner;
    i32 selected;                    // the selected power, -1 none
    u32 words[22];
    u32 possessedHandle;             // the possessed character's handle
};
static_assert(sizeof(PsiState) == 25 * 4);

u32 psiPowerAvailable(i32 power);  // 1 when the power is in the level's power set

// Until the powers are built these answer "none" and change nothing.
void psiReset(PsiState* psi, PlayerRecord* owner);
void psiUpdateLoopSounds(i32 mode, f32 energy);
f32 psiEnergy(const PsiState* psi);
void psiProjectionBeginReturn(PlayerRecord* body, PlayerRecord* spirit);
void psiPossessTryLeave(PlayerRecord* body, PlayerRecord* copy);
void psiPossessEnd(PlayerRecord* body, PlayerRecord* copy);
u32 psiCharmTargetUnflagged(const PsiState* psi);
u32 psiCharmTargetFlagged(const PsiState* psi);
// The unflagged charm test; when it holds the power's energy is emptied.
u32 psiCharmCheckUnflagged(PsiState* psi);
struct PropRecord;
u32 psiIsTargetChr(const PropRecord* object);  // 1 when player 0's power holds the object
// An attack power that has a target (the aim camera lifts for it).
u32 psiAttackHasTarget(const PlayerRecord* player);
// The record is the body a projection left behind.
u32 playerIsProjectionBody(const PlayerRecord* player);

// The selected power and the power levels (the first ten words after the selection).
constexpr i32 PSI_POWERS = 10;
constexpr i32 PSI_TELEKINESIS = 0, PSI_CHARM = 2, PSI_HEALING = 3, PSI_PROJECTION = 4, PSI_ATTACK = 7;
void psiSelectPower(PsiState* psi, i32 power);    // outside 0..9: none
i32 psiPowerLevel(const PsiState* psi, i32 power); // 0 when the player does not have it
u32 psiPowerNameText(i32 power);                   // the name at the current player's level, 0 none
i32 psiPowerIcon(i32 power);                       // the power table's icon sprite, -1 none
f32 psiEnergyMaximum(const PsiState* psi);         // 0 until the powers are built
void psiSetPowerLevelForTests(PsiState* psi, i32 power, i32 level);
