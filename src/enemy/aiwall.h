// Crossing the special walls of the level (behaviour 31): a character whose route leads over a
// ladder, a wall to climb or a fence to jump down from walks to the spot in front of it, plays
// the traversal animations with their root motion corrected to land where it should, climbs
// ladders rung by rung (waiting while the next rung is taken) and then goes back to its route.
//
// The special walls are the level's climbing edges (world/edges.h): the ladders list holds the
// ladders (flag 0x20 in the flag word, word 1 of the record; word 3 is the foot's height, word
// 6 the top's), the climbing list the walls to climb (0x100) and to jump down from (0x80).
#pragma once
#include "core/types.h"

struct PadLink;
struct PropRecord;
struct WallEdge;

// The traversal animations.
constexpr i32 AI_ANIM_L_R_UP = 305, AI_ANIM_R_L_UP = 306, AI_ANIM_L_R_DOWN = 307, AI_ANIM_R_L_DOWN = 308,
              AI_ANIM_L_STILL = 309, AI_ANIM_R_STILL = 310, AI_ANIM_OFF_BOT = 311, AI_ANIM_R_OFF_BOT = 312,
              AI_ANIM_OFF_TOP = 313, AI_ANIM_R_OFF_TOP = 314, AI_ANIM_OFF_TOPFLUSH = 315, AI_ANIM_R_OFF_TOPFLUSH = 316,
              AI_ANIM_ON_BOT = 317, AI_ANIM_ON_TOP_J = 318, AI_ANIM_ON_TOPFLUSH = 319, AI_ANIM_SLIDE = 320,
              AI_ANIM_SLIDELAND = 322, AI_ANIM_JUMPFENCE = 403;

// The steps of the behaviour.
constexpr u32 AI_WALL_CHOOSE = 0, AI_WALL_GO = 1, AI_WALL_START = 2, AI_WALL_TRAVERSE = 3, AI_WALL_WAIT_UP = 5,
              AI_WALL_WAIT_DOWN = 6, AI_WALL_LEAVE = 7, AI_WALL_SLIDE_START = 8, AI_WALL_SLIDING = 9;

// The special wall between two pads (pad numbers), seen from the character; null for none.
const WallEdge* aiFindSpecialWall(PropRecord* object, i32 padA, i32 padB);
// The link from the current pad to the next when it crosses a special wall that lies between
// the character and its move target; with enter set the route is cleared and behaviour 31
// starts with that wall. Null otherwise.
PadLink* aiCheckSpecialWall(PropRecord* object, i32 enter);
// Sets the traversal animation, the stand point it should end on and the root correction.
void aiStartTraversalAnim(PropRecord* object, i32 anim, u32 flags);
// After a rung or a mount: the next move on the ladder.
void aiLadderNextStep(PropRecord* object, i32 up);
// 1 when the ladder's passage makes the character wait (it has then left the behaviour).
i32 aiWaitAtLadderQueue(PropRecord* object);

// The behaviour's state in the character's use block.
struct ChrRecord;
const WallEdge* aiWallOf(const ChrRecord* chr);
i32 aiWallAnim(const ChrRecord* chr);
const f32* aiWallStandPoint(const ChrRecord* chr);
