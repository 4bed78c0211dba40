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
void pdaSetFeature(u32 bits);  // ORs bits into the device's feature flags (bit 0: the map shown)
u32 pdaFeatures();
