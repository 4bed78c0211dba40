// The view queries read the player record: its eye point, the room that holds it and the
// look direction. First-person guns are not held yet, so no hand has a muzzle.
#include "player/playerview.h"

#include "player/player.h"

i32 playerGetEyePosition(const PlayerRecord* player, f32 out[3]) {
    if (!player || !playerGetView(player)) return 0;
    out[0] = player->eye.x;
    out[1] = player->eye.y;
    out[2] = player->eye.z;
    return 1;
}

i32 playerGetViewRoom(const PlayerRecord* player) {
    return player && playerGetView(player) ? player->eyeRoom : 0;
}

void playerGetViewVector(const PlayerRecord* player, f32 out[3]) {
    if (!player || !playerGetView(player)) return;
    out[0] = player->lookDir.x;
    out[1] = player->lookDir.y;
    out[2] = player->lookDir.z;
}

i32 playerGetMuzzlePosition(const PlayerRecord*, i32, f32*) { return 0; }
