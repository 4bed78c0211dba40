// Character services the AI core calls that the character issues build next: the speed
// controller and stuck check, the moving-floor compensation, the locomotion, fall and landing
// animations, the pad recovery, the route walk and the turn on the spot.
#pragma once
#include "core/types.h"

struct PropRecord;

void aiSpeedControl(PropRecord* object);
void aiStuckCheck(PropRecord* object);
void chrFollowFloor(PropRecord* object, f32* pos, f32* yaw);
void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed);
i32 chrPlayLandAnim(PropRecord* object);
void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed);
void chrPadRecover(i32 slot);
void chrPadRecover(PropRecord* object);
// One frame of walking to a pad: 1 when there, 0 while walking or without a current pad.
i32 aiRouteWalk(PropRecord* object, i32 pad, const f32* point, u32 options);
// A turn animation for an angle above 45 degrees (positive: clockwise); 1 when one started.
i32 aiTurnOnSpot(PropRecord* object, f32 angle);
