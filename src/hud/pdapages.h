// The pages of the information device that the game has enabled, by name.
#pragma once
#include "core/types.h"

constexpr i32 PDA_PAGES_MAX = 32;
void pdaEnablePage(const char* name);      // a name already enabled, or beyond the limit, is kept once
u32 pdaPageEnabled(const char* name);
i32 pdaEnabledPageCount();
void pdaClearPages();
