#include "fx/screenfx.h"

#include <cstring>

#include "camera/camera.h"

namespace {
ScreenFx s_records[SCREENFX_VIEWS];
}

ScreenFx* fxScreenGetCurrent() { return &s_records[currentCamera ? currentCamera->index & 15 : 0]; }
ScreenFx* fxScreenGetByIndex(i32 index) { return index >= 0 && index < SCREENFX_VIEWS ? &s_records[index] : nullptr; }

// Until the screen effects are drawn the records are written and cleared each frame, not read.
void screenfxUpdate() { std::memset(s_records, 0, sizeof s_records); }
void screenfxResetAfter() { std::memset(s_records, 0, sizeof s_records); }
void screenfxDraw() {}
void screenfxDrawLate() {}
void screenfxDrawOverlay() {}
