// Object light from floor vertex colours: its level hooks and pass.
#pragma once
#include "core/types.h"

void vtxlightResetAfter();
void vtxlightRestartAfter();
void vtxlightUpdate();
void vtxlightDraw();
