#include "enemy/aipad.h"

#include "character/chrmove.h"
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

// The AI keeps no danger values yet: every pad costs the same.
f32 aiPadCost(i32) { return 1.0f; }

// The bump reaction between characters comes with the AI's movement.
void aiCharacterContact(i32, i32) {}
