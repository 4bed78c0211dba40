// The music modes the game switches between (the level's base mode, the alarm mode), and the
// channel levels they start from.
#pragma once
#include "core/types.h"

constexpr i32 MUSIC_MODE_ALARM = 3;

void musicSetMode(i32 mode, f32 level, f32 fade);
i32 musicGetMode();
i32 musicGetBaseMode();              // the level's own mode
f32 musicGetChannelLevel(i32 channel);
