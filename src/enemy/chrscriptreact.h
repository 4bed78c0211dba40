// The reactions and orders that scripts give characters: investigating a pad, staggering,
// being knocked out, calling out, starting a patrol and the follower's state.
#pragma once
#include "core/types.h"

struct PropRecord;

void chrInvestigate(PropRecord* chr, i32 padIndex, i32 spare, u32 flags, i32 mode);
i32 chrStagger(PropRecord* chr, u32 directionFlags, f32 value);      // 1 when the character reels
void chrKnockOut(PropRecord* chr, f32 duration, u32 options);         // behaviour 24; -1.0: no end
// The character calls out: its alert event is posted around it (at most once in half a second).
void chrAlertReact(PropRecord* chr, f32 radius, u32 options);
void aiSetPatrol(PropRecord* chr, i32 patrolId);
i32 aiPatrolOf(const PropRecord* chr);                                // the last patrol started, -3 none
i32 chrFollowerIsActive(const PropRecord* chr);
void chrFollowerReset(PropRecord* chr);
void aiSitDown(PropRecord* chr, u32 step);                           // makes a desk character sit
// The character speaks a line of its speech category aimed at a listener; 0 when none is spoken.
i32 chrSayCategory(PropRecord* chr, i32 category, PropRecord* listener);
