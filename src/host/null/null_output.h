// What the null backend records, for tests: every window and output call in order,
// the software back buffer and the gamma ramp.
#pragma once
#include <vector>

#include "host/gfx.h"

enum NullCallKind : u32 {
    NULLCALL_OPEN_WINDOW,     // a, b: width, height
    NULLCALL_CLOSE_WINDOW,
    NULLCALL_SET_WINDOW_MODE, // a, b: width, height; c: 1 = full screen
    NULLCALL_CREATE_OUTPUT,   // a, b: back-buffer width, height
    NULLCALL_DESTROY_OUTPUT,
    NULLCALL_RESIZE,          // a, b: width, height
    NULLCALL_CLEAR,           // a..d: rect (the whole buffer when none was given); flags, argb, z, stencil
    NULLCALL_PRESENT,
    NULLCALL_SET_GAMMA,
    NULLCALL_CREATE_DEPTH,    // a, b: width, height; c: format; d: id
    NULLCALL_DESTROY_DEPTH,   // a: id
    NULLCALL_SET_DEPTH,       // a: id (0 = the back buffer's own, GFX_OUTPUT_NO_DEPTH = none)
    NULLCALL_SET_VIEWPORT,    // a, b, c, d: x, y, width, height; z: min z
    NULLCALL_SET_SCISSOR,     // a..d: left, top, right, bottom
};

struct NullCall {
    NullCallKind kind;
    i32 a, b, c, d;
    u32 flags;
    u32 argb;
    f32 z;
    u32 stencil;
    bool hasRect;  // clear: a rectangle was given
};

const std::vector<NullCall>& nullOutputCalls();
void nullOutputClearCalls();
u32 nullOutputCount(NullCallKind kind);

// The output of the current device (false / null while there is none).
bool nullOutputActive();
const GfxGammaRamp& nullOutputGammaRamp();
// The back buffer being drawn (not yet presented), rows of 0xAARRGGBB from the top.
const u32* nullOutputBackBuffer(u32* width, u32* height);
bool nullWindowOpen();

// Test hook: the next output cannot be made (device creation then fails).
void nullFailNextOutput();
