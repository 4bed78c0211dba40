// The sample level's first rooms as a picture shows them, shaded by their lights: the floors'
// brown boards (red strongest, blue weakest) and the second room's green painted metal.
#pragma once
#include "core/types.h"

inline int surfaceChannel(u32 c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

inline bool isBoards(u32 c) {
    const int r = surfaceChannel(c, 16), g = surfaceChannel(c, 8), b = surfaceChannel(c, 0);
    return r >= 0x30 && r * 10 >= g * 12 && g * 10 >= b * 13;
}

// Green well over red, which neither the boards nor the concrete show (a warm light takes
// some of its blue).
inline bool isPaintedMetal(u32 c) {
    const int r = surfaceChannel(c, 16), g = surfaceChannel(c, 8);
    return g >= 0x28 && g * 10 >= r * 13;
}
