// The lines of the statistics pages: profile 0's figures over all levels, or for one level
// row, at a difficulty (0 or 1), added as items of the page's scrolled area.
#pragma once
#include "core/types.h"

void frontendStatsOverallLines(i32 difficulty);
void frontendStatsLevelLines(i32 levelRow, i32 difficulty);
