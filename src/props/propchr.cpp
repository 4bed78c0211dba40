// How wide characters are to the objects' collision helpers.
#include "character/chrrecord.h"
#include "player/player.h"
#include "player/playershot.h"
#include "props/propmirror.h"
#include "props/propmove.h"

// A character is as wide as its controlling player's collision radius, else its kind's row.
f32 propChrRadius(const PropRecord* p) {
    const ChrRecord* c = chrRecordOf(p);
    if (c && chrIsPlayer(c))
        if (const PlayerRecord* r = playerGet(c->slot)) return r->radius;
    return chrBodyRow(c ? c->body : 0)->radius;
}

bool propChrFloor(const PropRecord* o, const void** face, f32* height) {
    const ChrRecord* c = chrRecordOf(o);
    if (!c || !c->floor) return false;
    *face = c->floor.get();
    *height = c->floorHeight;
    return true;
}

bool propChrIsDown(const PropRecord* o) {
    const ChrRecord* c = chrRecordOf(o);
    return c && (c->moveMode & CHR_MOVE_DYING);
}

bool propChrIsHeld(const PropRecord* o) { return playerIsHoldingChr(chrRecordOf(o)); }

ChrFx* propChrFx(const PropRecord* o) {
    ChrRecord* c = chrRecordOf(o);
    return c ? reinterpret_cast<ChrFx*>(c->fxBlock) : nullptr;
}
