// Psychic powers: the power table, the power state of each player record, the per-frame update
// of the power button and the energy, the power target, and what other modules ask of them.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"

#include <cstddef>

struct ChrRecord;
struct PlayerRecord;
struct PropRecord;
struct PsiState;
struct PsiPowerDef;

constexpr i32 PSI_POWERS = 10;
constexpr i32 PSI_CHAPTERS = 20;
constexpr i32 PSI_TELEKINESIS = 0, PSI_ROW1 = 1, PSI_CHARM = 2, PSI_HEALING = 3, PSI_PROJECTION = 4, PSI_ROW5 = 5,
              PSI_ATTACK = 7;

// Bits of PsiPowerDef::flags.
constexpr u32 PSI_DEF_HANDS = 0x01;         // the power occupies the hands (like a held gun)
constexpr u32 PSI_DEF_HOLD_LOOK = 0x02;     // the first-person look is held while in use
constexpr u32 PSI_DEF_STRAFE = 0x04;        // the player keeps its facing while targeting
constexpr u32 PSI_DEF_PROMPT_OFF = 0x08;    // prompt 47 while the power stance is off
constexpr u32 PSI_DEF_PROMPT_ON = 0x10;     // prompt 46 while the power stance is on

// Bits of PsiState::flags.
constexpr u32 PSI_FLAG_BUSY = 0x01;          // the handler acted or the button was down last update
constexpr u32 PSI_FLAG_ENABLED = 0x02;       // presses reach the handlers
constexpr u32 PSI_FLAG_HOLD_FULL = 0x80;     // the energy is held at the maximum
constexpr u32 PSI_FLAG_FAST_RECOVERY = 0x100;
constexpr u32 PSI_FLAG_DOUBLE_HEAL = 0x200;
constexpr u32 PSI_FLAGS_SAVED = 0x382;       // the bits a checkpoint keeps

// A power's handler: (state, event 0 none / 1 new press / 2 held, row) -> non-zero while it acts.
typedef u32 (*PsiHandlerFn)(PsiState* psi, i32 event, const PsiPowerDef* row);

struct PsiPowerDef {  // 13 words
    i32 icon;                // UI sprite row, -1 none
    u32 flags;               // PSI_DEF_*
    i32 kind;                // the row's own power number
    u32 colour;              // ARGB of the power visuals
    u32 nameText[2];         // the name at level 1 and 2
    u32 noticeText[2];       // the notice when raised to level 1 and 2
    Fn32<PsiHandlerFn> handler;  // null for row 6
    f32 drainRate[2];        // energy per second at level 1 and 2
    u32 reserved[2];
};

static_assert(sizeof(PsiPowerDef) == 13 * 4);

// Characters with these kind bits are "flagged": charm holds them without building strength.
constexpr u32 PSI_KINDS_FLAGGED = 0x200800;
// The prop flag of a valid telekinesis target, set by the action dispatcher each frame.
constexpr u32 PROP_FLAG_POWER_HIGHLIGHT = 0x8000000;

struct PsiState {  // 25 words
    i32 power;               // the selected power 0..9, -1 none
    i32 state;               // the handler's own step; 0 after selection
    i32 pressClock;          // game clock of the last new press
    i32 heldClock;           // game clock of the last update with the button down; -1000 after selection
    f32 heldSeconds;
    u32 inUse;               // the handler counts the power as used this frame
    f32 energy;
    f32 savedEnergy;         // the energy when an attack or blast began to charge
    f32 maximum;
    f32 lastEnergy;          // the energy at the end of the previous update
    Ptr32<PlayerRecord> owner;
    i32 level[PSI_POWERS];   // 0 not owned, 1, 2
    u32 flags;               // PSI_FLAG_*
    u32 alternate;           // the last new press came with prompt 47 (blast rather than attack)
    f32 charmStrength;       // 0..1, read by the characters
    u32 possessedHandle;     // the possessed character's handle, 0 none
};
static_assert(sizeof(PsiState) == 25 * 4);
static_assert(offsetof(PsiState, power) == 0);
static_assert(offsetof(PsiState, energy) == 24);
static_assert(offsetof(PsiState, level) == 11 * 4);
static_assert(offsetof(PsiState, flags) == 84);
static_assert(offsetof(PsiState, charmStrength) == 23 * 4);
static_assert(offsetof(PsiState, possessedHandle) == 96);

// The power table and the chapter levels.
const PsiPowerDef* psiPowerDef(i32 power);        // null outside 0..9
i32 psiChapterEntry(i32 chapter, i32 power);      // the table's entry (-1 kept), 0 outside the table
i32 psiCurrentChapter();                          // the current level's chapter, -1 without a descriptor
i32 psiPowerIcon(i32 power);                      // the row's icon sprite, -1 none
// Test hook: a row's handler replaced (null: none); the old one is returned.
PsiHandlerFn psiSwapHandlerForTests(i32 power, PsiHandlerFn fn);

