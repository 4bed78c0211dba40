// Flares: the glow sprites of visible light sources, kept in an eight-frame ring.
#pragma once

void flarePreload();
void flareLevelReset();
void flareLevelRestart();
void flareResetAfter();
void flareFrameBegin();  // once per game tick
void flareFrameEnd();    // after the frame's ticks: depth mode 2
void flareDraw();
void flareLevelEnd();
