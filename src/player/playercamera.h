// The player's third-person camera: focus point, viewport, set-up choice, aim camera and the
// cover look offsets of the active camera.
#pragma once
#include "core/types.h"

struct PlayerRecord;
struct Viewport;

// Once per tick, and when the camera returns to the player or the player is placed.
void playerUpdateCameraFocus(PlayerRecord* player);
// A player's viewport: the whole screen (the index plays no part).
void playerInitViewport(u32 index, Viewport* vp);
// The view's set-up for this tick (follow, close, fixed or aim camera).
void playerUpdateCameraSetup();
void playerAimCamera();
// On a ladder the focus follows the character's animated root.
void playerFollowRootFocus(PlayerRecord* player, f32* focus);
void playerUpdateCoverLook(const f32* look);
i32 playerCameraTime(const PlayerRecord* player);  // ticks the set-up choice has run
u32 playerLookInverted();                          // the vertical look inversion option
