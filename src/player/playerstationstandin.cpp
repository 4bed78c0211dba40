// Stand-in until the walk to a stand point is built: the player is at the point at once, in
// the arrival mode, and the arrival callback runs.
#include "player/player.h"

void playerEnterStation(u32 arrivalMode, u32, const f32* point, f32, const void* edge, f32, f32,
                        PlayerStationFn callback) {
    PlayerRecord* p = playerGetActive();
    if (!p || (!point && !edge)) return;
    playerSetMovemode(p, arrivalMode);
    if (callback) callback(1);
}
