#include "enemy/aipad.h"

#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "enemy/aicore.h"
#include "enemy/aihelpers.h"
#include "world/pad.h"

i32 aiObjectPad(const PropRecord* object, i32* outPad, f32* outPos) {
    const PadRecord* p = padGetByNumber(chrGetCurrentPad(object));
    if (!p) return 0;
    i32 pad = padGetNumber(p);
    if (pad >= PAD_SECOND_BASE) {
        pad = padFindIndexById(p->zone);
        if (pad < 0) return 0;
        p = &g_pads.main[pad];
    }
    *outPad = pad;
    outPos[0] = p->x;
    outPos[1] = p->y;
    outPos[2] = p->z;
    return 1;
}

// A pad's cost to the AI is how crowded it is: 1.0 for a free pad, more for one that characters
// stand near or route through.
f32 aiPadCost(i32 pad) { return aiDoorCrowding(pad); }

// A character's move ran into another character: when a player's character pushes against an
// AI character, that character is told (message 2025).
void aiCharacterContact(i32 chr, i32 other) {
    const ChrRecord* mover = chr >= 0 && chr < chrRecordCount() ? &chrRecords()[chr] : nullptr;
    ChrRecord* hit = other >= 0 && other < chrRecordCount() ? &chrRecords()[other] : nullptr;
    if (!mover || !hit || !chrIsPlayer(mover) || chrIsPlayer(hit) || !hit->obj) return;
    aiSendMessage(hit->obj.get(), AIMSG_PLAYER_TOUCH, nullptr, 0);
}
