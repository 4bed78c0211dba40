// Per-level code reached through level descriptors.
#pragma once
#include "core/types.h"

struct LevelDescriptor;

constexpr i32 LEVEL_SAMPLE = 10;  // the sample data set's level
constexpr u32 LEVEL_SAMPLE_SCRIPT = 5;  // the shared script its level action runs

// The sample level's set-up: its start and tick callbacks run a level action that runs a
// script to its end.
void levelSampleSetup(LevelDescriptor* d);

// The sample level's emitters and streaks: made at its start, the sparks burst from its tick.
void sampleEffectsStart();
void sampleEffectsTick(f32 seconds);
