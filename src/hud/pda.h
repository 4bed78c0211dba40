// The information device: its level hooks and passes.
#pragma once
#include "core/types.h"

void pdaPreload();
void pdaResetAfter();
void pdaRestartAfter();
void pdaUpdate();
void pdaDrawPre();
void pdaDrawOverlay();
void pdaLevelEnd();
u32 pdaIsOpen();
void pdaOpen();            // opens the information device
