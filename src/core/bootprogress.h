// The loading bar that loaders draw while no frame runs.
#pragma once
#include "core/types.h"

void bootProgressBeginSequence(i32 list);  // 0 a new level, 1 a restart
void bootProgressSetPhase(i32 phase);      // 0..6
void bootProgressEnable(i32 on);
void bootProgressSet(f32 fraction);
void bootProgressDrawBackdrop();
