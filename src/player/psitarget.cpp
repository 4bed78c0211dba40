// The power target. Taking a target resets the aim offsets and the hold distance and gives the
// out-of-room timer its two seconds.
#include "player/psitarget.h"

#include "player/player.h"
#include "props/prop.h"

#include <cmath>

PropRecord* playerGetPowerTarget(PlayerRecord* player) {
    if (!player || !player->powerTarget) return nullptr;
    PropRecord* o = propFindByHandle(player->powerTarget);
    if (!o) playerClearPowerTargetOf(player);
    return o;
}

PropRecord* playerGetActivePowerTarget() { return playerGetPowerTarget(playerGetActive()); }

u32 playerHasPowerTarget() { return playerGetPowerTarget(currentPlayer) ? 1 : 0; }

u32 playerIsTargeting() {
    if (!currentPlayer) return 0;
    return playerGetPowerTarget(currentPlayer) || (currentPlayer->flags2 & PLAYER_FLAG2_TARGET_SEARCH) ? 1 : 0;
}

void playerSetPowerTarget(PropRecord* object) {
    PlayerRecord* r = currentPlayer;
    if (!r || !object) return;
    if (r->powerTarget != object->handle) {
        const PropRecord* body = r->chrProp;
        Vector3 grab = {object->position[0] + object->centreOffset[0], object->position[1] + object->centreOffset[1],
                        object->position[2] + object->centreOffset[2]};
        if (body) grab = {grab.x - body->position[0], grab.y - body->position[1], grab.z - body->position[2]};
        r->grabOffset = grab;
        r->aimOffsetX = r->aimOffsetY = r->aimOffsetTimer = 0.0f;
        r->holdDistance = std::sqrt(grab.x * grab.x + grab.y * grab.y + grab.z * grab.z);
        r->targetRoomTimer = 2.0f;
        object->flags &= ~PROP_FLAG_TARGET_HIGHLIGHT;
    }
    r->powerTarget = object->handle;
    r->flags2 &= ~PLAYER_FLAG2_TARGET_SEARCH;
}

void playerClearPowerTargetOf(PlayerRecord* player) {
    if (!player) return;
    if (PropRecord* o = player->powerTarget ? propFindByHandle(player->powerTarget) : nullptr)
        o->flags &= ~PROP_FLAG_TARGET_HIGHLIGHT;
    player->powerTarget = 0;
}

void playerClearPowerTarget() { playerClearPowerTargetOf(currentPlayer); }
