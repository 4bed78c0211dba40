// Dynamic lights and line strikes: lights that owners add every frame they want them lit,
// drawn over the room geometry in their boxes by each view's draw pass, and a ring of jagged
// line strikes between two points.
#pragma once
#include "core/maths.h"
#include "core/rtpaint.h"
#include "core/types.h"

constexpr i32 FX_DYN_LIGHTS = 5;
constexpr i32 FX_STRIKES = 20;

struct FxDynLight {
    u8 kind;            // 0 ellipsoid light, 1 column light
    u8 pad[3];
    Vector3 position;
    f32 radii[3];       // a column light uses radii[0] for all three
    u32 colour;         // the drawing layer's constant colour (alpha, red, green, blue high to low)
    i32 mapSize;        // 0 none, 64 or 128
    Fn32<RtPaintFn> paint;
};

struct FxStrike {
    u8 kind;            // 0 free, 1 lasts one frame, 2 kept until overwritten
    u8 shape;           // 0..31, the jag pattern
    u8 pad[2];
    Vector3 start, end;
};

void fxLightReset();
void fxLightResetHook();
void fxLightAdd(const Vector3* position, f32 rx, f32 ry, f32 rz, u32 colour, RtPaintFn paint, i32 size);
void fxLightAddEllipsoid(const Vector3* position, f32 rx, f32 ry, f32 rz, u32 colour);
void fxLightAddSphere(const Vector3* position, f32 radius, u32 colour);
void fxLightAddColumn(const Vector3* position, f32 radius, u32 colour, RtPaintFn paint, i32 size);
// The power visuals' names for the box light (an ellipsoid of the three sizes) and for one
// whose texture a painter draws into a render texture of the size.
void fxDynLightAddBox(const Vector3* position, f32 a, f32 b, f32 c, u32 colour);
void fxDynLightAddBoxPainted(const Vector3* position, f32 a, f32 b, f32 c, u32 colour, RtPaintFn paint, i32 size);
void fxLightDrawAll();
i32 fxLightCount();
const FxDynLight* fxLightAt(i32 index);   // null outside the list
i32 fxLightMapTexture(i32 size);          // the shared render texture of a light-map size, -1 none

// Redraws the background geometry of the listed rooms inside a box with the stages, blend,
// depth and constant colour the caller set; mode 1 two texture stages, mode 2 one.
void fxDrawGeometryInBox(const f32 box[6], i32 roomCount, const i32* rooms, u32 flags, i32 mode);

// The level hooks.
void dynlightLevelReset();
void dynlightLevelRestart();
void dynlightDraw();

// Line strikes, run by the effect objects.
void fxStrikeAllocate();
void fxStrikeReset();
void fxStrikeTick();
void fxStrikeDrawAll();
void fxStrikeAddOnce(const Vector3* start, const Vector3* end);
void fxStrikeAddKeep(const Vector3* start, const Vector3* end);
const FxStrike* fxStrikeAt(i32 index);    // null outside the ring
i32 fxStrikeCursor();
