// What the sdl backend's parts share: the window and the OpenGL context that the output
// draws with. Internal to host/sdl.
#pragma once
#include "host/common/backend.h"

struct SDL_Window;

SDL_Window* sdlWindow();
// Gives the window (and with it the default framebuffer) a new size in windowed mode.
void sdlSizeWindow(i32 width, i32 height);
// Changes whenever the OpenGL context is destroyed, so an output made with an older
// context knows its GL objects are gone.
u32 sdlGlGeneration();
// Makes the output on the current context (the caller has made it current).
GfxOutput* sdlCreateGlOutput(u32 width, u32 height);
// Opens the audio device (its own SDL audio subsystem); null when it cannot be opened.
SoundOutput* sdlCreateSoundOutput();
