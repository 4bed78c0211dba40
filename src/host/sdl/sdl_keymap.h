// The sdl backend's key tables: SDL scancodes onto the console key codes of host/input.h
// and onto the Windows-style virtual-key numbers that keyboard hooks see.
#pragma once
#include "core/types.h"

// Both take an SDL scancode and give 0 for a key the game never reads.
u8 sdlKeyCode(i32 scancode);
u32 sdlVirtualKey(i32 scancode);

// Decodes UTF-8 text input into at most `max` code points; returns how many. A byte
// that starts no valid sequence (stray continuation, overlong or cut-off form, surrogate)
// is skipped.
u32 sdlDecodeUtf8(const char* text, u32* codes, u32 max);
