// What the aiming code asks of the powers beyond the power state's own queries.
#pragma once
#include "player/psi.h"

// The power button was pressed in this very frame (a new press in this frame's power update).
u32 psiPressedThisFrame(const PsiState* psi);
