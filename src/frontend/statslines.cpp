#include "frontend/statslines.h"

// Until the statistics lines are built the pages' areas stay empty.
void frontendStatsOverallLines(i32) {}
void frontendStatsLevelLines(i32, i32) {}
