// The first-person gun pass, the draw messages of the gun models and the sniper scope.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct PlayerGunHand;
struct PlayerRecord;
struct PropRecord;
struct Viewport;

// The scope's three display values and packed colour for the remote view's picture.
struct GunScopeDisplay {
    i32 value0;
    i32 value1;
    u32 colour;
};

f32 gunFpAspect(const Viewport* viewport);  // of the first-person projection
// The near depth layer that the first-person guns and the overlays drawn in front of the
// world share: device depths 32767 to 65534 (in units of 2^-23), between the menus' layer in
// front of it and the world's behind it, so that nothing drawn there sinks into a wall.
constexpr f32 NEAR_LAYER_DEPTH_BASE = 8355841.0f, NEAR_LAYER_DEPTH_RANGE = -32767.0f;
f32 gunNearDepthBase();                     // the near depth layer's base
void gunDrawHandMessage(PlayerGunHand* playerHand, ChrGunHand* hand);
void gunHidePart(PropRecord* prop);
void gunScopeUpdate(PlayerGunHand* playerHand, ChrGunHand* hand);
void gunScopeView(i32 lens, PlayerRecord* player);
void gunScopeDrawLens(f32 zoom, f32 range);
void gunScopeDrawScreen();
void gunDrawQuadRot(f32 x, f32 y, f32 w, f32 h, f32 angle, i32 texture);
void gunDrawQuadVav(f32 x, f32 y, f32 w, f32 h, f32 angle, i32 texture);

const GunScopeDisplay* gunScopeDisplay();
f32 gunScopeLight();
i32 gunScopeHold();
i32 gunScopeFrames();
const char* gunScopeRangeText();     // the last range readout, empty without a hit
const char* gunScopeFormatRange(f32 range);  // "%.2fm\n", empty without a hit
u32 gunScopeViewFlags();
void gunScopeSetFramesForTests(i32 frames, f32 light, i32 lastShown);
