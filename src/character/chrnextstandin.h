// Character services the AI core calls that the character issues build next: the locomotion,
// fall and landing animations. The movement services are in chrwalk.h.
#pragma once
#include "character/chrwalk.h"
#include "core/types.h"

struct PropRecord;

void chrPlayFallAnim(PropRecord* object, f32 blend, f32 speed);
i32 chrPlayLandAnim(PropRecord* object);
void chrPlayWalkAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayRunAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayWalkBackAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayStrafeBackAnim(PropRecord* object, f32 blend, f32 speed);
void chrPlayStandAnim(PropRecord* object, f32 blend, f32 speed);
