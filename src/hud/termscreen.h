// The screen render textures that objects with a screen draw into.
#pragma once
#include "core/types.h"

struct PropRecord;

// Makes the next screen render texture the render target; 0 when there is no screen to draw to.
i32 termBeginScreenRender(PropRecord* prop, i32 screen, i32 arg);
