// The shadow renderer: its level hooks and passes.
#pragma once
#include "core/types.h"

void shadowLevelReset();
void shadowLevelRestart();
void shadowDrawPre();
void shadowDraw();
