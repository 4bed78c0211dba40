// The cloud layer: its level hooks and pass.
#pragma once
#include "core/types.h"

void cloudLevelReset();
void cloudPreload();
void cloudResetAfter();
void cloudRestartAfter();
void cloudUpdate();
void cloudDraw();
void cloudLevelEnd();
