// The view queries read the player's view camera; first-person guns are not held yet, so
// no hand has a muzzle.
#include "player/playerview.h"

#include "camera/camera.h"
#include "player/player.h"

i32 playerGetEyePosition(const PlayerRecord* player, f32 out[3]) {
    const CameraRecord* view = player ? playerGetView(player) : nullptr;
    if (!view) return 0;
    out[0] = view->position.x;
    out[1] = view->position.y;
    out[2] = view->position.z;
    return 1;
}

i32 playerGetViewRoom(const PlayerRecord* player) {
    const CameraRecord* view = player ? playerGetView(player) : nullptr;
    return view ? view->room : 0;
}

void playerGetViewVector(const PlayerRecord* player, f32 out[3]) {
    const CameraRecord* view = player ? playerGetView(player) : nullptr;
    if (!view) return;
    out[0] = view->lookDirection.x;
    out[1] = view->lookDirection.y;
    out[2] = view->lookDirection.z;
}

i32 playerGetMuzzlePosition(const PlayerRecord*, i32, f32*) { return 0; }