// ---- The power state --------------------------------------------------------------------------
void psiReset(PsiState* psi);
void psiSelectPower(PsiState* psi, i32 power);    // outside 0..9: none
void psiUpdate(PsiState* psi, u32 pressed, u32 alternate);
u32 psiCheckTarget(PsiState* psi, PropRecord* object);  // 2 may act, 1 highlight
void psiSetFlags(PsiState* psi, u32 bits);
void psiClearFlags(PsiState* psi, u32 bits);
void psiNotifyLevel(i32 code);                    // level 60's power hook; 0 ran out, 1 refused press
void psiRefreshMoveMode();
void psiUpdateCharmStrength(PsiState* psi, i32 event, const PsiPowerDef* row);

// ---- The power target ---------------------------------------------------------------------------
PropRecord* playerGetPowerTarget(PlayerRecord* player);  // a stale handle is cleared
PropRecord* playerGetActivePowerTarget();
u32 playerHasPowerTarget();
u32 playerIsTargeting();
void playerSetPowerTarget(PropRecord* object);
void playerClearPowerTargetOf(PlayerRecord* player);
void playerClearPowerTarget();
// A cutscene or a script takes the target away: the target is dropped and, while telekinesis is in
// use, one update with the button up lets the held object fall.
void psiStopTelekinesis(PlayerRecord* player);

// ---- Levels and use -----------------------------------------------------------------------------
i32 psiGetLevel(const PsiState* psi, i32 power);  // 0 outside 0..9
i32 playerGetPowerLevel(const PlayerRecord* player, i32 power);
u32 playerIsPowerInUse(const PlayerRecord* player);
u32 playerIsUsingPower(const PlayerRecord* player, i32 power, i32 level);  // level < 0: any
bool playerIsPowerOnProp(i32 power, i32 level, const PropRecord* prop);
u32 playerIsTelekinesisActive(const PlayerRecord* player);
u32 psiAttackHasTarget(const PlayerRecord* player);

// ---- Characters ---------------------------------------------------------------------------------
u32 psiChrIsFlagged(const PropRecord* object);
u32 playerPowerTargetIsFlagged(PlayerRecord* player);
u32 psiCharmTargetFlagged(const PsiState* psi);
u32 psiCharmTargetUnflagged(const PsiState* psi);
u32 psiCharmTargetIsChr(const PsiState* psi);       // either of the two: charm held on a character
u32 psiCharmCheckUnflagged(PsiState* psi);        // the unflagged test; when it holds the energy is emptied
u32 psiIsTargetChr(const PropRecord* object);     // the object is the character record 0 possesses
void psiCharmNotifyChr(ChrRecord* chr);           // every character's update

// ---- The handlers -------------------------------------------------------------------------------
u32 psiTelekinesis(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiHandlerRow1(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiCharm(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiHealing(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiProjection(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiHandlerRow5(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiAttack(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiIsHealChannel();                            // the primary player's channel stage is 8..11
// Attack and blast: the energy test of a charge (a refused new press plays the fail sound), the
// release of a charged attack, the channel mode at a stage, and the current player's animations.
u32 psiHasEnergyFor(PsiState* psi, const PsiPowerDef* row, i32 mode);
void psiAttackRelease();
void psiEnterChannel(i32 stage);
u32 psiIsAttackAnimPlaying();
u32 psiIsCastAnimPlaying();
// The drain rate of the selected power at its level; false at level 0 (nothing is spent then).
bool psiDrainRate(const PsiState* psi, const PsiPowerDef* row, f32* rate);

// ---- Loop sounds, statistics, levels and pages ------------------------------------------------
struct PsiLoopSound {  // 12 words
    i32 power;
    u32 targetMask;          // 1 a character target, 2 anything else or none
    i32 sound;
    f32 fadeIn, fadeOut;     // level per tick
    i32 startSound, stopSound;
    i32 baseVolume, rangeVolume;  // percent at full energy, added as the energy falls to 0
    f32 musicLevel;          // the music fader's target while the row is active
    i32 voice;               // -1 none
    f32 levelNow;
};
constexpr i32 PSI_LOOP_SOUNDS = 6;
PsiLoopSound* psiLoopSoundRow(i32 index);         // null outside 0..5
const PsiLoopSound* psiActiveLoopSound();
void psiForgetLoopSounds();
void psiUpdateLoopSounds(i32 power, f32 energy);
void psiLoopSoundStep(PsiLoopSound* row, u32 on, f32 energy);
i32 psiLoopSoundVolume(const PsiLoopSound* row, f32 level, f32 energy);  // percent
void psiAddStats(PsiState* psi);
void psiRaiseLevel(PsiState* psi, i32 power);
void psiEnablePowerPages(i32 level, i32 power);
void psiEnableChapterPages();
u32 psiGetPowerNameText(i32 power);               // at the primary player's level, 0 at level 0
void psiPreloadIcons();
u32 psiChapterHasPower(i32 power);

// ---- Projection and possession (the records they move between) ---------------------------------
void psiProjectionBeginReturn(PlayerRecord* body, PlayerRecord* spirit);
void psiPossessTryLeave(PlayerRecord* body, PlayerRecord* copy);
void psiPossessEnd(PlayerRecord* body, PlayerRecord* copy);
u32 playerIsProjectionBody(const PlayerRecord* player);
u32 psiProjectionIdle(const PlayerRecord* player);      // projection selected, its step 0
u32 psiProjectionStarting(const PlayerRecord* player);  // step 1
u32 psiProjectionActive(const PlayerRecord* player);    // step 2
