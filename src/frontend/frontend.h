// The front end: what the game flow asks of it.
#pragma once
#include "core/types.h"

void frontendMake();            // start-up
void frontendPreload();
void frontendResetAfter();
extern u32 g_frontendSetUp;     // the front end has been set up at least once
void frontendLevelReset();
void frontendLevelRestart();
void frontendLevelEnd();
void frontendLevelEnd3();
void frontendUpdate();
void frontendDraw();
void frontendDrawScreens();     // the screens open on the current front-end input record
void frontendInputSelect(u32 index);
void frontendResetFromGame();   // the game returns to the menus
u32 frontendEscapePressed();    // the front end's escape test (skips a cutscene)
void frontendProgressHook(u32 flags);
// Writes the twelve default option words of a profile's options block, then copies the
// current binding lists into profile 0's block.
void frontendDefaultOptions(u32* options);
