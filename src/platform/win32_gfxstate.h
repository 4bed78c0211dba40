// Render-state cache.
#pragma once

void gfxstateApplyAll();  // writes every cached state to the device
