// Viewports: a rectangle of the screen with its derived sizes, its share of the screen,
// the split-screen flags and a console-style depth range. One record is current at a
// time; the 2D, text, HUD and camera code read it through g_viewCurrent.
#pragma once
#include "core/types.h"

// Depth is kept in console units: 2^23 per unit of device depth.
constexpr f32 VIEW_DEPTH_UNIT = 8388608.0f;
// The full-screen depth range: MinZ = 65,534 / 2^23, MaxZ = 1.0.
constexpr f32 VIEW_FULL_DEPTH_BASE = 8323074.0f;   // -32767 + 8,355,841
constexpr f32 VIEW_FULL_DEPTH_RANGE = -8323074.0f;
constexpr f32 VIEW_FULL_DEPTH_SCALE = 256.0f;

struct Viewport {                 // 17 words
    i32 x0, x1;                   // x1 inclusive
    i32 centreX;                  // (x0 + x1 + 1) >> 1
    i32 width;                    // x1 - x0 + 1
    i32 halfWidth;                // width >> 1
    i32 y0, y1, centreY, height, halfHeight;
    f32 widthFraction;            // width / screen width
    f32 heightFraction;
    u32 splitH, splitV;           // both set when the game has more than one player
    f32 depthRange, depthBase, depthScale;
};
static_assert(sizeof(Viewport) == 68);

// The screen's own rectangle, set by viewInit from the screen size W x H.
struct ViewScreen {
    i32 x0, x1, centreX, width, halfWidth;
    i32 y0, y1, centreY, height, halfHeight;
};

extern ViewScreen g_viewScreen;
extern Viewport g_viewFull;      // the full-screen record that viewReset rebuilds
extern Viewport* g_viewCurrent;  // never null

void viewInit();                 // screen globals from the screen size
void viewReset();                // rebuilds the full-screen record and makes it current
void viewSetCurrent(Viewport* vp);
void viewSetRect(Viewport* vp, i32 x0, i32 y0, i32 x1, i32 y1);
void viewSetRectCurrent(i32 x0, i32 y0, i32 x1, i32 y1);
void viewSetDepth(Viewport* vp, f32 base, f32 range, f32 scale);
void viewSetDepthCurrent(f32 base, f32 range, f32 scale);
// Device depth of a record: MinZ = 1 - base / 2^23, MaxZ = 1 - (range + base) / 2^23.
f32 viewMinZ(const Viewport* vp);
f32 viewMaxZ(const Viewport* vp);
void viewApply(const Viewport* vp);  // the device viewport, through dlSetViewport
void viewApplyCurrent();
void viewSave();                 // the current record into the save slot
void viewSwapSaved();            // exchanges the current record's contents with the save slot
// x' = half width * x + centre x, y' = -half height * y + centre y of the current record.
void viewToScreen(f32 out[2], const f32 in[2]);
void viewToScreen3(f32 out[3], const f32 in[2]);  // and z' = 0.001

// ---- The camera being drawn ----------------------------------------------------------------
struct Matrix4;

// Camera flags the drawing layer reads and sets (the camera module's flag word).
constexpr u32 VIEW_CAMERA_TEXTURE = 0x8;   // the camera draws into its render texture
constexpr u32 VIEW_CAMERA_SCREEN = 0x10;   // the camera draws to the screen

// What drawing and the screen projection read of the current camera. A matrix is null
// while the camera has not been set up.
struct ViewCamera {
    const Matrix4* projection;
    const Matrix4* view;             // world to camera
    const Matrix4* viewProjection;
    const Matrix4* cameraToWorld;
    const Viewport* viewport;
    i32 index;                       // 0..15
    u32 flags;
    f32 tanHalfFov;
    f32 effectScale;                 // size of screen effects drawn for this camera
};

// What the viewports read of the game, filled in at start-up. Without the game: one
// player and no current camera.
struct ViewHooks {
    u32 (*playerCount)();
    bool (*currentCamera)(ViewCamera* out);  // false while no camera is current
};
extern ViewHooks viewHooks;

// The current camera into *out; false (and *out untouched) while none is current.
inline bool viewCurrentCamera(ViewCamera* out) { return viewHooks.currentCamera(out); }
