// The front-end screen table: the rows the menus open by number.
#pragma once
#include "core/types.h"

struct ScreenClass;
struct Widget;

constexpr i32 FRONTEND_SCREEN_COUNT = 31;
constexpr i32 SCREEN_QUIT = 0;
constexpr i32 SCREEN_MAIN_MENU = 1;
constexpr i32 SCREEN_LEVEL_SELECT = 2;
constexpr i32 SCREEN_EXTRAS = 3;
constexpr i32 SCREEN_PAUSE = 21;   // on the in-game root, with its confirmations in rows 16 to 20
constexpr i32 SCREEN_LOAD_LEVEL = 27;
constexpr i32 SCREEN_OPTIONS = 10;
constexpr i32 SCREEN_SAVE_ERROR = 29;
constexpr i32 SCREEN_PROFILE = 30;

extern const ScreenClass frontendScreenTable[FRONTEND_SCREEN_COUNT];

void frontendOpenProfileScreen();   // the profile screen (profilescreen.h)
// The main menu's credits item: profile 0 has completed the last story level.
bool frontendCreditsUnlocked();
