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
void cloudSetLayer(i32 row, i32 enabled);  // the cloud row the layer draws
