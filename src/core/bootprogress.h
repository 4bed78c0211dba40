// The loading bar. While a level loads no frame runs, so each long loader reports the
// fraction of its own work; the bar maps it into that loader's phase of the whole bar and
// presents a frame of its own (begin scene, draw, end scene, present). 23 segments light
// up from the left with a glow travelling along the leading edge.
#pragma once
#include "core/types.h"
#include "platform/win32_timer.h"

constexpr i32 BOOT_PHASE_COUNT = 7;
constexpr i32 BOOT_SEGMENT_COUNT = 23;
constexpr i32 BOOT_SEGMENT_HEIGHT = 8;
constexpr f32 BOOT_REDRAW_SECONDS = 1.0f / 60.0f;

// Phases by loader.
constexpr i32 BOOT_PHASE_PAKS = 0;
constexpr i32 BOOT_PHASE_PRELOAD = 1;     // main and restart preload passes, boot sequence
constexpr i32 BOOT_PHASE_SOUND = 2;
constexpr i32 BOOT_PHASE_TEXTURES = 4;
constexpr i32 BOOT_PHASE_ANIMATIONS = 5;

struct BootProgress {
    i32 enabled;
    i32 phase;
    f32 phaseStart[BOOT_PHASE_COUNT];   // 0..1 of the whole bar
    f32 phaseWidth[BOOT_PHASE_COUNT];
    f32 lastSet;
    f32 lastDrawn;
    f32 overallLastDrawn;               // the largest float before the first draw
    f32 levels[BOOT_SEGMENT_COUNT];     // 0 (faint) .. 1 (lit)
    f32 glow;                           // 0 <= glow < 1
    Timer timer;
    f64 sinceDraw;                      // seconds since the last draw
    i32 started;                        // the timer has been initialised
};
extern BootProgress g_bootProgress;

// Where the bar lies on a W x H screen.
struct BootProgressGeometry {
    i32 segment, gap;                   // widths
    i32 x0, y0;                         // the leftmost segment's top left
    i32 height;                         // of a segment
};
// The screen's own place for the bar, or the rectangle given by bootProgressSetRect: the 23
// segments share its width three to one with their gaps and take its height.
BootProgressGeometry bootProgressGeometry(i32 screenWidth, i32 screenHeight);
// Where the coming loads draw the bar (pixels); a width or height of 0 or less gives the
// screen's own place back.
void bootProgressSetRect(i32 x, i32 y, i32 width, i32 height);
u32 bootProgressSegmentColour(i32 segment);  // RGBA, alpha 0x7F

void bootProgressBeginSequence(i32 list);  // 0 a new level and the boot sequence, 1 a restart
void bootProgressSetPhase(i32 phase);      // 0..6
void bootProgressEnable(i32 on);
void bootProgressSet(f32 fraction);
void bootProgressDrawBackdrop();           // the segments faintly, inside the caller's frame

// Test hook: the state as at start-up.
void bootProgressResetForTests();

// A fraction mark of the bar (the animation loader marks 0.8 before a cutscene pack opens).
void bootProgressSetMark(f32 fraction);
f32 bootProgressGetMark();
