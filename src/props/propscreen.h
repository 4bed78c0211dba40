// World objects on the screen of the current view.
#pragma once
#include "core/types.h"

struct PropRecord;

// The projected box as x0, y0, x1, y1 (started at 10000, 10000, 0, 0), clamped into the
// object's clipRect; corners at or behind the eye are left out. The depth is the mean over
// the eight corners of min(1/|w|, 1), 0 for a corner with w 0.
f32 propGetScreenRect(const PropRecord* prop, f32 out[4]);
