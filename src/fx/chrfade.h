// The fade of a character's effect record (a character fading out, in or through a power).
#pragma once
#include "core/types.h"

f32 fxChrGetFade(const void* effectRecord);  // 0..1; 1 when not fading
