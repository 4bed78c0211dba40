// The top-level module: the game's main and the per-frame entry.
#pragma once

// The game's main, called once by the Win32 entry after the device and input exist.
int bossMain(int argc, char** argv);
void bossFrame();  // one tick, then draw
