// The movement layer the behaviours drive: walking a character's route through the pads, the
// one-way passages on the way, the speed controller with its creep, the stuck detector, the
// turn on the spot, the pad recovery and the moving-floor compensation.
#pragma once
#include "core/types.h"

struct ChrRecord;
struct PropRecord;
struct Vector3;

// One frame of walking the route to a pad (point: a goal in place of the pad's position;
// options bit 8 walks backwards): 1 when there, 0 while walking or without a current pad.
// The locomotion animation is the caller's (it runs here only while waiting at a bottleneck).
i32 aiRouteWalk(PropRecord* object, i32 pad, const f32* point, u32 options);
i32 aiRouteWalkNextPoint(PropRecord* object);          // 1 when a next pad was planned
void aiReturnToBottleneck(PropRecord* object, void* passage);
i32 chrRunToPad(PropRecord* object, i32 pad);
void aiSetMovePoint(PropRecord* object, const f32* point);

void chrSetMoveSpeed(PropRecord* object, f32 speed);
void aiSpeedControl(PropRecord* object);
void aiStuckCheck(PropRecord* object);
i32 aiCanTurnOnSpot(PropRecord* object, f32 angle, i32 needNoBlend, f32 limit);
// A turn animation for an angle above 45 degrees (positive: clockwise); 1 when one started.
i32 aiTurnOnSpot(PropRecord* object, f32 angle);

// Puts the character of a slot back on a pad it can reach; the player form takes its object.
void chrPadRecover(i32 slot);
void chrPadRecover(PropRecord* object);
i32 chrWaitShiftWanted(PropRecord* object);
void chrShiftWaitSpot(PropRecord* object);
// Moves a point and a yaw with the object the character stands on (its floorExtra) by as much as
// that object moved and turned since the character's last step on it.
void chrFollowFloor(PropRecord* object, f32* pos, f32* yaw);
// The player code's name for the same carry: the character's point and facing move with the
// moving floor it stands on.
void chrPlatformCarry(ChrRecord* chr, Vector3* point, f32* facing);
// The point and yaw carried from one placement of a floor's edge to the next: the same distance
// along and across the edge, the height by the edge's rise, the yaw by the edge's turn.
void chrMoveWithFloorEdge(const f32* prevFrom, const f32* prevTo, const f32* curFrom, const f32* curTo, f32* pos,
                          f32* yaw);
