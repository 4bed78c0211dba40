// Which body animation a character plays when it stands, walks, runs, backs off, falls, lands
// or dies, and the upper-body pose of the weapon it holds.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct DamageRecord;
struct PropRecord;

void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed);
i32 chrGangIdleAnim(PropRecord* object, i32 random);
void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed);
i32 chrCowerStandAnim(PropRecord* object);  // plays nothing
void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed);
i32 chrPlayLandAnim(PropRecord* object);
void chrPlayDeathAnim(PropRecord* object, DamageRecord* damage);
// flags bit 0 asks for the pose, bits 1 and 2 choose the held weapon's second or third pose.
void chrUpdateGunPose(PropRecord* object, u32 flags);
i32 chrMeleeReactionAnim(i32 attackAnim);

// The choices behind the calls above (nothing is played): 0 for nothing.
i32 chrStandAnimChoice(PropRecord* object);             // after the message 2023 answer
i32 chrRunAnimChoice(PropRecord* object, f32* speed);  // speed may be scaled
i32 chrWalkAnimChoice(PropRecord* object);
struct ChrDeathChoice {
    i32 id;                  // 0: none (refused)
    i32 group;               // a pick from this group, -1 none
    f32 blend;
    u32 seat;                // the seat that plays its own part of the seated death
};
ChrDeathChoice chrDeathAnimChoice(PropRecord* object, DamageRecord* damage);
bool chrGunPoseWanted(const ChrRecord* chr, u32 flags, u32 highAnimFlags);

// A melee reaction row: the attack, how many of the reactions it has, and the block.
struct ChrMeleeReaction {
    i32 attack;
    i32 count;
    i32 reaction[2];
    i32 block;
    i32 zero;
};
static_assert(sizeof(ChrMeleeReaction) == 24);
constexpr i32 CHR_MELEE_REACTIONS = 21;
extern const ChrMeleeReaction g_chrMeleeReactions[CHR_MELEE_REACTIONS];
