// The script-cutscene skip fade: what sound asks of it.
#pragma once
#include "core/types.h"

f32 vmSkipVolumeScale();  // 1.0, or 1 - the fade level while a skip fades
