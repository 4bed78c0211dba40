// Fighting the target (behaviour 0): the combat handler, its fighting styles and the helpers
// the styles share.
#pragma once
#include "core/rand.h"
#include "core/types.h"
#include "enemy/aireactquery.h"

struct PropRecord;
struct ChrRecord;

// The step every style shares while a hit or block reaction plays.
constexpr u32 AI_COMBAT_REACTION_STEP = 100;
constexpr u32 AI_FLAGS1_IN_COMBAT = 0x100000;
constexpr u32 AI_FLAGS1_MAY_FIRE = 0x2;
constexpr u32 AI_FLAGS1_STUCK = 0x1;
constexpr u32 AI_FLAGS2_FIGHTING_STANCE = 0x80000;

// The combat block of the record: the reaction (animation, reaction-table row, kind 0 block or
// 2 hit, end tick), the block counter, the step wait and the ticks the target has been in view.
struct AiCombatBlock {
    i32 reactionAnim;
    i32 reactionRow;
    i32 reactionKind;
    i32 reactionEnd;
    u32 blockCounter;
    f32 stepWait;
    i32 timeInView;
};
static_assert(sizeof(AiCombatBlock) == 28);
AiCombatBlock* aiCombatBlock(ChrRecord* chr);
// A uniform number in [0, 1) from the game generator.
inline f32 aiRandom01() { return static_cast<f32>(static_cast<f64>(randNext()) / 4294967296.0); }
void aiCombatClearReaction(ChrRecord* chr);

// The melee reaction table: the attacker's move, the number of hit animations, the two hit
// animations, the block animation and 0, by the row a player's melee attack sends.
constexpr i32 AI_MELEE_REACTION_ROWS = 21;
extern const i32 g_aiMeleeReactions[AI_MELEE_REACTION_ROWS][6];

void aiCombatRetarget(PropRecord* object);
i32 aiCombatVetoed(PropRecord* object);
void aiCombatRestart(PropRecord* object);

// The fight steps of the styles.
void aiFightHandToHand(PropRecord* object);
void aiFightRanged(PropRecord* object);
void aiFightEvasive(PropRecord* object);

// Shared with the hand-to-hand style: its melee flags (bit 0: the running strike is past its
// middle), the hand-over to the alarm, the probe tests.
u32 aiMeleeFlags(const ChrRecord* chr);
i32 aiMeleeHandOver(PropRecord* object);
i32 aiProbesBlocked(const ChrRecord* chr, f32 a, f32 b, f32 c);
i32 aiProbesClear(const ChrRecord* chr, f32 a, f32 b, f32 c);
void aiMeleePunchHitTest(PropRecord* object, i32 rightHand);
i32 aiPadAllowedHere(PropRecord* object);
f32 aiAlertRange();  // the range of the alert a fighter posts
struct AlarmZone;
i32 aiAlarmZoneIndex(const AlarmZone* zone);  // the zone's index among the level's alarm zones, -1 none

// The ranged style's operations.
i32 aiRangedChooseBand(ChrRecord* chr, f32 dist, i32 closeFlag);
i32 aiRangedHoldIfBlocked(ChrRecord* chr);
i32 aiRangedLostTarget(ChrRecord* chr, i32 senseResult);
i32 aiRangedStuck(ChrRecord* chr, i32 senseResult);
i32 aiRangedHurtCheck(ChrRecord* chr);
i32 aiCloseStrike(PropRecord* object, f32 dist, f32 reach, f32 holdSeconds);
