#include "enemy/aiprop.h"

#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "player/player.h"

void aiRetargetFrom(PropRecord* prop) {
    ChrRecord* all = chrRecords();
    if (!prop || !all) return;
    const PlayerRecord* primary = playerGetPrimary();
    PropRecord* player = primary ? primary->chrProp.get() : nullptr;
    if (player == prop) player = nullptr;
    // The players' own target words hold what they carry: only the AI characters retarget.
    const i32 first = g_gameSetupCurrent.playerCount < 0 ? 0 : g_gameSetupCurrent.playerCount;
    const i32 count = chrRecordCount();
    for (i32 i = first; i < count; ++i)
        if (all[i].target.get() == prop) all[i].target = player;
}
