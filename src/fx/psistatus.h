// The per-character power status: which power effect shows on a character (charm, healing,
// projection, charged attack, blast, or the player's own selected power), how far it has ramped
// and in which phase it is; the stage tests the player's move modes read; and the table of
// characters marked for the power sparkles.
#pragma once
#include "core/maths.h"
#include "core/ptr32.h"
#include "core/types.h"

struct ChrRecord;
struct PropRecord;
struct PsiState;
struct PlayerRecord;

struct PsiFxStatus {  // 22 words
    Ptr32<ChrRecord> owner;          // slot 0/1 a player's character, 2 and up the others
    u32 flags;                       // PSIFX_*
    i32 kind;                        // -1 none; 2 charm, 3 healing, 4 projection, 8 attack, 9 blast
    i32 state;                       // 0 off, 1 rising, 2 full, 3 falling
    f32 intensity;                   // 0..1
    f32 glow;                        // 0..1, follows PSIFX_GLOW
    Vector3 origin;                  // the effect's world point
    f32 focusDepth;
    i32 focusX, focusY;              // the focus point in viewport pixels
    i32 stage;                       // kind-specific phase, 0 none
    Vector3 beamPos, beamVec;        // the charged attack's beam
    f32 level;                       // kind-specific timer or fade
    Ptr32<void> projectile;          // the charged attack's projectile, cleared when it ends
    i32 knockdowns;                  // characters the current blast knocked down
};
static_assert(sizeof(PsiFxStatus) == 22 * 4);
static_assert(offsetof(PsiFxStatus, origin) == 24);
static_assert(offsetof(PsiFxStatus, stage) == 48);
static_assert(offsetof(PsiFxStatus, level) == 76);
static_assert(offsetof(PsiFxStatus, knockdowns) == 84);

constexpr u32 PSIFX_GLOW = 0x1;      // glow requested
constexpr u32 PSIFX_SCRIPT = 0x2;    // held by a script: the record ends with its fade-out

constexpr i32 PSIFX_KIND_NONE = -1, PSIFX_KIND_CHARM = 2, PSIFX_KIND_HEALING = 3, PSIFX_KIND_PROJECTION = 4,
              PSIFX_KIND_ATTACK = 8, PSIFX_KIND_BLAST = 9;

// Where the status lies in the character record's visual block: after the visual record
// (39 words) and two words.
constexpr u32 CHRFX_RECORD_BYTES = 39 * 4;
constexpr u32 PSIFX_STATUS_OFFSET = CHRFX_RECORD_BYTES + 2 * 4;

PsiFxStatus* fxPsiStatusOf(ChrRecord* chr);            // null for null
// Whether the record's owner is another character rather than a player's: slot 2 and up, or
// slot 1 while no player record controls it (a one-player level gives slot 1 to its people).
// A record without an owner counts as a player's.
bool fxPsiOwnerIsOther(const PsiFxStatus* s);
PsiFxStatus* fxPsiStatusOfProp(const PropRecord* chr);  // null without a character record

// ---- Lifecycle, begin and end (every operation takes a null status and does nothing) ----------
void fxPsiStatusInit(PsiFxStatus* s, ChrRecord* owner);
void fxPsiStatusReset(PsiFxStatus* s);
i32 fxPsiStatusBegin(PsiFxStatus* s, i32 kind);  // 1 started, 0 refused
void fxPsiStatusEnd(PsiFxStatus* s);
i32 fxPsiStatusRelease(PsiFxStatus* s);          // the new stage, or 0
bool fxPsiStatusCharging(const PsiFxStatus* s);
i32 fxPsiStatusChargeLevel(const PsiFxStatus* s);
bool fxPsiStatusFired(const PsiFxStatus* s);
void fxPsiStatusGlowOn(PsiFxStatus* s);
void fxPsiStatusGlowOff(PsiFxStatus* s);
void fxPsiStatusClearPlayers();
// The charged attack and blast voice, shared by every record (-1 none).
extern i32 fxPsiAttackVoice;

// ---- Projection ---------------------------------------------------------------------------------
void fxPsiProjectionShow(PsiFxStatus* s);
void fxPsiProjectionClear(PsiFxStatus* s);
void fxPsiProjectionStop(PsiFxStatus* s);
void fxPsiProjectionHold(PsiFxStatus* s, i32 full);
void fxPsiProjectionRelease(PsiFxStatus* s, i32 clear);
void fxPsiProjectionFadeIn(PsiFxStatus* s);
void fxPsiProjectionFadeOut(PsiFxStatus* s);
void fxPsiProjectionToDouble(PropRecord* chr);
void fxPsiProjectionFromDouble(PropRecord* chr);

// ---- Stage tests ----------------------------------------------------------------------------------
i32 fxPsiReticleKind(const PlayerRecord* player);  // 0 gun, 1 power, 2 none
bool fxPsiProjectionStage(const PsiFxStatus* s);
bool fxPsiStageIs4(const PsiFxStatus* s);
bool fxPsiProjectionAdvance(PsiFxStatus* s);
void fxPsiProjectionRestart(PsiFxStatus* s);
void fxPsiStatusFade(PsiFxStatus* s, f32 seconds);
// A power was selected (or the power state reset): the owner's character status takes it.
void fxPsiStatusFromPower(const PsiState* psi);

// ---- Stage machines ---------------------------------------------------------------------------------
void fxPsiAttackStages(PsiFxStatus* s, f32 seconds);
void fxPsiBlastStages(PsiFxStatus* s, f32 seconds);
// The moment each goes off.
void fxPsiAttackFire(PsiFxStatus* s);
void fxPsiBlastFire(PsiFxStatus* s);

// ---- Marked characters ------------------------------------------------------------------------------
struct MarkedChr {
    u32 handle;                      // the character's object handle
    f32 level;                       // 0..1, the sparkles' strength
    u32 stamp;                       // the frame counter at the last mark
    u32 flags;                       // MARKED_*
};
static_assert(sizeof(MarkedChr) == 16);
constexpr i32 FX_PSI_MARKS = 6;
constexpr u32 MARKED_USED = 0x1, MARKED_RECENT = 0x2;

// The row of the character (found or newly taken), or null when the table is full.
MarkedChr* fxPsiMarkChr(u32 handle, i32 unused);
void fxPsiMarkUpdate(f32 seconds);
void fxPsiMarkReset();
MarkedChr* fxPsiMarkRow(i32 index);  // null outside 0..5
i32 fxPsiMarkCount();
